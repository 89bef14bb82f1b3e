#pragma once
// The real desktop one level below any display server: the kernel's input devices. Serves
// Wayland sessions, where no client may take input from the others.
//
// Threads: one backend thread owns every device file, the hot-plug watch and the hook list's
// calls; every hook runs there. Other threads write to the two virtual devices under a lock
// (injection) and read the key state under another; everything else is posted to the
// backend thread.
//
// While a hook is installed, every mouse and keyboard (by capability) is taken for this
// process alone (EVIOCGRAB) once nothing on it is held, and what the hooks do not withhold
// goes out unchanged, motion included, through one virtual keyboard and one virtual pointer
// (uinput), which also carry what the program injects. Other programs' virtual devices are
// read, never taken, and their input counts as injected. When the last hook goes, a device
// is let go once nothing on it is held, so every release goes where its press went.

#include "linux_desktop.h"

#include <memory>
#include <string>

namespace plat {

class EvdevDesktop final : public LinuxDesktop {
public:
    static EvdevDesktop& instance();
    // Whether /dev/uinput can be written and an input device read; why not, in one phrase.
    static bool devices_usable(std::string* why);

    ~EvdevDesktop() override;

    HookHandle install_key_hook(KeyHook hook, void* context) override;
    HookHandle install_mouse_hook(MouseHook hook, void* context) override;
    void remove_hook(HookHandle handle) override;
    bool send_key(const KeyInput& input) override;
    bool send_mouse(const MouseInput& input) override;
    bool key_down(uint32_t vk) override;
    WindowHandle foreground_window() override;
    uint32_t window_process_id(WindowHandle window) override;
    bool set_clipboard_text(const std::u16string& text) override;

    class Impl;

private:
    EvdevDesktop();
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
