// The X desktop's public face, called from any thread: the hooks come and go here, and the
// clipboard, the triggers to grab and the capture are posted to the backend thread; the
// other calls live in the file of their concern (see x11_desktop.h).
#include "x11_backend.h"

#include "utf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat {

namespace {

void note_wayland_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* session = std::getenv("XDG_SESSION_TYPE");
        if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0))
            std::fputs("vornik: Wayland session: bindings and recording reach only X11 "
                       "programs (XWayland)\n",
                       stderr);
    });
}

} // namespace

X11Desktop& X11Desktop::instance() {
    static X11Desktop desktop;
    return desktop;
}

X11Desktop::X11Desktop() : impl_(std::make_unique<Impl>()) {
    note_wayland_once();
}
X11Desktop::~X11Desktop() = default;

// A hook sees only input that came after it: what the backend has received so far is
// handled first.
HookHandle X11Desktop::install_key_hook(KeyHook hook, void* context) {
    if (!hook || !impl_->start()) return 0;
    impl_->backend_.post([] {}, 1000);
    return impl_->hooks_.add_key(hook, context);
}

HookHandle X11Desktop::install_mouse_hook(MouseHook hook, void* context) {
    if (!hook || !impl_->start()) return 0;
    impl_->backend_.post([] {}, 1000);
    return impl_->hooks_.add_mouse(hook, context);
}

void X11Desktop::remove_hook(HookHandle handle) {
    // A hook that blocks (a recorder callback waiting for the caller's thread) is not
    // waited for long.
    impl_->hooks_.remove(handle, !impl_->backend_.on_thread());
}

bool X11Desktop::set_clipboard_text(const std::u16string& text) {
    if (!impl_->start()) return false;
    const std::string utf8 = utf::to_utf8(text);
    auto owned = std::make_shared<bool>(false);
    Impl* impl = impl_.get();
    const bool ran =
        impl_->backend_.post([impl, utf8, owned] { *owned = impl->clipboard_.own(utf8); }, 2000);
    return ran && *owned;
}

void X11Desktop::set_interest(const uint32_t* codes, size_t count) {
    if (!impl_->start()) return;
    std::vector<uint32_t> list(codes, codes + (codes ? count : 0));
    Impl* impl = impl_.get();
    impl_->backend_.post([impl, list] { impl->apply_interest(list); }, 2000);
}

void X11Desktop::capture_all_input(bool on) {
    if (!impl_->start()) return;
    Impl* impl = impl_.get();
    // Letting go never waits long: the caller may be the thread a blocked hook waits for.
    impl_->backend_.post([impl, on] { impl->set_capture_all(on); }, on ? 2000 : 300);
}

} // namespace plat
