#include "x11_desktop.h"

#include "backend_thread.h"
#include "hook_list.h"

#include "utf.h"
#include "win_input.h"
#include "winvalues.h"
#include "x11_autostart.h"
#include "x11_codes.h"
#include "x11_spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

void debug_log(const char* format, ...) {
    static const bool enabled = [] {
        const char* v = std::getenv("VORNIK_X11_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (!enabled) return;
    std::va_list args;
    va_start(args, format);
    std::fputs("vornik: x11: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// X errors of our requests (a window gone while we read its properties, a grab refused)
// are expected and answered by the failing call's result; they must not end the process.
XErrorHandler g_previous_error_handler = nullptr;
std::atomic<Display*> g_connections[2] = {nullptr, nullptr};

int on_x_error(Display* display, XErrorEvent* error) {
    for (auto& c : g_connections)
        if (c.load() == display) {
            debug_log("X error %d of request %d", error->error_code, error->request_code);
            return 0;
        }
    return g_previous_error_handler ? g_previous_error_handler(display, error) : 0;
}

std::atomic<bool> g_connection_lost{false};
XIOErrorHandler g_previous_io_error_handler = nullptr;

// A lost server must not end the program (Xlib's default): the services just stop working.
int on_io_error(Display* display) {
    for (auto& c : g_connections)
        if (c.load() == display) {
            if (!g_connection_lost.exchange(true))
                std::fputs("vornik: X connection lost\n", stderr);
            return 0;
        }
    return g_previous_io_error_handler ? g_previous_io_error_handler(display) : 0;
}
// Xlib's exit after a lost connection: we go on without the server.
void on_connection_lost(Display*, void*) {}

bool xtest_is_hardware_setting() {
    const char* v = std::getenv("VORNIK_X11_XTEST_IS_HARDWARE");
    return v && std::strcmp(v, "1") == 0;
}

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

bool open_xi(Display* display, int& opcode) {
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    int major = 2, minor = 2;
    return XIQueryVersion(display, &major, &minor) == Success &&
           (major > 2 || (major == 2 && minor >= 2));
}

bool open_xtest(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

} // namespace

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
        Clock::time_point at;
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
    bool own_clipboard(const std::string& utf8);

private:
    void run();
    void handle(XEvent& event);
    void on_raw(const XIRawEvent& e);
    void on_device(const XIDeviceEvent& e);
    void on_selection_request(const XSelectionRequestEvent& request);
    void refresh_devices();

    // One input transition, in the order the server produced them. A raw event of a grabbed
    // key or button is a place holder until its device event comes, so the hooks see every
    // transition in order (a modifier released right after a grabbed press still counts as
    // held for it).
    struct Transition {
        enum State { ready, undecided, awaiting } state;
        bool device; // a device event of one of our grabs, frozen until answered
        bool slave;  // ... of a grab on a physical device rather than on the master
        bool key;
        bool press;
        uint32_t detail;
        int deviceid;
        int sourceid;
        Time time;
        int flags;
        Clock::time_point queued;
        bool ends_grab; // a release after which the server ends our grab by itself
    };
    std::deque<Transition> order_;
    void drain_order();
    void dispatch(const Transition& t);
    int order_timeout_ms() const;
    void expire_order();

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
    Window clipboard_window_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8_string_ = 0, text_ = 0, timestamp_ = 0,
         text_plain_utf8_ = 0, text_plain_ = 0, stamp_property_ = 0;
    std::string clipboard_text_;
    Time clipboard_time_ = CurrentTime;
    bool owning_clipboard_ = false;
};

X11Desktop::Impl::~Impl() {
    backend_.stop();
}

bool X11Desktop::Impl::start() {
    std::call_once(start_once_, [this] {
        XInitThreads();
        events_ = XOpenDisplay(nullptr);
        request_ = XOpenDisplay(nullptr);
        if (!events_ || !request_ || !open_xi(events_, xi_opcode_) || !open_xtest(request_)) {
            if (events_) XCloseDisplay(events_);
            if (request_) XCloseDisplay(request_);
            events_ = request_ = nullptr;
            debug_log("no display with XInput 2.2 and XTest");
            return;
        }
        g_connections[0].store(events_);
        g_connections[1].store(request_);
        XErrorHandler previous = XSetErrorHandler(on_x_error);
        if (previous != on_x_error) g_previous_error_handler = previous;
        XIOErrorHandler previous_io = XSetIOErrorHandler(on_io_error);
        if (previous_io != on_io_error) g_previous_io_error_handler = previous_io;
        XSetIOErrorExitHandler(events_, on_connection_lost, nullptr);
        XSetIOErrorExitHandler(request_, on_connection_lost, nullptr);

        xtest_is_hardware_ = xtest_is_hardware_setting();
        root_ = DefaultRootWindow(events_);
        request_root_ = DefaultRootWindow(request_);
        net_active_window_ = XInternAtom(request_, "_NET_ACTIVE_WINDOW", False);
        net_wm_pid_ = XInternAtom(request_, "_NET_WM_PID", False);

        // Raw events of every key and button, whoever has the focus or a grab, from the
        // physical devices: a device's raw events wait with it while it is frozen, and what
        // it queued meanwhile reaches its master's raw events no more.
        unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw_bits, XI_RawKeyPress);
        XISetMask(raw_bits, XI_RawKeyRelease);
        XISetMask(raw_bits, XI_RawButtonPress);
        XISetMask(raw_bits, XI_RawButtonRelease);
        XISetMask(raw_bits, XI_HierarchyChanged);
        XIEventMask masks[1] = {{XIAllDevices, sizeof raw_bits, raw_bits}};
        XISelectEvents(events_, root_, masks, 1);

        clipboard_window_ = XCreateSimpleWindow(events_, root_, -10, -10, 1, 1, 0, 0, 0);
        marker_window_ = XCreateSimpleWindow(events_, root_, -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(events_, marker_window_, PropertyChangeMask);
        marker_property_ = XInternAtom(events_, "_VORNIK_MARKER", False);
        XSelectInput(events_, clipboard_window_, PropertyChangeMask);
        clipboard_ = XInternAtom(events_, "CLIPBOARD", False);
        targets_ = XInternAtom(events_, "TARGETS", False);
        utf8_string_ = XInternAtom(events_, "UTF8_STRING", False);
        text_ = XInternAtom(events_, "TEXT", False);
        timestamp_ = XInternAtom(events_, "TIMESTAMP", False);
        text_plain_utf8_ = XInternAtom(events_, "text/plain;charset=utf-8", False);
        text_plain_ = XInternAtom(events_, "text/plain", False);
        stamp_property_ = XInternAtom(events_, "_VORNIK_STAMP", False);

        for (int keycode = 0; keycode < 256; ++keycode) key_is_down_[keycode] = false;
        char keys[32];
        XQueryKeymap(events_, keys);
        for (int keycode = 0; keycode < 256; ++keycode)
            key_is_down_[keycode] = (keys[keycode / 8] >> (keycode % 8)) & 1;
        std::copy(std::begin(key_is_down_), std::end(key_is_down_), std::begin(hook_view_down_));
        refresh_devices();
        XSync(events_, False);

        if (!backend_.open()) return;
        backend_.start([this] { run(); });
        usable_ = true;
    });
    return usable_ && !g_connection_lost.load();
}

void X11Desktop::Impl::run() {
    const int fd = ConnectionNumber(events_);
    while (!backend_.quitting() && !g_connection_lost.load()) {
        while (XPending(events_) > 0 && !g_connection_lost.load()) {
            XEvent event;
            XNextEvent(events_, &event);
            handle(event);
        }
        backend_.commands().run();
        expire_order();
        XFlush(events_);
        if (XPending(events_) > 0) continue;
        pollfd fds[2] = {{fd, POLLIN, 0}, {backend_.commands().wake_fd(), POLLIN, 0}};
        ::poll(fds, 2, order_timeout_ms());
        if (fds[1].revents & POLLIN) backend_.commands().drain();
    }
    // Never leave a device frozen or grabbed behind us.
    if (!g_connection_lost.load()) {
        for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
        for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        XFlush(events_);
    }
}

void X11Desktop::Impl::refresh_devices() {
    master_keyboards_.clear();
    master_pointers_.clear();
    slave_keyboards_.clear();
    slave_pointers_.clear();
    xtest_devices_.clear();
    const Atom xtest = XInternAtom(events_, "XTEST Device", True);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(events_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use == XIMasterKeyboard) master_keyboards_.push_back(d.deviceid);
        if (d.use == XIMasterPointer) master_pointers_.push_back(d.deviceid);
        if (xtest == None || (d.use != XISlaveKeyboard && d.use != XISlavePointer)) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XIGetProperty(events_, d.deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format,
                          &items, &after, &data) == Success &&
            type != None)
            xtest_devices_.insert(d.deviceid);
        if (data) XFree(data);
    }
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (xtest_devices_.count(d.deviceid) && !xtest_is_hardware_) continue;
        if (d.use == XISlaveKeyboard) slave_keyboards_.push_back(d.deviceid);
        if (d.use == XISlavePointer) slave_pointers_.push_back(d.deviceid);
    }
    if (devices) XIFreeDeviceInfo(devices);
}

bool X11Desktop::Impl::is_master(int deviceid) const {
    return std::count(master_keyboards_.begin(), master_keyboards_.end(), deviceid) ||
           std::count(master_pointers_.begin(), master_pointers_.end(), deviceid);
}

void X11Desktop::Impl::handle(XEvent& event) {
    if (event.type == SelectionRequest) {
        on_selection_request(event.xselectionrequest);
        return;
    }
    if (event.type == SelectionClear) {
        if (event.xselectionclear.selection == clipboard_) {
            owning_clipboard_ = false;
            clipboard_text_.clear();
        }
        return;
    }
    if (event.type == PropertyNotify && event.xproperty.window == marker_window_) {
        settle_thaw();
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xi_opcode_) return;
    if (!XGetEventData(events_, &event.xcookie)) return;
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease:
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
        on_raw(*static_cast<XIRawEvent*>(event.xcookie.data));
        break;
    case XI_KeyPress:
    case XI_KeyRelease:
    case XI_ButtonPress:
    case XI_ButtonRelease:
        on_device(*static_cast<XIDeviceEvent*>(event.xcookie.data));
        break;
    case XI_HierarchyChanged: {
        // A device plugged in gets the grabs of the triggers too.
        const bool slaves = slaves_grabbed_;
        if (slaves) grab_slaves(false);
        refresh_devices();
        if (slaves) grab_slaves(true);
        break;
    }
    default:
        break;
    }
    XFreeEventData(events_, &event.xcookie);
}

void X11Desktop::Impl::on_raw(const XIRawEvent& e) {
    const bool key = e.evtype == XI_RawKeyPress || e.evtype == XI_RawKeyRelease;
    const bool press = e.evtype == XI_RawKeyPress || e.evtype == XI_RawButtonPress;
    const uint32_t detail = static_cast<uint32_t>(e.detail);
    if (is_master(e.deviceid)) {
        // The same again, from its master: it went on there.
        for (auto it = unconfirmed_.begin(); it != unconfirmed_.end(); ++it)
            if (it->sourceid == e.sourceid && it->key == key && it->detail == detail &&
                it->press == press) {
                unconfirmed_.erase(it);
                break;
            }
        return;
    }
    if (std::count(thawing_.begin(), thawing_.end(), e.deviceid))
        unconfirmed_.push_back({e.sourceid, key, detail, press});
    if (key && detail < 256) key_is_down_[detail] = press;
    std::set<uint32_t>& buttons = buttons_down_[e.sourceid];
    if (!key) {
        if (press)
            buttons.insert(detail);
        else
            buttons.erase(detail);
    }
    if (take_echo(e.sourceid, key, detail, press)) return;
    const bool was_withheld = !press && withheld(key, detail);
    if (was_withheld) {
        withheld_.erase({key, detail});
        note_held(key);
    }
    if (!press && passed_.erase({key, detail})) {
        // The master saw our press after this release when it is still to come back, and
        // an XTest device other than this one keeps it down: let it go up there too.
        const bool pending = std::any_of(echoes_.begin(), echoes_.end(), [&](const Echo& x) {
            return x.key == key && x.detail == detail && x.press;
        });
        if (pending || !xtest_devices_.count(e.sourceid)) {
            echoes_.push_back({key, detail, false});
            if (key)
                XTestFakeKeyEvent(events_, detail, False, CurrentTime);
            else
                XTestFakeButtonEvent(events_, detail, False, CurrentTime);
        }
    }
    // While everything is grabbed, the grab's own events carry every transition.
    if (capture_all_) return;
    // A button pressed while another of its device is down reaches no passive grab (the
    // protocol activates one only for the first button down): no device event will come.
    bool expect = grabbed(key, detail) && !was_withheld;
    if (expect && !key && press)
        for (uint32_t other : buttons)
            if (other != detail && !withheld(false, other)) expect = false;
    Transition t{expect ? Transition::undecided : Transition::ready,
                 false,
                 false,
                 key,
                 press,
                 detail,
                 e.deviceid,
                 e.sourceid,
                 e.time,
                 e.flags,
                 Clock::now(),
                 false};
    order_.push_back(t);
    drain_order();
}

void X11Desktop::Impl::on_device(const XIDeviceEvent& e) {
    const bool key = e.evtype == XI_KeyPress || e.evtype == XI_KeyRelease;
    const bool press = e.evtype == XI_KeyPress || e.evtype == XI_ButtonPress;
    const uint32_t detail = static_cast<uint32_t>(e.detail);
    Transition t{Transition::ready,
                 true,
                 !is_master(e.deviceid),
                 key,
                 press,
                 detail,
                 e.deviceid,
                 e.sourceid,
                 e.time,
                 e.flags,
                 Clock::now(),
                 false};
    if (!press && !t.slave) {
        // A key grab ends with the release of its key, a button grab with the last button.
        int held = 0;
        for (int i = 0; i < e.buttons.mask_len; ++i) held += __builtin_popcount(e.buttons.mask[i]);
        t.ends_grab = key ? detail == active_key_ : held <= 1;
    }
    if (capture_all_) {
        dispatch(t);
        // A grab of the device itself that came before the capture: let it go.
        if (t.slave) let_go(t.deviceid);
        return;
    }
    if (!grabbed(key, detail)) {
        // Input that our grab of a held trigger caught on its way elsewhere (other keys, a
        // macro typing): its raw event has been handled; it goes on to its window.
        answer(t, Verdict::pass);
        return;
    }
    for (Transition& waiting : order_) {
        if (waiting.state == Transition::ready || waiting.key != key || waiting.detail != detail ||
            waiting.press != press)
            continue;
        waiting = t;
        drain_order();
        return;
    }
    // An auto-repeated press has no raw event of its own.
    dispatch(t);
}

void X11Desktop::Impl::drain_order() {
    while (!order_.empty()) {
        Transition& front = order_.front();
        if (front.state == Transition::undecided) {
            // A grabbed press always comes back as a device event; a release only while our
            // grab of its press is still on (the press was withheld).
            const bool grab_on = (front.key ? keyboard_grab_active_ : pointer_grab_active_) &&
                                 !withheld(front.key, front.detail);
            front.state = front.press || grab_on ? Transition::awaiting : Transition::ready;
            front.queued = Clock::now();
        }
        if (front.state == Transition::awaiting) return;
        const Transition t = front;
        order_.pop_front();
        dispatch(t);
    }
}

// A device event that never comes (another client held a grab) must not stall the rest.
constexpr int kAwaitMs = 200;

int X11Desktop::Impl::order_timeout_ms() const {
    if (order_.empty() || order_.front().state != Transition::awaiting) return -1;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - order_.front().queued)
            .count();
    return static_cast<int>(std::max<long long>(1, kAwaitMs - waited));
}

void X11Desktop::Impl::expire_order() {
    while (!order_.empty() && order_.front().state == Transition::awaiting &&
           Clock::now() - order_.front().queued >= std::chrono::milliseconds(kAwaitMs)) {
        order_.front().state = Transition::ready; // seen as the raw transition it was
        drain_order();
    }
}

bool X11Desktop::Impl::injected(int sourceid, bool key, uint32_t detail, bool press) {
    if (!xtest_devices_.count(sourceid)) return false;
    // Our own input is ours whatever the setting; this call also forgets it once seen.
    const bool ours = take_sent(key, detail, press);
    return ours || !xtest_is_hardware_;
}

void X11Desktop::Impl::dispatch(const Transition& t) {
    const bool is_injected = injected(t.sourceid, t.key, t.detail, t.press);
    debug_log("%s %s %u %s%s", t.device ? "device" : "raw", t.key ? "key" : "button", t.detail,
              t.press ? "press" : "release", is_injected ? " injected" : "");
    // A hook may end the capture (F12): this event still belongs to it.
    const bool captured = capture_all_;
    // Until answered, the trigger counts as held: a job its hook queues must not type
    // before we know.
    if (t.device && t.press && !captured) note_held(t.key, true);
    Verdict verdict = Verdict::pass;
    if (t.key && t.detail < 256) hook_view_down_[t.detail] = t.press;
    if (t.key) {
        const x11codes::ScanCode sc = x11codes::scan_of_keycode(t.detail);
        const uint32_t vk = x11codes::vk_of_keycode(t.detail);
        auto down = [&](uint32_t keycode) { return keycode < 256 && key_is_down_[keycode]; };
        const uint32_t lalt = x11codes::keycode_of_vk(win::VK_LMENU);
        const uint32_t ralt = x11codes::keycode_of_vk(win::VK_RMENU);
        const bool is_alt = t.detail == lalt || t.detail == ralt;
        // As on Windows: with Alt held (an Alt key's own transitions included) and Ctrl not,
        // a key is a system key.
        const bool alt = is_alt || down(lalt) || down(ralt);
        const bool ctrl = down(x11codes::keycode_of_vk(win::VK_LCONTROL)) ||
                          down(x11codes::keycode_of_vk(win::VK_RCONTROL));
        const bool sys = alt && !ctrl;
        KeyEvent e{};
        e.message = t.press ? (sys ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN)
                            : (sys ? win::WM_SYSKEYUP : win::WM_KEYUP);
        e.vk = vk;
        e.scan = sc.scan;
        e.flags = (sc.extended ? win::LLKHF_EXTENDED : 0) |
                  (is_injected ? win::LLKHF_INJECTED : 0) | (t.press ? 0 : win::LLKHF_UP) |
                  (alt ? win::LLKHF_ALTDOWN : 0);
        e.time = static_cast<uint32_t>(t.time);
        verdict = hooks_.call(true, [&](const Hook& h) { return h.key(h.context, e); });
    } else {
        const x11codes::MouseMessage m = x11codes::mouse_message_of_button(t.detail, t.press);
        if (m.message != 0) {
            MouseEvent e{m.message, m.mouse_data, is_injected ? win::LLMHF_INJECTED : 0u,
                         static_cast<uint32_t>(t.time)};
            verdict = hooks_.call(false, [&](const Hook& h) { return h.mouse(h.context, e); });
        } else {
            // A wheel notch's release: it follows its press.
            const bool grab_on = pointer_grab_active_;
            verdict = grab_on ? Verdict::withhold : Verdict::pass;
        }
    }
    if (!t.device || captured) return;
    if (t.press || !t.ends_grab) {
        answer(t, verdict);
        return;
    }
    // The release that ends the grab is delivered to us and the device runs on: nothing to
    // answer (an answer now would reach the next grab). One that must pass is sent again.
    (t.key ? keyboard_grab_active_ : pointer_grab_active_) = false;
    if (t.key) active_key_ = 0;
    note_held(t.key);
    if (verdict == Verdict::pass) {
        if (t.key)
            fake_key(t.detail, false);
        else
            fake_button(t.detail, false);
    }
}

// Answers a frozen device event of a passive grab: consumed (the grab stays on, frozen
// again at the next event, so its release, its auto-repeat and anything else typed while it
// is held come to us too) or replayed to its window as if there were no grab.
//
// A press caught by the grab of its device never reached the master, so the master drops
// its release (a release of a button or key it does not hold) wherever it would go: the
// device is let go at once and runs on through the master, its motion and other buttons
// reaching their windows untouched; its release and auto-repeat come to us as raw events
// and new grabbed presses. Replaying such a press would deliver it to the device alone, so
// one that passes is pressed again through XTest.
void X11Desktop::Impl::answer(const Transition& t, Verdict verdict) {
    if (t.slave) {
        debug_log("answer device %d %s %u %s: %s", t.deviceid, t.key ? "key" : "button", t.detail,
                  t.press ? "press" : "release", verdict == Verdict::pass ? "pass" : "withhold");
        // A passed key our XTest device holds repeats there by itself: the device's own
        // repeats are not sent again.
        const bool repeat = (t.flags & XIKeyRepeat) && !xtest_devices_.count(t.sourceid);
        const bool send = t.press && verdict == Verdict::pass && !repeat;
        // Sent before the device runs on, so it comes before what the device queued (a
        // modifier let go at once); our XTest device itself is frozen: it runs on first.
        const bool before = !xtest_devices_.count(t.deviceid);
        if (send && before) reinject(t);
        let_go(t.deviceid);
        if (send && !before) reinject(t);
        if (t.press && verdict != Verdict::pass && still_down(t))
            withheld_.insert({t.key, t.detail});
        XFlush(events_);
        note_held(t.key);
        return;
    }
    bool& grab_on = t.key ? keyboard_grab_active_ : pointer_grab_active_;
    int mode;
    if (verdict == Verdict::pass) {
        mode = XIReplayDevice;
        grab_on = false;
        if (t.key) active_key_ = 0;
    } else if (t.press) {
        mode = XISyncDevice;
        if (t.key && !grab_on) active_key_ = t.detail;
        grab_on = true;
    } else {
        mode = XIAsyncDevice;
        grab_on = false;
        if (t.key) active_key_ = 0;
    }
    debug_log("answer %s %u %s: %s", t.key ? "key" : "button", t.detail,
              t.press ? "press" : "release",
              mode == XIReplayDevice ? "replay"
              : mode == XISyncDevice ? "sync"
                                     : "async");
    // The event's own time: an answer that comes late never applies to a newer grab.
    XIAllowEvents(events_, t.deviceid, mode, t.time);
    XFlush(events_);
    note_held(t.key);
}

// Ungrabbing thaws the device too. The grab is still this press's: the device stays frozen
// until we answer.
void X11Desktop::Impl::let_go(int deviceid) {
    XIUngrabDevice(events_, deviceid, CurrentTime);
    thawing_.push_back(deviceid);
    XChangeProperty(events_, marker_window_, marker_property_, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
}

// Our triggers are not sent on: their presses are answered by the grab of their device
// again, and their releases never reached the master (withheld) or are ours (passed).
void X11Desktop::Impl::settle_thaw() {
    if (thawing_.empty()) return;
    const int deviceid = thawing_.front();
    thawing_.pop_front();
    debug_log("device %d let go", deviceid);
    for (auto it = unconfirmed_.begin(); it != unconfirmed_.end();) {
        if (it->sourceid != deviceid) {
            ++it;
            continue;
        }
        if (!grabbed(it->key, it->detail)) {
            debug_log("sent on: %s %u %s", it->key ? "key" : "button", it->detail,
                      it->press ? "press" : "release");
            echoes_.push_back({it->key, it->detail, it->press});
            if (it->key)
                XTestFakeKeyEvent(events_, it->detail, it->press, CurrentTime);
            else
                XTestFakeButtonEvent(events_, it->detail, it->press, CurrentTime);
        }
        it = unconfirmed_.erase(it);
    }
}

void X11Desktop::Impl::note_held(bool keyboard, bool answering) {
    bool held = answering || (keyboard ? keyboard_grab_active_ : pointer_grab_active_);
    for (const auto& w : withheld_) held = held || w.first == keyboard;
    {
        std::lock_guard<std::mutex> g(held_lock_);
        (keyboard ? keyboard_held_ : pointer_held_) = held;
    }
    held_changed_.notify_all();
}

// The press that passes goes to the master through our XTest device, with our grabs of
// it lifted meanwhile (XTest input is handled before the next request); its release is the
// device's own, or ours when the device's came first.
void X11Desktop::Impl::reinject(const Transition& t) {
    const std::vector<int>& masters = t.key ? master_keyboards_ : master_pointers_;
    const std::vector<int>& slaves = t.key ? slave_keyboards_ : slave_pointers_;
    std::vector<int> lifted;
    for (int id : masters)
        if (grabbed(t.key, t.detail)) lifted.push_back(id);
    if (slaves_grabbed_)
        for (int id : slaves)
            if (xtest_devices_.count(id)) lifted.push_back(id);
    for (int id : lifted) set_grab(t.key, id, t.detail, false);
    echoes_.push_back({t.key, t.detail, true});
    if (t.key)
        XTestFakeKeyEvent(events_, t.detail, True, CurrentTime);
    else
        XTestFakeButtonEvent(events_, t.detail, True, CurrentTime);
    // Released already (a wheel notch always is): the device's release came before our
    // press, the master dropped it, ours goes with the press.
    const bool released = !still_down(t);
    if (released) {
        echoes_.push_back({false, t.detail, false});
        XTestFakeButtonEvent(events_, t.detail, False, CurrentTime);
    }
    for (int id : lifted) set_grab(t.key, id, t.detail, true);
    if (!released) passed_.insert({t.key, t.detail});
}

bool X11Desktop::Impl::still_down(const Transition& t) {
    if (t.key) return t.detail < 256 && key_is_down_[t.detail];
    const auto it = buttons_down_.find(t.sourceid);
    return it != buttons_down_.end() && it->second.count(t.detail) != 0;
}

bool X11Desktop::Impl::take_echo(int sourceid, bool key, uint32_t detail, bool press) {
    if (!xtest_devices_.count(sourceid)) return false;
    for (auto it = echoes_.begin(); it != echoes_.end(); ++it)
        if (it->key == key && it->detail == detail && it->press == press) {
            debug_log("ours: %s %u %s", key ? "key" : "button", detail,
                      press ? "press" : "release");
            echoes_.erase(it);
            return true;
        }
    return false;
}

constexpr auto kHoldWait = std::chrono::milliseconds(500);

void X11Desktop::Impl::wait_until_released(bool keyboard) {
    if (backend_.on_thread()) return;
    std::unique_lock<std::mutex> g(held_lock_);
    held_changed_.wait_for(g, kHoldWait,
                           [&] { return !(keyboard ? keyboard_held_ : pointer_held_); });
}

// What we synthesised is recognised by its key or button and direction; an entry that never
// came back (its window refused it) is forgotten after a while.
constexpr auto kSentLifetime = std::chrono::seconds(2);

void X11Desktop::Impl::note_sent(bool key, uint32_t detail, bool press) {
    if (!xtest_is_hardware_) return; // all XTest input counts as injected anyway
    std::lock_guard<std::mutex> g(sent_lock_);
    const auto now = Clock::now();
    while (!sent_.empty() && now - sent_.front().at > kSentLifetime) sent_.pop_front();
    sent_.push_back({key, detail, press, now});
}

bool X11Desktop::Impl::take_sent(bool key, uint32_t detail, bool press) {
    std::lock_guard<std::mutex> g(sent_lock_);
    for (auto it = sent_.begin(); it != sent_.end(); ++it) {
        if (it->key == key && it->detail == detail && it->press == press) {
            sent_.erase(it);
            return true;
        }
    }
    return false;
}

bool X11Desktop::Impl::fake_key(uint32_t keycode, bool press) {
    if (keycode < 8 || keycode > 255) return false;
    wait_until_released(true);
    note_sent(true, keycode, press);
    std::lock_guard<std::mutex> g(request_lock_);
    if (g_connection_lost.load()) return false;
    const bool ok = XTestFakeKeyEvent(request_, keycode, press ? True : False, CurrentTime);
    XFlush(request_);
    return ok;
}

bool X11Desktop::Impl::fake_button(uint32_t button, bool press) {
    wait_until_released(false);
    note_sent(false, button, press);
    std::lock_guard<std::mutex> g(request_lock_);
    if (g_connection_lost.load()) return false;
    const bool ok = XTestFakeButtonEvent(request_, button, press ? True : False, CurrentTime);
    XFlush(request_);
    return ok;
}

uint32_t X11Desktop::Impl::keycode_for_vk(uint32_t vk) {
    // Letters and digits by their symbol under the current key map, so Ctrl+V is the V of
    // the user's layout; everything else by its position.
    const bool letter = vk >= 'A' && vk <= 'Z';
    const bool digit = vk >= '0' && vk <= '9';
    if (letter || digit) {
        const KeySym sym = letter ? XK_a + (vk - 'A') : XK_0 + (vk - '0');
        std::lock_guard<std::mutex> g(request_lock_);
        if (!g_connection_lost.load())
            if (const KeyCode k = XKeysymToKeycode(request_, sym)) return k;
    }
    return x11codes::keycode_of_vk(vk);
}

// One passive grab of a trigger on one device, for any modifiers, synchronous: its press
// waits for our answer. True when set (or lifted).
bool X11Desktop::Impl::set_grab(bool key, int deviceid, uint32_t detail, bool on) {
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    if (!on) {
        if (key)
            XIUngrabKeycode(events_, deviceid, detail, root_, 1, &any);
        else
            XIUngrabButton(events_, deviceid, detail, root_, 1, &any);
        return true;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, key ? XI_KeyPress : XI_ButtonPress);
    XISetMask(bits, key ? XI_KeyRelease : XI_ButtonRelease);
    XIEventMask mask{deviceid, sizeof bits, bits};
    const int failed = key ? XIGrabKeycode(events_, deviceid, detail, root_, XIGrabModeSync,
                                           XIGrabModeAsync, False, &mask, 1, &any)
                           : XIGrabButton(events_, deviceid, detail, root_, None, XIGrabModeSync,
                                          XIGrabModeAsync, False, &mask, 1, &any);
    if (failed)
        debug_log("device %d: %s %u is grabbed by another program", deviceid,
                  key ? "key code" : "button", detail);
    return failed == 0;
}

// The grabs of the triggers on the physical devices. Off while everything is captured: the
// capture's grab of the master must see the presses.
void X11Desktop::Impl::grab_slaves(bool on) {
    if (on == slaves_grabbed_) return;
    for (uint32_t k : grabbed_keys_)
        for (int id : slave_keyboards_) set_grab(true, id, k, on);
    for (uint32_t b : grabbed_buttons_)
        for (int id : slave_pointers_) set_grab(false, id, b, on);
    slaves_grabbed_ = on;
}

// Each trigger is grabbed twice. On its device: the grab comes first, so the master never
// sees the press and cannot hand its release to a window, whatever else is held (a key of
// another keyboard, a button of another mouse, a modifier). On the master: for what the
// devices' grabs leave (input of XTest devices, a second trigger pressed while the first is
// withheld, which the device's grab no longer takes as another of its buttons is down).
void X11Desktop::Impl::apply_interest(const std::vector<uint32_t>& codes) {
    std::set<uint32_t> keys, buttons;
    for (uint32_t code : codes) {
        const x11codes::Trigger t = x11codes::trigger_of_code(code);
        if (t.detail) (t.mouse ? buttons : keys).insert(t.detail);
    }
    const bool slaves = !capture_all_;
    grab_slaves(false);
    for (uint32_t k : grabbed_keys_)
        if (!keys.count(k))
            for (int id : master_keyboards_) set_grab(true, id, k, false);
    for (uint32_t b : grabbed_buttons_)
        if (!buttons.count(b))
            for (int id : master_pointers_) set_grab(false, id, b, false);

    // A trigger another program has grabbed on the master is left to it.
    auto claim = [&](bool key, const std::set<uint32_t>& details, std::set<uint32_t>& claimed) {
        const std::vector<int>& masters = key ? master_keyboards_ : master_pointers_;
        for (uint32_t d : details) {
            bool all = true;
            for (int id : masters) all = set_grab(key, id, d, true) && all;
            if (all) {
                claimed.insert(d);
            } else {
                debug_log("%s %u is grabbed by another program; skipped",
                          key ? "key code" : "button", d);
                for (int id : masters) set_grab(key, id, d, false);
            }
        }
    };
    std::set<uint32_t> now_keys, now_buttons;
    claim(true, keys, now_keys);
    claim(false, buttons, now_buttons);
    grabbed_keys_ = now_keys;
    grabbed_buttons_ = now_buttons;
    if (slaves) grab_slaves(true);
    XSync(events_, False);
}

bool X11Desktop::Impl::anything_held() {
    char keys[32] = {};
    XQueryKeymap(events_, keys);
    for (char k : keys)
        if (k) return true;
    for (int id : master_pointers_) {
        Window root = 0, child = 0;
        double x, y, wx, wy;
        XIButtonState buttons{};
        XIModifierState mods{};
        XIGroupState group{};
        if (!XIQueryPointer(events_, id, root_, &root, &child, &x, &y, &wx, &wy, &buttons, &mods,
                            &group))
            continue;
        bool held = false;
        for (int i = 0; i < buttons.mask_len; ++i) held = held || buttons.mask[i];
        XFree(buttons.mask);
        if (held) return true;
    }
    return false;
}

bool X11Desktop::Impl::set_capture_all(bool on) {
    if (on == capture_all_) return true;
    if (!on) {
        for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
        for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        capture_all_ = false;
        grab_slaves(true);
        XSync(events_, False);
        return true;
    }
    grab_slaves(false);
    unsigned char key_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(key_bits, XI_KeyPress);
    XISetMask(key_bits, XI_KeyRelease);
    unsigned char button_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(button_bits, XI_ButtonPress);
    XISetMask(button_bits, XI_ButtonRelease);
    // A key or button held now was pressed for another window: grabbed, its release would
    // never reach it (the click on "Start record" itself). Let it go up first, a while.
    for (int wait = 0; wait < 100 && anything_held(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Another program's grab (a menu that is open) may hold on for a moment.
    bool ok = false;
    for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok = true;
        for (int id : master_keyboards_) {
            XIEventMask mask{id, sizeof key_bits, key_bits};
            ok = ok && XIGrabDevice(events_, id, root_, CurrentTime, None, XIGrabModeAsync,
                                    XIGrabModeAsync, False, &mask) == GrabSuccess;
        }
        for (int id : master_pointers_) {
            XIEventMask mask{id, sizeof button_bits, button_bits};
            ok = ok && XIGrabDevice(events_, id, root_, CurrentTime, None, XIGrabModeAsync,
                                    XIGrabModeAsync, False, &mask) == GrabSuccess;
        }
        if (!ok) {
            for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
            for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        }
    }
    XSync(events_, False);
    if (!ok) debug_log("keyboard and pointer are grabbed by another program");
    capture_all_ = ok;
    if (!ok) grab_slaves(true);
    // Raw transitions still waiting belong to the time before the grab.
    for (Transition& t : order_) t.state = Transition::ready;
    drain_order();
    return ok;
}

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

// ---------------------------------------------------------------------------------------

X11Desktop& X11Desktop::instance() {
    static X11Desktop desktop;
    return desktop;
}

bool X11Desktop::display_usable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int opcode = 0;
    const bool ok = open_xi(display, opcode) && open_xtest(display);
    XCloseDisplay(display);
    return ok;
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

bool X11Desktop::send_key(const KeyInput& input) {
    if (!impl_->start()) return false;
    if (input.flags & win::KEYEVENTF_UNICODE) return false; // no key carries a character
    const bool press = !(input.flags & win::KEYEVENTF_KEYUP);
    const uint32_t keycode =
        (input.flags & win::KEYEVENTF_SCANCODE)
            ? x11codes::keycode_of_scan(input.scan & 0xFF, input.flags & win::KEYEVENTF_EXTENDEDKEY)
            : impl_->keycode_for_vk(input.vk);
    return keycode != 0 && impl_->fake_key(keycode, press);
}

bool X11Desktop::send_mouse(const MouseInput& input) {
    if (!impl_->start()) return false;
    // A wheel notch is a press and release of the wheel button.
    return linuxshared::send_mouse_parts(
        input, [&](uint32_t button, bool press) { return impl_->fake_button(button, press); },
        [&](bool horizontal, bool positive) {
            const uint32_t button = horizontal ? (positive ? 7 : 6) : (positive ? 4 : 5);
            return impl_->fake_button(button, true) && impl_->fake_button(button, false);
        });
}

bool X11Desktop::key_down(uint32_t vk) {
    if (!impl_->start()) return false;
    char keys[32] = {};
    {
        std::lock_guard<std::mutex> g(impl_->request_lock_);
        if (g_connection_lost.load()) return false;
        XQueryKeymap(impl_->request_, keys);
    }
    return linuxshared::either_side_down(vk, [&](uint32_t v) {
        const uint32_t k = x11codes::keycode_of_vk(v);
        return k && k < 256 && ((keys[k / 8] >> (k % 8)) & 1);
    });
}

bool X11Desktop::async_key_down(uint32_t vk) {
    if (!impl_->backend_.on_thread()) return key_down(vk);
    // Inside a hook: the state that goes with the event being handled.
    return linuxshared::either_side_down(vk, [&](uint32_t v) {
        const uint32_t k = x11codes::keycode_of_vk(v);
        return k && k < 256 && impl_->hook_view_down_[k];
    });
}

WindowHandle X11Desktop::foreground_window() {
    if (!impl_->start()) return 0;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (g_connection_lost.load()) return 0;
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
    if (g_connection_lost.load()) return 0;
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

bool X11Desktop::set_clipboard_text(const std::u16string& text) {
    if (!impl_->start()) return false;
    const std::string utf8 = utf::to_utf8(text);
    auto owned = std::make_shared<bool>(false);
    Impl* impl = impl_.get();
    const bool ran =
        impl_->backend_.post([impl, utf8, owned] { *owned = impl->own_clipboard(utf8); }, 2000);
    return ran && *owned;
}

bool X11Desktop::bring_to_front(WindowHandle window) {
    if (!window || !impl_->start()) return false;
    std::lock_guard<std::mutex> g(impl_->request_lock_);
    if (g_connection_lost.load()) return false;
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
    if (g_connection_lost.load()) return false;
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
