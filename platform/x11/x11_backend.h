#pragma once
// The X desktop's state and the calls its files share; included by platform/x11 alone.
// Which thread may touch what is said at each part of Impl.

#include "x11_desktop.h"

#include "backend_thread.h"
#include "hook_list.h"
#include "x11_clipboard.h"
#include "x11_input.h"
#include "x11_order.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plat {

namespace x11 {

// One line on standard error with VORNIK_X11_DEBUG set; any thread.
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether the server has gone: every X call is skipped from then on.
bool connection_lost();

} // namespace x11

class X11Desktop::Impl {
public:
    ~Impl();

    // x11_backend.cpp: opens the connections and starts the backend thread, once.
    bool start();

    using Hook = linuxshared::HookList::Hook;
    linuxshared::HookList hooks_;
    linuxshared::BackendThread backend_;

    // The connection for other threads' calls (x11_input.cpp, x11_windows.cpp).
    std::mutex request_lock_;
    Display* request_ = nullptr;
    Window request_root_ = 0;
    Atom net_active_window_ = 0, net_wm_pid_ = 0;

    // x11_input.cpp: what the backend synthesises; any thread.
    x11::SentLog sent_;
    bool xtest_is_hardware_ = false; // set before the backend thread starts
    x11::HeldGate held_;
    bool fake_key(uint32_t keycode, bool press);
    bool fake_button(uint32_t button, bool press);
    uint32_t keycode_for_vk(uint32_t vk);

    // x11_grabs.cpp, called on the backend thread.
    void apply_interest(const std::vector<uint32_t>& codes);
    bool set_capture_all(bool on);

    x11::Clipboard clipboard_; // backend thread only

    // The key state as the hooks have seen it so far, in their order (raw events may run
    // ahead of it while a grabbed event waits). Backend thread only.
    bool hook_view_down_[256] = {};

private:
    using Transition = x11::Transition;

    // x11_backend.cpp: the loop and the events it reads.
    void run();
    void handle(XEvent& event);
    void on_raw(const XIRawEvent& e);
    void on_device(const XIDeviceEvent& e);
    bool injected(int sourceid, bool key, uint32_t detail, bool press);
    void dispatch(const Transition& t);

    std::once_flag start_once_;
    bool usable_ = false;
    Display* events_ = nullptr;
    Window root_ = 0;
    int xi_opcode_ = 0;

    // Transitions wait here until the hooks may see them, in order. Backend thread only.
    x11::OrderQueue order_{[this](const Transition& t) { return grab_still_on(t); },
                           [this](const Transition& t) { dispatch(t); }};

    // x11_grabs.cpp: the grabs. Everything below is the backend thread's alone.
    void refresh_devices();
    bool is_master(int deviceid) const;
    bool grabbed(bool key, uint32_t detail) const {
        return key ? grabbed_keys_.count(detail) != 0 : grabbed_buttons_.count(detail) != 0;
    }
    bool withheld(bool key, uint32_t detail) const { return withheld_.count({key, detail}) != 0; }
    bool grab_still_on(const Transition& t) const;
    void answer(const Transition& t, Verdict verdict);
    void grab_slaves(bool on);
    bool set_grab(bool key, int deviceid, uint32_t detail, bool on);
    void reinject(const Transition& t);
    bool take_echo(int sourceid, bool key, uint32_t detail, bool press);
    bool still_down(const Transition& t);
    void let_go(int deviceid);
    void settle_thaw();
    bool anything_held();
    // Sets the held gate of the keyboard or pointer from the grabs' state.
    void note_held(bool keyboard, bool answering = false);

    std::vector<int> master_keyboards_, master_pointers_;
    // The physical devices whose triggers are grabbed on the device itself (XTest devices
    // only when their input counts as hardware).
    std::vector<int> slave_keyboards_, slave_pointers_;
    std::set<int> xtest_devices_;
    std::set<uint32_t> grabbed_keys_, grabbed_buttons_;
    bool slaves_grabbed_ = false;
    // Triggers withheld from the master by a grab of their device, down until their release.
    std::set<std::pair<bool, uint32_t>> withheld_;
    // Passed triggers pressed again through XTest, and the presses and releases we sent for
    // them that have not come back yet (their raw events are no new input).
    std::set<std::pair<bool, uint32_t>> passed_;
    struct Echo {
        bool key;
        uint32_t detail;
        bool press;
    };
    std::deque<Echo> echoes_;
    // Buttons down on each device, as its raw events say.
    std::map<int, std::set<uint32_t>> buttons_down_;
    // What a device queued while frozen by our grab goes on to the device alone once we let
    // it go, not to its master: its raw events come without their master's copy (which
    // otherwise follows at once). Each device let go is followed by a marker (a property
    // change of marker_window_); what came from it before the marker without a copy is
    // sent on to the master through XTest.
    struct Unconfirmed {
        int sourceid;
        bool key;
        uint32_t detail;
        bool press;
    };
    std::deque<int> thawing_;
    std::deque<Unconfirmed> unconfirmed_;
    Window marker_window_ = 0;
    Atom marker_property_ = 0;
    bool capture_all_ = false;
    bool keyboard_grab_active_ = false, pointer_grab_active_ = false;
    uint32_t active_key_ = 0; // the key whose press started the keyboard grab
    bool key_is_down_[256] = {};
};

} // namespace plat
