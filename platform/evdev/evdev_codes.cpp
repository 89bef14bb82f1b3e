// Threads: none; pure functions over the code tables.
#include "evdev_codes.h"

#include "x11_codes.h"

#include <linux/input-event-codes.h>

namespace evdevcodes {

namespace {
// X key codes start 8 above the kernel's: KEY_A is 30 in the kernel and 38 in X.
constexpr uint32_t kXOffset = 8;
}

uint32_t x_button_of_code(uint32_t code) {
    switch (code) {
    case BTN_LEFT:
        return 1;
    case BTN_MIDDLE:
        return 2;
    case BTN_RIGHT:
        return 3;
    case BTN_SIDE:
        return 8;
    case BTN_EXTRA:
        return 9;
    default:
        return 0;
    }
}

uint32_t code_of_x_button(uint32_t button) {
    switch (button) {
    case 1:
        return BTN_LEFT;
    case 2:
        return BTN_MIDDLE;
    case 3:
        return BTN_RIGHT;
    case 8:
        return BTN_SIDE;
    case 9:
        return BTN_EXTRA;
    default:
        return 0;
    }
}

bool is_button_code(uint32_t code) {
    // Between the first two ranges, KEY_OK up to BTN_DPAD_UP, lie ordinary keys again, so a single
    // comparison with BTN_MISC would call them buttons. The last range has no upper end.
    return (code >= BTN_MISC && code < KEY_OK) || (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT) ||
           code >= BTN_TRIGGER_HAPPY;
}

uint32_t x_button_of_notch(bool horizontal, bool positive) {
    if (horizontal) return positive ? 7 : 6;
    return positive ? 4 : 5;
}

uint32_t code_of_scan(uint32_t scan, bool extended) {
    const uint32_t keycode = x11codes::keycode_of_scan(scan, extended);
    // A key code under 8, the table's 0 included, gives 0; the unsigned subtraction would
    // otherwise wrap to a huge code.
    return keycode >= kXOffset ? keycode - kXOffset : 0;
}

uint32_t code_of_vk(uint32_t vk) {
    const uint32_t keycode = x11codes::keycode_of_vk(vk);
    return keycode >= kXOffset ? keycode - kXOffset : 0;
}

} // namespace evdevcodes
