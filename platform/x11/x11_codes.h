#pragma once
// Translation between the X input model and the Windows values the rest of the program speaks.
// X key codes are Linux input codes + 8; the Linux codes of the main block are the PC scan
// codes, the others are listed, so a key has the same event code on both systems.

#include <cstdint>

namespace x11codes {

struct ScanCode {
    uint8_t scan = 0; // 0: the key has no scan code
    bool extended = false;
};

// Scan code and extended bit of an X key code.
ScanCode scan_of_keycode(uint32_t keycode);
// X key code of a scan code (0 when no key has it).
uint32_t keycode_of_scan(uint32_t scan, bool extended);

// Virtual key of an X key code under a US layout; the modifier keys give their left/right
// specific keys. 0 when unknown.
uint32_t vk_of_keycode(uint32_t keycode);
// X key code of a virtual key; the generic modifiers give their left-hand keys.
uint32_t keycode_of_vk(uint32_t vk);

// One X button transition as a low-level mouse event: message and mouseData.
struct MouseMessage {
    uint32_t message = 0; // 0: no event (a wheel button's release, an unknown button)
    uint32_t mouse_data = 0;
};
MouseMessage mouse_message_of_button(uint32_t button, bool press);

// The X button a mouse code (low 16 bits of an event code) is made with, 0 when none.
uint32_t button_of_mouse_code(uint32_t code);

// X key code or button that an event code's trigger needs grabbed.
struct Trigger {
    bool mouse = false;
    uint32_t detail = 0; // key code or button; 0: nothing to grab
};
Trigger trigger_of_code(uint32_t code);

} // namespace x11codes
