#pragma once
// Event codes written by name, with the key names the macros page shows: "LCtrl+C" is C
// pressed while left Ctrl is held, so a test's input reads like its expected text.
//
// The key is the last part: a name of the plain table ("A", "F4", "RETURN"), else of the
// extended table ("RCONTROL", "DIVIDE", "LBMOUSE"), case-insensitive; "Ext+" asks for the
// extended key of a name both tables have ("Ext+RETURN" is keypad Enter). The parts before
// it are modifiers, named as in the display lines: LCtrl, RCtrl, LShift, RShift, LAlt, RAlt,
// LWin, RWin. An unknown name ends the test program.

#include "event_code.h"

#include <cstdint>

namespace testing_support {

uint32_t code(const char* keys);
// The code with the release bit (WM_KEYUP, a mouse button up).
uint32_t release(const char* keys);
uint32_t release(uint32_t press);
// The code with the system-key release bit (WM_SYSKEYUP).
uint32_t sysRelease(const char* keys);

} // namespace testing_support
