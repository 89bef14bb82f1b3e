// The backend thread of the X desktop: it opens both connections, runs the loop that reads
// the event connection and the posted commands, and hands every input transition to the
// hooks (dispatch), in the order the server produced them.
#include "x11_backend.h"

#include "win_input.h"
#include "winvalues.h"
#include "x11_codes.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace plat {

namespace {

// X errors of our requests (a window gone while we read its properties, a grab refused)
// are expected and answered by the failing call's result; they must not end the process.
XErrorHandler g_previous_error_handler = nullptr;
std::atomic<Display*> g_connections[2] = {nullptr, nullptr};

int on_x_error(Display* display, XErrorEvent* error) {
    for (auto& c : g_connections)
        if (c.load() == display) {
            x11::debug_log("X error %d of request %d", error->error_code, error->request_code);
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

// The transition a raw or device event makes; what it is to the queue is the caller's.
template <typename Event>
x11::Transition transition_of(const Event& e, x11::Transition::State state, bool device, bool slave,
                              bool key, bool press) {
    return {state,
            device,
            slave,
            key,
            press,
            static_cast<uint32_t>(e.detail),
            e.deviceid,
            e.sourceid,
            e.time,
            e.flags,
            x11::Clock::now(),
            false};
}

} // namespace

namespace x11 {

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

bool connection_lost() {
    return g_connection_lost.load();
}

} // namespace x11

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
            x11::debug_log("no display with XInput 2.2 and XTest");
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

        clipboard_.open(events_, root_);
        marker_window_ = XCreateSimpleWindow(events_, root_, -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(events_, marker_window_, PropertyChangeMask);
        marker_property_ = XInternAtom(events_, "_VORNIK_MARKER", False);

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
    return usable_ && !x11::connection_lost();
}

void X11Desktop::Impl::run() {
    const int fd = ConnectionNumber(events_);
    while (!backend_.quitting() && !x11::connection_lost()) {
        while (XPending(events_) > 0 && !x11::connection_lost()) {
            XEvent event;
            XNextEvent(events_, &event);
            handle(event);
        }
        backend_.commands().run();
        order_.expire();
        XFlush(events_);
        if (XPending(events_) > 0) continue;
        pollfd fds[2] = {{fd, POLLIN, 0}, {backend_.commands().wake_fd(), POLLIN, 0}};
        ::poll(fds, 2, order_.timeout_ms());
        if (fds[1].revents & POLLIN) backend_.commands().drain();
    }
    // Never leave a device frozen or grabbed behind us.
    if (!x11::connection_lost()) {
        for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
        for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        XFlush(events_);
    }
}

void X11Desktop::Impl::handle(XEvent& event) {
    if (clipboard_.handle(event)) return;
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
    order_.push(transition_of(e, expect ? Transition::undecided : Transition::ready, false, false,
                              key, press));
}

void X11Desktop::Impl::on_device(const XIDeviceEvent& e) {
    const bool key = e.evtype == XI_KeyPress || e.evtype == XI_KeyRelease;
    const bool press = e.evtype == XI_KeyPress || e.evtype == XI_ButtonPress;
    const uint32_t detail = static_cast<uint32_t>(e.detail);
    Transition t = transition_of(e, Transition::ready, true, !is_master(e.deviceid), key, press);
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
    // An auto-repeated press has no raw event of its own.
    if (!order_.arrive(t)) dispatch(t);
}

bool X11Desktop::Impl::injected(int sourceid, bool key, uint32_t detail, bool press) {
    if (!xtest_devices_.count(sourceid)) return false;
    // Our own input is ours whatever the setting; this call also forgets it once seen.
    const bool ours = sent_.take(key, detail, press);
    return ours || !xtest_is_hardware_;
}

void X11Desktop::Impl::dispatch(const Transition& t) {
    const bool is_injected = injected(t.sourceid, t.key, t.detail, t.press);
    x11::debug_log("%s %s %u %s%s", t.device ? "device" : "raw", t.key ? "key" : "button", t.detail,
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

bool X11Desktop::display_usable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int opcode = 0;
    const bool ok = open_xi(display, opcode) && open_xtest(display);
    XCloseDisplay(display);
    return ok;
}

} // namespace plat
