#pragma once
// The X desktop's state and the calls its files share; included by platform/x11 alone.
// Which thread may touch what is said at each part of Impl.

#include "x11_desktop.h"

#include "backend_thread.h"
#include "hook_list.h"
#include "x11_clipboard.h"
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

    bool start();

    using Hook = linuxshared::HookList::Hook;
    linuxshared::HookList hooks_;
    linuxshared::BackendThread backend_;

    // The connection for other threads' calls.
    std::mutex request_lock_;
    Display* request_ = nullptr;
    Window request_root_ = 0;
    Atom net_active_window_ = 0, net_wm_pid_ = 0;

    // What this backend synthesised and has not yet seen come back.
    struct Sent {
        bool key;
        uint32_t detail;
        bool press;
        x11::Clock::time_point at;
    };
    std::mutex sent_lock_;
    std::deque<Sent> sent_;
    bool xtest_is_hardware_ = false;
    void note_sent(bool key, uint32_t detail, bool press);
    bool take_sent(bool key, uint32_t detail, bool press);

    // While a withheld trigger is held, our grab of it would catch what we synthesise on the
    // same device (and replaying that would hand the trigger's release to the window): a
    // macro or paste waits for the release, at most kHoldWait.
    std::mutex held_lock_;
    std::condition_variable held_changed_;
    bool keyboard_held_ = false, pointer_held_ = false;
    void wait_until_released(bool keyboard);
    // Recomputes keyboard_held_ or pointer_held_ from the backend thread's state.
    void note_held(bool keyboard, bool answering = false);

    bool fake_key(uint32_t keycode, bool press);
    bool fake_button(uint32_t button, bool press);
    uint32_t keycode_for_vk(uint32_t vk);

    void apply_interest(const std::vector<uint32_t>& codes);
    bool set_capture_all(bool on);
    bool anything_held();
    x11::Clipboard clipboard_; // backend thread only

private:
    void run();
    void handle(XEvent& event);
    void on_raw(const XIRawEvent& e);
    void on_device(const XIDeviceEvent& e);
    void refresh_devices();

    using Transition = x11::Transition;
    // Transitions wait here until the hooks may see them, in order.
    x11::OrderQueue order_{[this](const Transition& t) { return grab_still_on(t); },
                           [this](const Transition& t) { dispatch(t); }};
    void dispatch(const Transition& t);

    bool injected(int sourceid, bool key, uint32_t detail, bool press);
    void answer(const Transition& t, Verdict verdict);

    bool grabbed(bool key, uint32_t detail) const {
        return key ? grabbed_keys_.count(detail) != 0 : grabbed_buttons_.count(detail) != 0;
    }
    bool is_master(int deviceid) const;
    void grab_slaves(bool on);
    bool set_grab(bool key, int deviceid, uint32_t detail, bool on);
    void reinject(const Transition& t);
    bool take_echo(int sourceid, bool key, uint32_t detail, bool press);
    bool still_down(const Transition& t);
    bool grab_still_on(const Transition& t) const;
    bool withheld(bool key, uint32_t detail) const { return withheld_.count({key, detail}) != 0; }

    std::once_flag start_once_;
    bool usable_ = false;
    Display* events_ = nullptr;
    Window root_ = 0;
    int xi_opcode_ = 0;

    // Backend thread only.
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
    void let_go(int deviceid);
    void settle_thaw();
    bool capture_all_ = false;
    bool keyboard_grab_active_ = false, pointer_grab_active_ = false;
    uint32_t active_key_ = 0; // the key whose press started the keyboard grab
    bool key_is_down_[256] = {};

public:
    // The key state as the hooks have seen it so far, in their order (raw events may run
    // ahead of it while a grabbed event waits). Backend thread only.
    bool hook_view_down_[256] = {};

private:
};

} // namespace plat
