// Threads: see x11_clipboard.h.
#include "x11_clipboard.h"

#include "utf.h"

#include <X11/Xatom.h>

namespace plat {
namespace x11 {

// Has to run before the other methods, which use the window and atoms made here. The window is
// never mapped: it only owns the selection and receives property changes, and without
// PropertyChangeMask the wait in own() would never end.
void Clipboard::open(Display* display, Window root) {
    display_ = display;
    window_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
    text_ = XInternAtom(display_, "TEXT", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
    text_plain_utf8_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
    text_plain_ = XInternAtom(display_, "text/plain", False);
    stamp_property_ = XInternAtom(display_, "_VORNIK_STAMP", False);
}

// True means the event is used up and the caller should look no further. Property changes are left
// to the caller, so false comes back for them.
bool Clipboard::handle(const XEvent& event) {
    if (event.type == SelectionRequest) {
        on_selection_request(event.xselectionrequest);
        return true;
    }
    if (event.type == SelectionClear) {
        // Another client took the clipboard over, so the text is dropped. The loss of a different
        // selection is swallowed without touching our state.
        if (event.xselectionclear.selection == clipboard_) {
            owning_ = false;
            text_utf8_.clear();
        }
        return true;
    }
    return false;
}

bool Clipboard::own(const std::string& utf8) {
    // The time of ownership: the server's time of a property change of our own.
    XChangeProperty(display_, window_, stamp_property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent stamp;
    // Appending zero bytes leaves the property as it was but still makes the server report a
    // change, with its time. This blocks until that report arrives; other events stay queued for
    // the loop.
    XWindowEvent(display_, window_, PropertyChangeMask, &stamp);
    time_ = stamp.xproperty.time;
    text_utf8_ = utf8;
    XSetSelectionOwner(display_, clipboard_, window_, time_);
    // XSetSelectionOwner returns no verdict, and the server ignores a time older than the last
    // ownership change, so the owner is asked for.
    owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
    if (!owning_) text_utf8_.clear();
    return owning_;
}

void Clipboard::on_selection_request(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    // None tells the requestor it was refused; it stays so unless a branch below stores the data.
    reply.property = None;

    // A request dated before our ownership is refused: with time_ 5000, one stamped 4990 fails,
    // while 5000 or CurrentTime passes.
    const bool ours = request.selection == clipboard_ && owning_ && request.owner == window_ &&
                      (request.time == CurrentTime || request.time >= time_);
    if (ours) {
        if (request.target == targets_) {
            const Atom list[] = {targets_,  timestamp_, utf8_string_, text_plain_utf8_,
                                 XA_STRING, text_,      text_plain_};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list),
                            sizeof list / sizeof list[0]);
            reply.property = property;
        } else if (request.target == timestamp_) {
            // Xlib reads format 32 data as an array of long, even where long has 64 bits.
            const long stamp = static_cast<long>(time_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&stamp), 1);
            reply.property = property;
        } else if (request.target == utf8_string_ || request.target == text_plain_utf8_) {
            XChangeProperty(display_, request.requestor, property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_utf8_.data()),
                            static_cast<int>(text_utf8_.size()));
            reply.property = property;
        } else if (request.target == XA_STRING || request.target == text_ ||
                   request.target == text_plain_) {
            // Latin-1; what it cannot hold becomes '?'.
            std::string latin1;
            // U+00E9 becomes the byte E9 and U+20AC a '?'; a character outside the BMP is two
            // UTF-16 units and gives two.
            for (char16_t c : utf::to_utf16(text_utf8_))
                latin1 += c < 0x100 ? static_cast<char>(c) : '?';
            XChangeProperty(display_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(latin1.data()),
                            static_cast<int>(latin1.size()));
            reply.property = property;
        }
    }
    // Sent for refusals too, since the requestor waits for an answer. With an empty mask the event
    // goes to the client that created the window.
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

} // namespace x11
} // namespace plat
