/* The simulated desktop: a working stand-in for the input system, the foreground window,
 * the clipboard, the shell and the autostart value, driven by tests.
 *
 * How it behaves
 *  - Hooks are called newest-installed first. A hook that withholds an event stops it: later
 *    hooks and the applications never see it.
 *  - An event that passes every hook reaches the applications: it is appended to the log of
 *    what the applications saw, and the key state follows it. Withheld events change nothing.
 *  - Injected input (what the engine synthesises) is turned into the event a hook would see,
 *    marked LLKHF_INJECTED / LLMHF_INJECTED, and runs through the same hooks. A key sent by
 *    scan code gets the virtual key of that scan code; a generic modifier (VK_CONTROL,
 *    VK_SHIFT, VK_MENU) arrives as its left-hand key. As on Windows, right Ctrl and right Alt
 *    sent by virtual key without KEYEVENTF_EXTENDEDKEY arrive as the left-hand keys; the flag
 *    shows as LLKHF_EXTENDED in what the hooks and the applications see. An input whose time
 *    is 0 gets the clock.
 *  - Hooks run on the thread that feeds or injects the event, one at a time for the whole
 *    desktop. Every function here is safe to call from any thread.
 *
 * All functions are plain C. Strings are UTF-8 in and out. Functions returning a length
 * return the full length and copy at most capacity - 1 bytes plus a NUL.
 */
#ifndef VORNIK_PLATFORM_SIM_H
#define VORNIK_PLATFORM_SIM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VSIM_API
#else
#define VSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum vsim_device { VSIM_KEYBOARD = 1, VSIM_MOUSE = 2 };

/* One input that reached the applications. */
typedef struct vsim_input {
    uint32_t device;     /* VSIM_KEYBOARD or VSIM_MOUSE */
    uint32_t message;    /* WM_KEYDOWN, WM_LBUTTONUP, ... */
    uint32_t vk;         /* keyboard: virtual key */
    uint32_t scan;       /* keyboard: scan code */
    uint32_t mouse_data; /* mouse: mouseData (X button or wheel delta in the high word) */
    uint32_t flags;      /* LLKHF_* or LLMHF_*, injected flags included */
    uint32_t time;       /* time stamp in milliseconds */
} vsim_input;

/* Back to the initial state: no hooks, empty logs, keys up, no foreground window, empty
 * clipboard, no autostart value, Run key available, the clock running. */
VSIM_API void vsim_reset(void);

/* Feeds one hardware event. Returns 1 when a hook withheld it, 0 when it reached the
 * applications. */
VSIM_API int vsim_key(uint32_t message, uint32_t vk, uint32_t scan, uint32_t flags, uint32_t time);
VSIM_API int vsim_mouse(uint32_t message, uint32_t mouse_data, uint32_t flags, uint32_t time);

/* Number of hooks installed now (keyboard and mouse together). */
VSIM_API int vsim_hook_count(void);

/* The foreground window, its process and that process's image path. A null image path means
 * the process cannot be opened. window 0 means no foreground window. */
VSIM_API void vsim_set_foreground(uintptr_t window, uint32_t pid, const char* image_path);

/* The log of inputs that reached the applications, oldest first. */
VSIM_API size_t vsim_seen_count(void);
VSIM_API int vsim_seen_get(size_t index, vsim_input* out); /* 1 if index exists */
VSIM_API void vsim_seen_clear(void);
/* Waits until the log holds at least count entries; 1 if it does, 0 after timeout_ms. */
VSIM_API int vsim_wait_seen(size_t count, uint32_t timeout_ms);

/* The desktop's clock (vsim_tick) when the seen entry index reached the applications; 0 when
 * there is no such entry. Injected inputs carry the macro's own time stamps, so this is how a
 * test measures the real gaps between them. */
VSIM_API uint32_t vsim_seen_tick(size_t index);

/* Whether a key is down now (virtual key, left/right and generic modifiers alike). */
VSIM_API int vsim_key_down(uint32_t vk);

/* A key pressed (down 1) or released (0) where no hook sees it, as on the secure desktop
 * (Win+L, Ctrl+Alt+Del, an elevation prompt): only the key state changes. */
VSIM_API void vsim_unseen_key(uint32_t vk, int down);

/* The next injected input waits ms before it goes through, as SendInput does while a slow
 * low-level hook of another program holds it up (0 cancels). */
VSIM_API void vsim_stall_next_injection(uint32_t ms);
/* Waits until an injected input is held up by such a stall; 1 if one is, 0 after timeout_ms. */
VSIM_API int vsim_wait_stalling(uint32_t timeout_ms);

/* Makes every later injection fail (1) or succeed again (0); failed inputs reach nothing. */
VSIM_API void vsim_fail_injection(int fail);

/* Clipboard text; set_clipboard as if another program had copied text. */
VSIM_API size_t vsim_clipboard(char* buffer, size_t capacity);
VSIM_API void vsim_set_clipboard(const char* text);

/* Shell requests, oldest first: verb ("open", "explore") and path. */
VSIM_API size_t vsim_shell_count(void);
VSIM_API int vsim_shell_get(size_t index, char* verb, size_t verb_capacity, char* path,
                            size_t path_capacity);
VSIM_API void vsim_shell_clear(void);

/* The autostart value. get: 1 and its type, data and length when it exists, else 0 (data
 * may be null to ask only for the length). set: stores data of any type (1 = string), as
 * raw bytes. remove: deletes it. */
VSIM_API int vsim_autostart_get(uint32_t* type, void* data, size_t capacity, size_t* length);
VSIM_API void vsim_autostart_set(uint32_t type, const void* data, size_t length);
VSIM_API void vsim_autostart_remove(void);
/* The autostart value as UTF-8 text when it is a string; returns its length or -1. */
VSIM_API long vsim_autostart_text(char* buffer, size_t capacity);
/* Makes the Run key unopenable (0) or available again (1). */
VSIM_API void vsim_set_run_key_available(int available);

/* Drops every hook of one device (VSIM_KEYBOARD or VSIM_MOUSE) without telling its owner, as
 * Windows drops a low-level hook that overran its time-out: later events pass it by, and
 * removing it does nothing. Returns how many hooks went. The desktop still notes the time of
 * every fed event as the system's last input. */
VSIM_API int vsim_drop_hooks(uint32_t device);

/* Timers the libraries started. run_timers calls each once on the calling thread, as the
 * message loop of the thread that started them does when their period has passed, one at a
 * time with the hooks; returns how many ran. */
VSIM_API int vsim_timer_count(void);
VSIM_API int vsim_run_timers(void);

/* Diagnostic lines the libraries wrote, oldest first. */
VSIM_API size_t vsim_debug_count(void);
VSIM_API size_t vsim_debug_get(size_t index, char* buffer, size_t capacity);

/* Milliseconds on the desktop's clock. */
VSIM_API uint32_t vsim_tick(void);

/* Stops the clock at start_ms until the next reset: from then on it moves only by
 * vsim_advance_clock, and a stalled injection or a sleep moves it by its length at once
 * instead of waiting. Simulated time for tests that check delays without waiting them out. */
VSIM_API void vsim_hold_clock(uint32_t start_ms);
VSIM_API void vsim_advance_clock(uint32_t ms);

#ifdef __cplusplus
}
#endif

#endif
