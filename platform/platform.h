#pragma once
// The operating-system services that the engine, the recorder and the GUI use, in one narrow
// interface. Every value crossing it (messages, flags, virtual keys) is a Windows value from
// common/winvalues.h; backends other than win32 translate.
//
// Backends: win32 (the real calls), sim (a simulated desktop that tests drive through
// platform/sim.h) and, on Linux, the real desktop. On Linux the layer is one shared library,
// so every module of a process sees the same desktop; VORNIK_PLATFORM picks the backend.

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#define VORNIK_PLATFORM_API
#else
#define VORNIK_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace plat {

// One low-level keyboard event, as a keyboard hook sees it.
struct KeyEvent {
    uint32_t message; // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
    uint32_t vk;
    uint32_t scan;
    uint32_t flags; // LLKHF_*
    uint32_t time;  // milliseconds
};

// One low-level mouse event, as a mouse hook sees it.
struct MouseEvent {
    uint32_t message; // WM_MOUSEMOVE, WM_LBUTTONDOWN, ...
    uint32_t mouse_data;
    uint32_t flags; // LLMHF_*
    uint32_t time;
};

// One synthesised keyboard input (the fields of a KEYBDINPUT).
struct KeyInput {
    uint16_t vk;
    uint16_t scan;
    uint32_t flags; // KEYEVENTF_*
    uint32_t time;
};

// One synthesised mouse input at the current cursor position (dx, dy and extra info are 0).
struct MouseInput {
    uint32_t mouse_data;
    uint32_t flags; // MOUSEEVENTF_*
    uint32_t time;
};

enum class Verdict { pass, withhold };

// A hook either lets the event go on to the next hook and the applications, or withholds it.
// Hooks run one at a time, on the thread that installed them (win32), on the thread that
// produced the event (sim) or on the backend's own thread (x11); a hook must not block.
using KeyHook = Verdict (*)(void* context, const KeyEvent& event);
using MouseHook = Verdict (*)(void* context, const MouseEvent& event);

using HookHandle = uintptr_t; // 0: not installed
using WindowHandle = uintptr_t;
using TimerHandle = uintptr_t; // 0: no timer
using TimerCallback = void (*)(void* context);

enum class RegistryResult { ok, unavailable, failed };

class VORNIK_PLATFORM_API Desktop {
public:
    virtual ~Desktop();

    virtual HookHandle install_key_hook(KeyHook hook, void* context) = 0;
    virtual HookHandle install_mouse_hook(MouseHook hook, void* context) = 0;
    virtual void remove_hook(HookHandle handle) = 0;

    // Sends one input; false when the system refused it.
    virtual bool send_key(const KeyInput& input) = 0;
    virtual bool send_mouse(const MouseInput& input) = 0;

    // Whether a key is down (GetKeyState's high bit), as seen by the calling thread.
    virtual bool key_down(uint32_t vk) = 0;
    // Whether a key is down for the system now (GetAsyncKeyState's high bit), whatever input
    // the calling thread has or has not seen; it also follows input that no hook sees (the
    // secure desktop). The default answers from key_down.
    virtual bool async_key_down(uint32_t vk);
    // Scan code of a virtual key under the current layout, 0 when it has none.
    virtual uint32_t vk_to_scan(uint32_t vk) = 0;

    // The foreground window; 0 when there is none.
    virtual WindowHandle foreground_window() = 0;
    virtual uint32_t window_process_id(WindowHandle window) = 0;
    // The image path of a process into buffer (capacity units, always NUL-terminated).
    // False when the process cannot be opened; a query that fails leaves buffer empty.
    virtual bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) = 0;
    // The separator of the image paths above.
    virtual char16_t path_separator() const = 0;

    // Replaces the clipboard with text as Unicode text.
    virtual bool set_clipboard_text(const std::u16string& text) = 0;
    // Shell verbs "open" and "explore" on a file, program or folder.
    virtual bool shell_execute(const std::u16string& verb, const std::u16string& path) = 0;
    // Brings a top-level window of this process to the front with the focus, through the
    // window manager where there is one; false when the desktop cannot.
    virtual bool bring_to_front(WindowHandle window) {
        (void)window;
        return false;
    }
    // Where a mapped top-level window of this process really is on the screen: the root
    // coordinates of its top-left corner, as the display server has it (a toolkit may believe
    // otherwise once a window manager has placed the window). False when the window is not
    // mapped, or the desktop cannot tell.
    virtual bool window_origin(WindowHandle window, int* x, int* y) {
        (void)window;
        (void)x;
        (void)y;
        return false;
    }

    // The per-user autostart value. read: ok when it exists and its data fits max_bytes.
    virtual RegistryResult autostart_read(size_t max_bytes) = 0;
    // write: stores a string value whose data is bytes long (data holds bytes / 2 units).
    virtual RegistryResult autostart_write(const char16_t* data, size_t bytes) = 0;
    virtual RegistryResult autostart_delete() = 0;

    virtual uint32_t tick_ms() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;

    // When (on the tick_ms clock) the system last received keyboard or mouse input, whether or
    // not a hook saw it; false when the backend cannot tell (the default). A low-level hook
    // that the system dropped shows as input newer than the hook's last call.
    virtual bool last_input_tick(uint32_t& tick);
    // Calls callback(context) about every period_ms on the calling thread, from its message
    // loop: the thread that installs hooks. 0 when the backend has no timers (the default).
    virtual TimerHandle start_timer(uint32_t period_ms, TimerCallback callback, void* context);
    virtual void stop_timer(TimerHandle timer);
    // One diagnostic line for a developer (a debugger's output on Windows); the libraries keep
    // no log files. The default drops it.
    virtual void debug_line(const char* utf8);

    // The event codes (any modifiers, either release bit) whose transitions a hook may
    // withhold while the engine runs. A backend that can withhold only input it claims in
    // advance claims these and passes the rest untouched; the others ignore the call. An
    // empty list claims nothing.
    virtual void set_interest(const uint32_t* codes, size_t count) {
        (void)codes;
        (void)count;
    }
    // While on, every key and button goes to the hooks and none reaches another program
    // (recording). Backends whose hooks can withhold anything ignore it.
    virtual void capture_all_input(bool on) { (void)on; }

    // Keeps the library that holds this backend loaded until the process ends, for a thread
    // of it that outlives its last user (a worker left behind by a stop).
    virtual void keep_module_loaded() = 0;
};

// The active backend of this process.
VORNIK_PLATFORM_API Desktop& desktop();

// Name of the active backend ("win32", "sim", ...).
VORNIK_PLATFORM_API const char* backend_name();

} // namespace plat
