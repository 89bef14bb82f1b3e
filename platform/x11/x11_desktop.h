#pragma once
// The real desktop of an X server: XInput 2.2 for watching input, XTest for synthesising it.
//
// One backend thread owns the connection that watches input and runs every hook procedure.
// Hooks can withhold only what the server lets us claim first: the triggers named by
// set_interest are grabbed passively and synchronously on the root window, and each grabbed
// press is either consumed or replayed to its window from the hooks' verdict; everything
// else is observed through raw events and passes untouched. capture_all_input grabs the
// keyboard and pointer outright. Input from XTest devices counts as injected (with
// VORNIK_X11_XTEST_IS_HARDWARE=1 only what this backend synthesised itself does).
//
// A second connection, shared under a lock, serves the calls of other threads: injection,
// key state, foreground window. Without a usable display hooks cannot be installed and the
// X services fail; the shell and the autostart entry still work.

#include "platform.h"

#include <memory>

namespace plat {

class X11Desktop final : public Desktop {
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
    uint32_t vk_to_scan(uint32_t vk) override;
    WindowHandle foreground_window() override;
    uint32_t window_process_id(WindowHandle window) override;
    bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) override;
    char16_t path_separator() const override { return u'/'; }
    bool set_clipboard_text(const std::u16string& text) override;
    bool shell_execute(const std::u16string& verb, const std::u16string& path) override;
    bool bring_to_front(WindowHandle window) override;
    bool window_origin(WindowHandle window, int* x, int* y) override;
    RegistryResult autostart_read(size_t max_bytes) override;
    RegistryResult autostart_write(const char16_t* data, size_t bytes) override;
    RegistryResult autostart_delete() override;
    uint32_t tick_ms() override;
    void sleep_ms(uint32_t ms) override;
    void keep_module_loaded() override;
    void set_interest(const uint32_t* codes, size_t count) override;
    void capture_all_input(bool on) override;

    class Impl;

private:
    X11Desktop();
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
