#pragma once
// Display lines of macro steps: "Press, C + LCTRL", "Delay, 150ms".
//
// Key names are plain ASCII and never translated; the words around them ("Press, ", "ms", ...)
// are translated in the context "Nuv".

#include <QString>

#include <cstdint>

// The name of a scan code (plain table) or of an extended key or mouse code (extended table).
// Plain: the empty text for a number without an entry. Extended: "scancode <n>" instead.
QString keyName(uint32_t number, bool extended);

// The display line of an event code: prefix, key name, then the held modifiers' suffixes in
// the order Ctrl, Alt, Windows, Shift, left before right.
QString eventText(uint32_t code);

// "Delay, <n>ms".
QString delayText(uint32_t milliseconds);
