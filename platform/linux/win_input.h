#pragma once
// The Windows-shaped calls taken apart for the Linux backends: which side keys a generic
// modifier stands for, and the buttons and wheel notches of one mouse input in X numbering
// (1 left, 2 middle, 3 right, 8 and 9 the side buttons). Pure; any thread.

#include "platform.h"
#include "winvalues.h"

#include <cstdint>

namespace linuxshared {

// Whether vk is down by down(vk); a generic Ctrl, Shift or Alt is down when either side is.
template <class Down> bool either_side_down(uint32_t vk, Down down) {
    switch (vk) {
    case win::VK_CONTROL:
        return down(win::VK_LCONTROL) || down(win::VK_RCONTROL);
    case win::VK_SHIFT:
        return down(win::VK_LSHIFT) || down(win::VK_RSHIFT);
    case win::VK_MENU:
        return down(win::VK_LMENU) || down(win::VK_RMENU);
    default:
        return down(vk);
    }
}

// Calls button(x_button, press) for each button flag and notch(horizontal, positive) for each
// wheel flag with a nonzero delta (one notch whatever its size), in that order; each returns
// whether it went out. True when the input had something to send and all of it went out.
template <class Button, class Notch>
bool send_mouse_parts(const plat::MouseInput& input, Button button, Notch notch) {
    struct Kind {
        uint32_t flag, button;
        bool press;
    };
    static const Kind kinds[] = {
        {win::MOUSEEVENTF_LEFTDOWN, 1, true},   {win::MOUSEEVENTF_LEFTUP, 1, false},
        {win::MOUSEEVENTF_RIGHTDOWN, 3, true},  {win::MOUSEEVENTF_RIGHTUP, 3, false},
        {win::MOUSEEVENTF_MIDDLEDOWN, 2, true}, {win::MOUSEEVENTF_MIDDLEUP, 2, false},
    };
    bool ok = true, any = false;
    for (const Kind& k : kinds)
        if (input.flags & k.flag) {
            any = true;
            ok = button(k.button, k.press) && ok;
        }
    const uint32_t x = (input.mouse_data & 0xFFFF) == win::XBUTTON1 ? 8 : 9;
    if (input.flags & win::MOUSEEVENTF_XDOWN) {
        any = true;
        ok = button(x, true) && ok;
    }
    if (input.flags & win::MOUSEEVENTF_XUP) {
        any = true;
        ok = button(x, false) && ok;
    }
    const int delta = static_cast<int16_t>(input.mouse_data & 0xFFFF);
    if ((input.flags & win::MOUSEEVENTF_WHEEL) && delta != 0) {
        any = true;
        ok = notch(false, delta > 0) && ok;
    }
    if ((input.flags & win::MOUSEEVENTF_HWHEEL) && delta != 0) {
        any = true;
        ok = notch(true, delta > 0) && ok;
    }
    return any && ok;
}

} // namespace linuxshared
