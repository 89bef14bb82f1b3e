#pragma once
// The numeric values of the Windows input model that our codes, tables and platform layer
// rely on. They are the values Windows uses; every backend speaks them, so a Windows build
// passes them straight through and the others translate.

#include <cstdint>

namespace win {

// Window messages of low-level hooks.
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_USER = 0x0400;

// Flags of a low-level keyboard event.
constexpr uint32_t LLKHF_EXTENDED = 0x01;
constexpr uint32_t LLKHF_LOWER_IL_INJECTED = 0x02;
constexpr uint32_t LLKHF_INJECTED = 0x10;
constexpr uint32_t LLKHF_ALTDOWN = 0x20;
constexpr uint32_t LLKHF_UP = 0x80;
constexpr uint32_t LLKHF_ANY_INJECTED = LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED;

// Flags of a low-level mouse event.
constexpr uint32_t LLMHF_INJECTED = 0x01;
constexpr uint32_t LLMHF_LOWER_IL_INJECTED = 0x02;
constexpr uint32_t LLMHF_ANY_INJECTED = LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED;

// Flags of a synthesised keyboard input.
constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
constexpr uint32_t KEYEVENTF_UNICODE = 0x0004;
constexpr uint32_t KEYEVENTF_SCANCODE = 0x0008;

// Flags of a synthesised mouse input.
constexpr uint32_t MOUSEEVENTF_MOVE = 0x0001;
constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr uint32_t MOUSEEVENTF_XDOWN = 0x0080;
constexpr uint32_t MOUSEEVENTF_XUP = 0x0100;
constexpr uint32_t MOUSEEVENTF_WHEEL = 0x0800;
constexpr uint32_t MOUSEEVENTF_HWHEEL = 0x1000;

constexpr uint32_t XBUTTON1 = 1;
constexpr uint32_t XBUTTON2 = 2;
constexpr int WHEEL_DELTA = 120;

// Virtual keys.
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_RCONTROL = 0xA3;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;
constexpr uint32_t VK_V = 0x56;

constexpr uint32_t MAPVK_VK_TO_VSC = 0;

// The generic modifier keys act as their left-hand keys where a key must be named exactly.
constexpr uint32_t left_hand_vk(uint32_t vk) {
    return vk == VK_CONTROL ? VK_LCONTROL
           : vk == VK_SHIFT ? VK_LSHIFT
           : vk == VK_MENU  ? VK_LMENU
                            : vk;
}

// Scan code of F12, which ends a recording.
constexpr uint32_t SCAN_F12 = 88;

} // namespace win
