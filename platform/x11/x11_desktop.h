#pragma once
// The real desktop of an X server: XInput 2.2 for watching input, XTest for synthesising it.
//
// One backend thread owns the connection that watches input and runs every hook procedure.
// Hooks can withhold only what the server lets us claim first: the triggers named by
// set_interest are grabbed passively and synchronously on the root window, and each grabbed
// press is either consumed or passed on from the hooks' verdict; everything else is
// observed through the physical devices' raw events and passes untouched.
//
// Why the grabs sit on the physical (slave) devices as well as on the master devices: a
// passive grab of a master activates only while the master has no grab, and a button held
// for a window gives that window an implicit grab; a grab kept on the master from a press to
// its release also took motion and other input from the windows, and handing any of it back
// (replay) ended the grab, so the release of the bound input then reached the window. A
// grab on the device itself comes first, and while it is active the device is detached from
// its master: the master never sees the bound press, and X drops a release of a key or
// button its device does not hold, so the release cannot reach any window whatever happens
// meanwhile. The device is let go at once (motion and other buttons go on to their windows);
// the trigger's auto-repeat activates the grab again, one press each; its release comes as
// a raw event. Measured on Xvfb (bench/x11): the press of a key held with the left button,
// or of a button with a key held, is withheld as fast as a single press.
//
// What a device queued while frozen goes to the device alone once thawed, not to its master
// (its raw events come without the master's copy): it is sent on through XTest. A press
// that passes cannot be replayed (a replay reaches the device alone): it is sent through
// XTest too, and its release goes to the master as usual. The master grab still serves XTest
// input and a trigger pressed while another trigger of its device is withheld.
//
// What no grab can do: X activates a passive button grab only for the first button down on
// its device, so a bound button or wheel notch pressed while another button of the same mouse
// is held (fire held, side button pressed) reaches the window; its action still runs, at
// once. A backend on the kernel's devices serves those players.
//
// capture_all_input grabs the keyboard and pointer outright. Input from XTest devices
// counts as injected (with VORNIK_X11_XTEST_IS_HARDWARE=1 only what this backend
// synthesised itself does, and the XTest devices are grabbed as physical ones).
//
// A second connection, shared under a lock, serves the calls of other threads: injection,
// key state, foreground window. Without a usable display hooks cannot be installed and the
// X services fail; the shell and the autostart entry still work.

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
