/*
 * Lets test programs call the system libraries directly: the extern "C", __stdcall and dllimport
 * declarations bind by name to the real exports, so parameter widths and record layouts here must
 * match the platform's ABI exactly. A window program registers a WindowClass, creates a window,
 * then pumps Message records back into its WindowProc. The handle types are all void*, so the
 * compiler does not notice a registry key passed where a window or module is expected. Results
 * follow two opposite conventions: zero means failure for most Bool calls, but success for the
 * registry calls returning Status.
 */
#pragma once
// The Win32 entry points, records and values that the Windows test program uses, declared
// here from their documented signatures: the system headers are for the platform layer only.
// Input values (messages, flags, virtual keys) come from common/winvalues.h.

#include <cstdint>

namespace w {

using Handle = void*;
using Window = void*;
using Module = void*;
using RegKey = void*;
using GlobalMemory = void*;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using Bool = int32_t;
using Atom = uint16_t;
using Status = int32_t; // registry results: 0 success, else an error number

using WindowProc = LResult(__stdcall*)(Window, uint32_t, WParam, LParam);
using AnyProc = void (*)(); // any entry point; cast to its real type

// Field order and widths are what RegisterClassW reads through the pointer. Value-initialise it,
// so that icon, cursor, background and menu are null rather than stray handles.
struct WindowClass {
    uint32_t style;
    WindowProc proc;
    int32_t class_extra;
    int32_t window_extra;
    Module instance;
    Handle icon;
    Handle cursor;
    Handle background;
    const wchar_t* menu_name;
    const wchar_t* class_name;
};

struct Point {
    int32_t x, y;
};

// PeekMessageW writes into this record, so it must never be smaller than the system's own. With
// 4-byte pointers the fields before reserved take 28 bytes and the whole 32; with 8-byte pointers
// reserved fills what would otherwise be tail padding, 48 in all.
struct Message {
    Window window;
    uint32_t message;
    WParam wparam;
    LParam lparam;
    uint32_t time;
    Point point;
    uint32_t reserved; // written by newer systems
};

// Window styles, show commands, message retrieval.
constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;
constexpr uint32_t kStyleVisible = 0x10000000;
constexpr int32_t kShowNormal = 1;
// Without this flag a peek leaves the message queued, and a loop that drains the queue would keep
// getting the same one.
constexpr uint32_t kPeekRemove = 0x0001;
constexpr uint32_t kQueueAllInput = 0x04FF;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgClose = 0x0010;

// Registry.
inline RegKey current_user_root() {
    // The cast through int32_t makes the value negative, so widening extends the sign: 0x80000001
    // becomes 0xFFFFFFFF80000001 with 8-byte pointers, as the system defines this root.
    // reinterpret_cast is not allowed in a constant expression, hence a function.
    return reinterpret_cast<RegKey>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001u)));
}
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kRegString = 1;
constexpr uint32_t kRegNumber = 4; // a 32-bit little-endian number
constexpr Status kOk = 0;
// Reported for a missing key as well as for a missing value.
constexpr Status kNotFound = 2;

// Clipboard format of UTF-16 text.
constexpr uint32_t kClipboardUnicodeText = 13;

// A low-level keyboard hook and the event it is given.
using HookProc = LResult(__stdcall*)(int32_t code, WParam wparam, LParam lparam);
constexpr int32_t kKeyboardLowLevelHook = 13;
// The hook's lparam is a pointer to this record, valid only during the call.
struct KeyboardEvent {
    uint32_t vk;
    uint32_t scan;
    uint32_t flags;
    uint32_t time;
    uintptr_t extra;
};

// Process rights: the limited query that QueryFullProcessImageNameW needs.
constexpr uint32_t kProcessQueryLimitedInformation = 0x1000;

extern "C" {
__declspec(dllimport) Atom __stdcall RegisterClassW(const WindowClass* window_class);
__declspec(dllimport) Window
    __stdcall CreateWindowExW(uint32_t ex_style, const wchar_t* class_name, const wchar_t* title,
                              uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                              Window parent, Handle menu, Module instance, void* param);
__declspec(dllimport) LResult
    __stdcall DefWindowProcW(Window window, uint32_t message, WParam wparam, LParam lparam);
__declspec(dllimport) Bool __stdcall DestroyWindow(Window window);
__declspec(dllimport) Bool __stdcall IsWindow(Window window);
__declspec(dllimport) Bool __stdcall ShowWindow(Window window, int32_t command);
__declspec(dllimport) Bool __stdcall SetForegroundWindow(Window window);
__declspec(dllimport) Window __stdcall GetForegroundWindow();
__declspec(dllimport) Window __stdcall SetFocus(Window window);
__declspec(dllimport) Window __stdcall GetFocus();
__declspec(dllimport) Bool __stdcall PeekMessageW(Message* message, Window window, uint32_t first,
                                                  uint32_t last, uint32_t remove);
// Posts the character message for a key press to the queue, so it must run before the key message
// is dispatched and the loop must keep peeking.
__declspec(dllimport) Bool __stdcall TranslateMessage(const Message* message);
__declspec(dllimport) LResult __stdcall DispatchMessageW(const Message* message);
// Wakes for input that is new since the queue was last checked, so drain the queue after each
// return; older messages left there may not wake it again.
__declspec(dllimport) uint32_t
    __stdcall MsgWaitForMultipleObjects(uint32_t count, const Handle* handles, Bool wait_all,
                                        uint32_t ms, uint32_t wake_mask);
__declspec(dllimport) Handle
    __stdcall SetWindowsHookExW(int32_t kind, HookProc proc, Module module, uint32_t thread);
__declspec(dllimport) Bool __stdcall UnhookWindowsHookEx(Handle hook);
__declspec(dllimport) LResult
    __stdcall CallNextHookEx(Handle hook, int32_t code, WParam wparam, LParam lparam);
__declspec(dllimport) Bool __stdcall OpenClipboard(Window owner);
__declspec(dllimport) Bool __stdcall CloseClipboard();
__declspec(dllimport) Handle __stdcall GetClipboardData(uint32_t format);
// The top bit means down, so with the signed result a held key reads as negative.
__declspec(dllimport) int16_t __stdcall GetKeyState(int32_t vk);

__declspec(dllimport) Module __stdcall LoadLibraryW(const wchar_t* file);
__declspec(dllimport) AnyProc __stdcall GetProcAddress(Module module, const char* name);
__declspec(dllimport) Bool __stdcall FreeLibrary(Module module);
__declspec(dllimport) Module __stdcall GetModuleHandleW(const wchar_t* name);
// Returns the length in characters without the terminator, 0 on failure, and size itself when the
// path was cut short.
__declspec(dllimport) uint32_t
    __stdcall GetModuleFileNameW(Module module, wchar_t* buffer, uint32_t size);
__declspec(dllimport) uint32_t __stdcall GetTickCount();
__declspec(dllimport) uint32_t __stdcall GetCurrentProcessId();
__declspec(dllimport) Handle __stdcall OpenProcess(uint32_t rights, Bool inherit, uint32_t pid);
__declspec(dllimport) Bool __stdcall QueryFullProcessImageNameW(Handle process, uint32_t flags,
                                                                wchar_t* name, uint32_t* size);
__declspec(dllimport) Bool __stdcall CloseHandle(Handle handle);
__declspec(dllimport) void* __stdcall GlobalLock(GlobalMemory memory);
__declspec(dllimport) Bool __stdcall GlobalUnlock(GlobalMemory memory);

__declspec(dllimport) Status
    __stdcall RegOpenKeyExW(RegKey root, const wchar_t* path, uint32_t options, uint32_t rights,
                            RegKey* key);
// size counts bytes, not characters: capacity on entry, stored length on return. Stored text may
// lack its terminator.
__declspec(dllimport) Status
    __stdcall RegQueryValueExW(RegKey key, const wchar_t* name, uint32_t* reserved, uint32_t* type,
                               uint8_t* data, uint32_t* size);
// For text, size includes the terminator: L"ab" takes 6 bytes.
__declspec(dllimport) Status
    __stdcall RegSetValueExW(RegKey key, const wchar_t* name, uint32_t reserved, uint32_t type,
                             const uint8_t* data, uint32_t size);
__declspec(dllimport) Status
    __stdcall RegCreateKeyExW(RegKey root, const wchar_t* path, uint32_t reserved,
                              wchar_t* key_class, uint32_t options, uint32_t rights, void* security,
                              RegKey* key, uint32_t* disposition);
__declspec(dllimport) Status __stdcall RegDeleteValueW(RegKey key, const wchar_t* name);
__declspec(dllimport) Status __stdcall RegCloseKey(RegKey key);
}

} // namespace w
