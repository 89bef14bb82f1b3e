#pragma once
// Translation between the kernel's input codes and the Windows values the rest of the program
// speaks, on top of the X desktop's table (an X key code is a kernel key code + 8), so a key
// or button has the same event code under every Linux backend. No state, no threads.

#include <cstdint>

namespace evdevcodes {

// The X button number of a kernel button code (BTN_LEFT 1, BTN_MIDDLE 2, BTN_RIGHT 3,
// BTN_SIDE 8, BTN_EXTRA 9); 0 for any other code.
uint32_t x_button_of_code(uint32_t code);
// The kernel button code of an X button (1-3, 8, 9); 0 for the others.
uint32_t code_of_x_button(uint32_t button);
// Whether a kernel key code belongs to a pointer (the BTN_ ranges) rather than a keyboard.
bool is_button_code(uint32_t code);

// The X button of one wheel notch: REL_WHEEL forward 4, back 5; REL_HWHEEL left 6, right 7.
uint32_t x_button_of_notch(bool horizontal, bool positive);

// The kernel key code of a scan code (0 when no key has it) and of a virtual key.
uint32_t code_of_scan(uint32_t scan, bool extended);
uint32_t code_of_vk(uint32_t vk);

// What a device is, from its capability bits.
struct Kind {
    bool keyboard = false;
    bool pointer = false;
};
// key_bit(code) and rel_bit(code) answer for the device's EV_KEY and EV_REL bits. A keyboard
// has the letter keys and Enter; a pointer has relative X and Y and a left button.
template <typename KeyBit, typename RelBit> Kind kind_of(KeyBit key_bit, RelBit rel_bit) {
    Kind k;
    k.keyboard = key_bit(16) && key_bit(30) && key_bit(44) && key_bit(28); // Q A Z Enter
    k.pointer = rel_bit(0) && rel_bit(1) && key_bit(0x110);                // X Y BTN_LEFT
    return k;
}

} // namespace evdevcodes
