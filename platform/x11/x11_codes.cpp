/*
 * Converts X key codes and button numbers to Windows scan codes, virtual keys and mouse messages,
 * and back again. Key lookups drop the key code offset, then try the main block table, where the
 * index is both Linux code and scan code, and then a searched list of the remaining keys. The
 * reverse lookups try the tables in the same order, so a main block key wins over a listed one. No
 * state is kept beyond the constant tables, and zero or an empty result means no match. Event
 * codes of triggers go through the same reverse lookups to find what to grab.
 */
#include "x11_codes.h"

#include "event_code.h"
#include "winvalues.h"

namespace x11codes {

namespace {

// X key codes are Linux input codes shifted by this much.
constexpr uint32_t kLinuxOffset = 8;

// Virtual keys of the Linux codes 0..88 under a US layout. These codes are the scan codes
// themselves, none of them extended except Num Lock (69).
// clang-format off
constexpr uint8_t kMainBlockVk[89] = {
    0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  // 0-9
    '9',  '0',  0xBD, 0xBB, 0x08, 0x09, 'Q',  'W',  'E',  'R',  // 10-19
    'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0xA2, // 20-29
    'A',  'S',  'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, // 30-39
    0xDE, 0xC0, 0xA0, 0xDC, 'Z',  'X',  'C',  'V',  'B',  'N',  // 40-49
    'M',  0xBC, 0xBE, 0xBF, 0xA1, 0x6A, 0xA4, 0x20, 0x14, 0x70, // 50-59
    0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x90, // 60-69
    0x91, 0x67, 0x68, 0x69, 0x6D, 0x64, 0x65, 0x66, 0x6B, 0x61, // 70-79
    0x62, 0x63, 0x60, 0x6E, 0,    0,    0xE2, 0x7A, 0x7B,       // 80-88
};
// clang-format on
constexpr uint32_t kNumLock = 69;

// One row links the three numberings of a key. Scan code and extended bit identify a row only
// together: 0x1C extended is Linux code 96 here, while plain 0x1C is code 28 of the main block.
struct OtherKey {
    uint16_t linux_code;
    uint8_t scan;
    bool extended;
    uint8_t vk;
};

// The keys outside the main block: the extended keys, F13-F24 and a few national keys.
// clang-format off
constexpr OtherKey kOtherKeys[] = {
    {89, 0x73, false, 0xC1},  {92, 0x79, false, 0x1C},  {93, 0x70, false, 0x15},
    {94, 0x7B, false, 0x1D},  {96, 0x1C, true, 0x0D},   {97, 0x1D, true, 0xA3},
    {98, 0x35, true, 0x6F},   {99, 0x37, true, 0x2C},   {100, 0x38, true, 0xA5},
    {102, 0x47, true, 0x24},  {103, 0x48, true, 0x26},  {104, 0x49, true, 0x21},
    {105, 0x4B, true, 0x25},  {106, 0x4D, true, 0x27},  {107, 0x4F, true, 0x23},
    {108, 0x50, true, 0x28},  {109, 0x51, true, 0x22},  {110, 0x52, true, 0x2D},
    {111, 0x53, true, 0x2E},  {113, 0x20, true, 0xAD},  {114, 0x2E, true, 0xAE},
    {115, 0x30, true, 0xAF},  {117, 0x59, false, 0x0C}, {119, 0x45, false, 0x13},
    {121, 0x7E, false, 0xC2}, {124, 0x7D, false, 0xDC}, {125, 0x5B, true, 0x5B},
    {126, 0x5C, true, 0x5C},  {127, 0x5D, true, 0x5D},  {163, 0x19, true, 0xB0},
    {164, 0x22, true, 0xB3},  {165, 0x10, true, 0xB1},  {166, 0x24, true, 0xB2},
    {183, 0x64, false, 0x7C}, {184, 0x65, false, 0x7D}, {185, 0x66, false, 0x7E},
    {186, 0x67, false, 0x7F}, {187, 0x68, false, 0x80}, {188, 0x69, false, 0x81},
    {189, 0x6A, false, 0x82}, {190, 0x6B, false, 0x83}, {191, 0x6C, false, 0x84},
    {192, 0x6D, false, 0x85}, {193, 0x6E, false, 0x86}, {194, 0x76, false, 0x87},
};
// clang-format on

const OtherKey* other_key(uint32_t linux_code) {
    for (const auto& k : kOtherKeys)
        if (k.linux_code == linux_code) return &k;
    return nullptr;
}

} // namespace

ScanCode scan_of_keycode(uint32_t keycode) {
    // The subtraction below is unsigned, so a key code under 8 would wrap to a huge value.
    if (keycode < kLinuxOffset) return {};
    const uint32_t code = keycode - kLinuxOffset;
    // Num Lock must be tested before the main block, which would return 69 without the extended
    // bit, the pair that belongs to Linux code 119.
    if (code == kNumLock) return {static_cast<uint8_t>(code), true};
    // A zero in the table marks a code without a key: 84 and 85 fall through, are not listed
    // either, and give an empty result.
    if (code < 89 && kMainBlockVk[code]) return {static_cast<uint8_t>(code), false};
    if (const OtherKey* k = other_key(code)) return {k->scan, k->extended};
    return {};
}

uint32_t keycode_of_scan(uint32_t scan, bool extended) {
    if (scan == 0 || scan > 0xFF) return 0;
    // Scan 69 is shared, and the extended bit decides: set gives key code 77, clear gives 127. The
    // main block test below would answer 77 for the clear case.
    if (scan == kNumLock) return extended ? kNumLock + kLinuxOffset : 119 + kLinuxOffset;
    if (!extended && scan < 89 && kMainBlockVk[scan]) return scan + kLinuxOffset;
    // Plain scans from 89 up are no longer Linux codes: scan 0x59 (89) finds the row of Linux code
    // 117 and gives key code 125, not 97.
    for (const auto& k : kOtherKeys)
        if (k.scan == scan && k.extended == extended) return k.linux_code + kLinuxOffset;
    return 0;
}

uint32_t vk_of_keycode(uint32_t keycode) {
    if (keycode < kLinuxOffset) return 0;
    const uint32_t code = keycode - kLinuxOffset;
    if (code < 89) return kMainBlockVk[code];
    if (const OtherKey* k = other_key(code)) return k->vk;
    return 0;
}

uint32_t keycode_of_vk(uint32_t vk) {
    vk = win::left_hand_vk(vk);
    // Zero must not reach the search, where it would match the empty slot at code 84.
    if (vk == 0 || vk > 0xFF) return 0;
    // The first match wins, so a virtual key with two keys gives the main block one: 0x0D yields
    // key code 36 (code 28), never 104 (code 96). Going from key code to virtual key and back can
    // therefore change the key.
    for (uint32_t code = 1; code < 89; ++code)
        if (kMainBlockVk[code] == vk) return code + kLinuxOffset;
    for (const auto& k : kOtherKeys)
        if (k.vk == vk) return k.linux_code + kLinuxOffset;
    return 0;
}

MouseMessage mouse_message_of_button(uint32_t button, bool press) {
    auto wheel = [&](uint32_t message, int delta) -> MouseMessage {
        if (!press) return {}; // a notch is one press; its release means nothing
        // The signed delta travels in the high 16 bits. The mask keeps its two's complement form:
        // -120 becomes 0xFF88, then 0xFF880000.
        return {message, (static_cast<uint32_t>(delta) & 0xFFFFu) << 16};
    };
    switch (button) {
    case 1:
        return {press ? win::WM_LBUTTONDOWN : win::WM_LBUTTONUP, 0};
    case 2:
        return {press ? win::WM_MBUTTONDOWN : win::WM_MBUTTONUP, 0};
    case 3:
        return {press ? win::WM_RBUTTONDOWN : win::WM_RBUTTONUP, 0};
    case 4:
        return wheel(win::WM_MOUSEWHEEL, win::WHEEL_DELTA);
    case 5:
        return wheel(win::WM_MOUSEWHEEL, -win::WHEEL_DELTA);
    case 6:
        return wheel(win::WM_MOUSEHWHEEL, -win::WHEEL_DELTA);
    case 7:
        return wheel(win::WM_MOUSEHWHEEL, win::WHEEL_DELTA);
    case 8:
    case 9:
        // The high word tells which side button it is, on release as well as on press, since both
        // share one message pair.
        return {press ? win::WM_XBUTTONDOWN : win::WM_XBUTTONUP,
                (button == 8 ? win::XBUTTON1 : win::XBUTTON2) << 16};
    default:
        return {};
    }
}

uint32_t button_of_mouse_code(uint32_t code) {
    switch (code & codes::kMouseMask) {
    case codes::kLeftButton:
        return 1;
    case codes::kMiddleButton:
        return 2;
    case codes::kRightButton:
        return 3;
    case codes::kWheelForward:
        return 4;
    case codes::kWheelBackward:
        return 5;
    case codes::kWheelLeft:
        return 6;
    case codes::kWheelRight:
        return 7;
    case codes::kXButton1:
        return 8;
    case codes::kXButton2:
        return 9;
    default:
        return 0;
    }
}

Trigger trigger_of_code(uint32_t code) {
    if (codes::is_mouse_code(code)) return {true, button_of_mouse_code(code)};
    // A scan code without a key gives detail 0, which apply_interest skips.
    return {false, keycode_of_scan(code & codes::kKeyMask, (code & codes::kExtended) != 0)};
}

} // namespace x11codes
