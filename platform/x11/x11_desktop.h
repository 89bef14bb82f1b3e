#pragma once
// The real desktop of an X server: XInput 2.2 for watching input, XTest for synthesising it.
//
// One backend thread owns the connection that watches input and runs every hook procedure.
// A second connection, shared under a lock, serves the calls of other threads: injection,
// key state, foreground window. Without a usable display hooks cannot be installed and the
// X services fail; the shell and the autostart entry still work. Hooks can withhold only
// what the server lets us claim first (x11_grabs.cpp says how and what no grab can do).
//
// The files by concern: x11_backend.cpp (the backend thread, its loop, the events it reads
// and their dispatch to the hooks), x11_order.cpp (the ordering queue), x11_grabs.cpp (the
// grabs), x11_input.cpp (what the backend synthesises, key state), x11_clipboard.cpp (the
// CLIPBOARD owner), x11_windows.cpp (the foreground window and other window calls);
// x11_backend.h holds the state they share.

#include "linux_desktop.h"

#include <memory>

namespace plat {

class X11Desktop final : public LinuxDesktop {
public:
    static X11Desktop& instance();
    // Whether a display with XInput 2.2 and XTest can be opened now.
    static bool display_usable();

    ~X11Desktop() override;

    HookHandle install_key_hook(KeyHook hook, void* context) override;
    HookHandle install_mouse_hook(MouseHook hook, void* context) override;
    void remove_hook(HookHandle handle) override;
    bool send_key(const KeyInput& input) override;
    bool send_mouse(const MouseInput& input) override;
    bool key_down(uint32_t vk) override;
    bool async_key_down(uint32_t vk) override;
    WindowHandle foreground_window() override;
    uint32_t window_process_id(WindowHandle window) override;
    bool set_clipboard_text(const std::u16string& text) override;
    bool bring_to_front(WindowHandle window) override;
    bool window_origin(WindowHandle window, int* x, int* y) override;
    void set_interest(const uint32_t* codes, size_t count) override;
    void capture_all_input(bool on) override;

    class Impl;

private:
    X11Desktop();
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
