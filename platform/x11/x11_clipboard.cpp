// The X desktop's CLIPBOARD owner: a window of its own on the event connection that holds
// the text of the last paste and serves it to whoever asks until another program takes the
// selection. Backend thread only.
#include "x11_backend.h"

#include "utf.h"

#include <X11/Xatom.h>

namespace plat {

bool X11Desktop::Impl::own_clipboard(const std::string& utf8) {
    // The time of ownership: the server's time of a property change of our own.
    XChangeProperty(events_, clipboard_window_, stamp_property_, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent stamp;
    XWindowEvent(events_, clipboard_window_, PropertyChangeMask, &stamp);
    clipboard_time_ = stamp.xproperty.time;
    clipboard_text_ = utf8;
    XSetSelectionOwner(events_, clipboard_, clipboard_window_, clipboard_time_);
    owning_clipboard_ = XGetSelectionOwner(events_, clipboard_) == clipboard_window_;
    if (!owning_clipboard_) clipboard_text_.clear();
    return owning_clipboard_;
}

void X11Desktop::Impl::on_selection_request(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    reply.property = None;

    const bool ours = request.selection == clipboard_ && owning_clipboard_ &&
                      request.owner == clipboard_window_ &&
                      (request.time == CurrentTime || request.time >= clipboard_time_);
    if (ours) {
        if (request.target == targets_) {
            const Atom list[] = {targets_,  timestamp_, utf8_string_, text_plain_utf8_,
                                 XA_STRING, text_,      text_plain_};
            XChangeProperty(events_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list),
                            sizeof list / sizeof list[0]);
            reply.property = property;
        } else if (request.target == timestamp_) {
            const long stamp = static_cast<long>(clipboard_time_);
            XChangeProperty(events_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&stamp), 1);
            reply.property = property;
        } else if (request.target == utf8_string_ || request.target == text_plain_utf8_) {
            XChangeProperty(events_, request.requestor, property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboard_text_.data()),
                            static_cast<int>(clipboard_text_.size()));
            reply.property = property;
        } else if (request.target == XA_STRING || request.target == text_ ||
                   request.target == text_plain_) {
            // Latin-1; what it cannot hold becomes '?'.
            std::string latin1;
            for (char16_t c : utf::to_utf16(clipboard_text_))
                latin1 += c < 0x100 ? static_cast<char>(c) : '?';
            XChangeProperty(events_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(latin1.data()),
                            static_cast<int>(latin1.size()));
            reply.property = property;
        }
    }
    XSendEvent(events_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(events_);
}

} // namespace plat
