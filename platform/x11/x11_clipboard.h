#pragma once
// The X desktop's CLIPBOARD owner: a window of its own on the event connection that holds
// the text of the last paste and serves it to whoever asks until another program takes the
// selection. Backend thread only (it reads and writes the event connection).

#include <X11/Xlib.h>

#include <string>

namespace plat {
namespace x11 {

class Clipboard {
public:
    // Makes the owner's window and names the atoms, before the backend thread reads events.
    void open(Display* display, Window root);
    // Takes CLIPBOARD with utf8 as its text; false when the server has not given it to us.
    bool own(const std::string& utf8);
    // Answers a selection request or notes a selection lost; false for any other event.
    bool handle(const XEvent& event);

private:
    void on_selection_request(const XSelectionRequestEvent& request);

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8_string_ = 0, text_ = 0, timestamp_ = 0,
         text_plain_utf8_ = 0, text_plain_ = 0, stamp_property_ = 0;
    std::string text_utf8_;
    Time time_ = CurrentTime;
    bool owning_ = false;
};

} // namespace x11
} // namespace plat
