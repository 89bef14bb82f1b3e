/*
 * Packs low-level keyboard and mouse messages into event codes and converts between modifier keys
 * and their bits. It keeps no state: the caller owns the held set, updates it through
 * track_modifier and passes it to form_key_code. Mouse codes carry no modifiers.
 */
#include "event_code.h"

#include "winvalues.h"

namespace codes {

namespace {
// The order is part of the code layout: entry i stands for bit 16 + i, so VK_LSHIFT at index 2 is
// bit 18.
constexpr uint32_t kModifierVks[8] = {win::VK_LCONTROL, win::VK_RCONTROL, win::VK_LSHIFT,
                                      win::VK_RSHIFT,   win::VK_LMENU,    win::VK_RMENU,
                                      win::VK_LWIN,     win::VK_RWIN};
}

uint32_t form_key_code(uint32_t message, uint32_t vk, uint32_t scan, uint32_t flags,
                       uint32_t held_modifiers, ScanLookup lookup) {
    uint32_t code = scan & 0xFF;
    // Without a lookup the scan byte stays 0.
    if (code == 0 && lookup) code = lookup(vk) & 0xFF;
    code |= held_modifiers & kModifierMask;
    if (message == win::WM_KEYUP)
        code |= kReleased;
    else if (message == win::WM_SYSKEYUP)
        code |= kReleasedSys;
    if (flags & win::LLKHF_EXTENDED) code |= kExtended;
    return code;
}

uint32_t form_mouse_code(uint32_t message, uint32_t mouse_data) {
    // Only X button and wheel messages carry data; for the others the field is unused and
    // may hold anything.
    uint32_t data_byte = 0;
    switch (message) {
    case win::WM_XBUTTONDOWN:
    case win::WM_XBUTTONUP:
    case win::WM_MOUSEWHEEL:
    case win::WM_MOUSEHWHEEL:
        // The data sits in the high word, and only its low byte is kept. A wheel delta of 120
        // gives 0x78, so 0x20A + 0x78 = 0x282; -120 is 0xFF88, which gives 0x88 and 0x292.
        data_byte = (mouse_data >> 16) & 0xFF;
        break;
    default:
        break;
    }
    switch (message) {
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONUP:
    case win::WM_XBUTTONUP:
        // Each up message is one above its down message: the release keeps the press's low part.
        return ((message + data_byte - 1) & kMouseMask) | kReleased;
    case win::WM_MOUSEWHEEL:
        // +2, +3 (high-resolution wheels, touchpads) and -254, -253: not X button codes.
        if (data_byte == 2 || data_byte == 3) return kNoCode;
        return (message + data_byte) & kMouseMask;
    default:
        return (message + data_byte) & kMouseMask;
    }
}

uint32_t modifier_vk(int bit) {
    // Keeps the table index within 0 to 7.
    if (bit < kFirstModifierBit || bit > kLastModifierBit) return 0;
    return kModifierVks[bit - kFirstModifierBit];
}

uint32_t modifier_mask_for_vk(uint32_t vk) {
    for (int i = 0; i < 8; ++i)
        if (kModifierVks[i] == vk) return 1u << (kFirstModifierBit + i);
    return 0;
}

uint32_t held_modifiers_from(KeyDown is_down) {
    uint32_t held = 0;
    for (int bit = kFirstModifierBit; bit <= kLastModifierBit; ++bit)
        if (is_down(modifier_vk(bit))) held |= 1u << bit;
    return held;
}

bool track_modifier(uint32_t& held, uint32_t vk, bool release) {
    const uint32_t mask = modifier_mask_for_vk(vk);
    // The generic VK_SHIFT, VK_CONTROL and VK_MENU are not in the table, so they leave the set
    // untouched and return false.
    if (!mask) return false;
    if (release)
        held &= ~mask;
    else
        held |= mask;
    return true;
}

} // namespace codes
