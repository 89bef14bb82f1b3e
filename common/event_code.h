#pragma once
// Event codes: one unsigned 32-bit number per key or mouse-button transition.
//
//   bits 0-7    key: scan code          bits 0-15  mouse: message + one data byte
//   bits 16-23  held modifiers (keys only), bit 16 = left Ctrl ... bit 23 = right Win
//   bit 24      released (WM_KEYUP, or a mouse button up)
//   bit 25      released as a system key (WM_SYSKEYUP)
//   bit 26      extended key
//   bit 27      never set by a hook, but takes part in matching
//   bit 31      the recorder's delay pseudo-event (bits 0-15 hold milliseconds)
//
// The layout is stored in databases and model files: never change it.

#include <cstdint>

namespace codes {

constexpr uint32_t kKeyMask = 0x000000FF;
constexpr uint32_t kMouseMask = 0x0000FFFF;
constexpr uint32_t kModifierMask = 0x00FF0000;
constexpr uint32_t kReleased = 0x01000000;
constexpr uint32_t kReleasedSys = 0x02000000;
constexpr uint32_t kReleaseBits = kReleased | kReleasedSys;
constexpr uint32_t kExtended = 0x04000000;
constexpr uint32_t kMatchMask = 0x0CFFFFFF;
constexpr uint32_t kMouseKindMask = 0x0000FE00;
constexpr uint32_t kDelay = 0x80000000;
// What form_mouse_code gives for a mouse event that names no transition. Never a code of a
// hook, never a binding's, and not 0 (the recorder's end-of-recording report).
constexpr uint32_t kNoCode = 0xFFFFFFFF;

// The mouse codes of a press, each the low part of its release (add kReleased). A horizontal
// wheel notch of delta +120 turns right, -120 left.
constexpr uint32_t kLeftButton = 0x201;
constexpr uint32_t kRightButton = 0x204;
constexpr uint32_t kMiddleButton = 0x207;
constexpr uint32_t kXButton1 = 0x20C; // back
constexpr uint32_t kXButton2 = 0x20D; // forward
constexpr uint32_t kWheelForward = 0x282;
constexpr uint32_t kWheelBackward = 0x292;
constexpr uint32_t kWheelRight = 0x286;
constexpr uint32_t kWheelLeft = 0x296;

constexpr int kFirstModifierBit = 16;
constexpr int kLastModifierBit = 23;

// Maps a virtual key to its scan code; only called when an event reports scan code 0.
using ScanLookup = uint32_t (*)(uint32_t vk);

// Key code of one low-level keyboard event (message, vkCode, scanCode, flags) with the
// modifiers held at that moment (bits 16-23).
uint32_t form_key_code(uint32_t message, uint32_t vk, uint32_t scan, uint32_t flags,
                       uint32_t held_modifiers, ScanLookup lookup);

// Mouse code of one low-level mouse event other than WM_MOUSEMOVE. A wheel delta whose low
// byte is 2 or 3 would add up to an X button's code (0x20C, 0x20D): such a wheel event gives
// kNoCode.
uint32_t form_mouse_code(uint32_t message, uint32_t mouse_data);

// A binding matches both the press and the release of its trigger.
constexpr bool codes_match(uint32_t a, uint32_t b) {
    return ((a ^ b) & kMatchMask) == 0;
}
constexpr bool is_mouse_code(uint32_t c) {
    return (c & kMouseKindMask) != 0;
}
constexpr bool is_release(uint32_t c) {
    return (c & kReleaseBits) != 0;
}

// Virtual key of a modifier bit (16-23); 0 for any other bit number.
uint32_t modifier_vk(int bit);

// The modifier bit mask (one of bits 16-23) of a left/right-specific modifier virtual key,
// or 0 when vk is not one of the eight modifier keys.
uint32_t modifier_mask_for_vk(uint32_t vk);

// The held-modifier set as reported by a key-state query, bit 16 first.
using KeyDown = bool (*)(uint32_t vk);
uint32_t held_modifiers_from(KeyDown is_down);

// Tracks the held modifiers the way both hooks do. Returns true when vk is a modifier key
// (the event then changes only the set and forms no code).
bool track_modifier(uint32_t& held, uint32_t vk, bool release);

// The presses that a hook withheld, one mark per key or button: the code without its
// modifier and release bits. A release is withheld exactly when its press was, whatever the
// modifiers or the profile at the release. Auto-repeated presses keep the one mark.
class WithheldPresses {
public:
    void mark(uint32_t code) {
        const int i = index(code);
        if (i >= 0) bits_[i / 64] |= uint64_t(1) << (i % 64);
    }
    void clear(uint32_t code) {
        const int i = index(code);
        if (i >= 0) bits_[i / 64] &= ~(uint64_t(1) << (i % 64));
    }
    bool marked(uint32_t code) const {
        const int i = index(code);
        return i >= 0 && (bits_[i / 64] >> (i % 64)) & 1;
    }
    // Clears the mark; true when there was one.
    bool take(uint32_t code) {
        const bool was = marked(code);
        clear(code);
        return was;
    }
    void clear_all() {
        for (uint64_t& b : bits_) b = 0;
    }

private:
    // Keys: scan byte and extended bit (0..511); mouse: 512 + low part - 0x200 (0x201..0x30D).
    static int index(uint32_t code) {
        if (is_mouse_code(code)) {
            const uint32_t low = code & kMouseMask;
            if (low < 0x200 || low > 0x3FF) return -1;
            return int(512 + (low - 0x200));
        }
        return int((code & kKeyMask) | ((code & kExtended) ? 0x100 : 0));
    }
    uint64_t bits_[16] = {};
};

} // namespace codes
