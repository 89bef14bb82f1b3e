// The X desktop's calls on windows: the foreground window and its process, bringing a window
// of ours to the front, where a window is. Any thread, on the request connection under its
// lock.
#include "x11_backend.h"

#include <X11/Xatom.h>

namespace plat {

WindowHandle X11Desktop::foreground_window() {
    if (!impl_->start()) return 0;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (x11::connection_lost()) return 0;
    Display* d = impl_->request_;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    bool managed = false;
    if (XGetWindowProperty(d, impl_->request_root_, impl_->net_active_window_, 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data) {
        active = *reinterpret_cast<Window*>(data);
        managed = true;
    }
    if (data) XFree(data);
    if (managed) return active;
    // No window manager: the input focus.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot) return 0;
    return focus;
}

uint32_t X11Desktop::window_process_id(WindowHandle window) {
    if (!window || !impl_->start()) return 0;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (x11::connection_lost()) return 0;
    Display* d = impl_->request_;
    // The focus may rest on a child of the program's top-level window: walk up.
    Window w = static_cast<Window>(window);
    for (int depth = 0; w && w != impl_->request_root_ && depth < 64; ++depth) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        uint32_t pid = 0;
        if (XGetWindowProperty(d, w, impl_->net_wm_pid_, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && items == 1 && data)
            pid = static_cast<uint32_t>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        if (pid) return pid;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        w = parent;
    }
    return 0;
}

bool X11Desktop::bring_to_front(WindowHandle window) {
    if (!window || !impl_->start()) return false;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (x11::connection_lost()) return false;
    Display* d = impl_->request_;
    const Window w = static_cast<Window>(window);
    const Window root = impl_->request_root_;
    // A window manager that says so on the root takes the request; without one we act alone.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managed = XGetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                            &items, &after, &data) == Success &&
                         type == XA_WINDOW && items == 1;
    if (data) XFree(data);
    if (managed) {
        XMapRaised(d, w);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = impl_->net_active_window_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1; // from an application
        e.xclient.data.l[1] = CurrentTime;
        e.xclient.data.l[2] = 0;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XMapRaised(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    XSync(d, False);
    return true;
}

bool X11Desktop::window_origin(WindowHandle window, int* x, int* y) {
    if (!window || !x || !y || !impl_->start()) return false;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (x11::connection_lost()) return false;
    Display* d = impl_->request_;
    const Window w = static_cast<Window>(window);
    // A window that is gone fails the first request (the error handler only logs it).
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    Window child = 0;
    int rx = 0, ry = 0;
    if (!XTranslateCoordinates(d, w, impl_->request_root_, 0, 0, &rx, &ry, &child)) return false;
    *x = rx;
    *y = ry;
    return true;
}

} // namespace plat
