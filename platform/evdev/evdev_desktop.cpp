// Threads: see evdev_desktop.h. Device, hot-plug and frame state below is the backend
// thread's alone; Impl::state_lock_ guards the key counts, Impl::out_lock_ the virtual
// devices' file descriptors, the hook list its own lock.
#include "evdev_desktop.h"

#include "backend_thread.h"
#include "evdev_codes.h"
#include "hook_list.h"
#include "sway_focus.h"
#include "utf.h"
#include "wayland_clipboard.h"
#include "win_input.h"
#include "winvalues.h"
#include "x11_codes.h"

#include <linux/input.h>
#include <linux/uinput.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr const char* kKeyboardName = "vornik virtual keyboard";
constexpr const char* kPointerName = "vornik virtual pointer";
constexpr const char* kInputDir = "/dev/input";

void debug_log(const char* format, ...) {
    // The variable is read once, at the first call; changing it later has no effect. Unset, empty
    // and "0" all mean off.
    static const bool enabled = [] {
        const char* v = std::getenv("VORNIK_EVDEV_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (!enabled) return;
    std::va_list args;
    va_start(args, format);
    std::fputs("vornik: evdev: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// Logged whatever the debug setting: the user has to know why a device is not taken.
void note(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("vornik: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

int open_uinput() {
    // Read too: the display server sets the keyboard lights through our virtual keyboard.
    int fd = ::open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Only a missing node leads to the second path. After any other failure, such as missing
    // permission, errno still describes the first open, and callers put it in their message.
    if (fd < 0 && errno == ENOENT)
        fd = ::open("/dev/input/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

// Tests bit n of a kernel bit array made of longs. With 64-bit longs, BTN_LEFT (0x110 = 272) is
// bit 16 of word 4. A number past the end of the array answers false instead of reading beyond it.
template <size_t N> bool bit(const unsigned long (&bits)[N], unsigned n) {
    constexpr unsigned per = 8 * sizeof(unsigned long);
    return n / per < N && ((bits[n / per] >> (n % per)) & 1);
}

constexpr unsigned kLongBits = 8 * sizeof(unsigned long);
// Rounded up to whole longs, so the last codes have room too: 768 key codes take 12 longs of 64
// bits.
constexpr size_t kKeyLongs = (KEY_CNT + kLongBits - 1) / kLongBits;
constexpr size_t kRelLongs = (REL_CNT + kLongBits - 1) / kLongBits;

// The "inputN" folder under /sys that an event node belongs to.
std::string input_folder_of(const std::string& node_name) {
    char link[256];
    std::snprintf(link, sizeof link, "/sys/class/input/%s/device", node_name.c_str());
    char target[512];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    // readlink does not terminate what it writes; the size passed to it left one byte free for
    // this.
    target[n] = 0;
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// Virtual devices (uinput) sit under /sys/devices/virtual; hardware under its bus.
bool is_virtual_node(const std::string& node_name) {
    char path[256];
    std::snprintf(path, sizeof path, "/sys/class/input/%s", node_name.c_str());
    // The entry in /sys/class/input is a link, so only the resolved path shows which bus the
    // device hangs on. If it cannot be resolved, the device counts as hardware.
    char* real = ::realpath(path, nullptr);
    if (!real) return false;
    const bool v = std::strstr(real, "/devices/virtual/") != nullptr;
    std::free(real);
    return v;
}

bool is_event_node(const char* name) {
    // "event12" is accepted; "event" alone, "event1x" and other nodes such as "mouse0" are not.
    if (std::strncmp(name, "event", 5) != 0 || !name[5]) return false;
    for (const char* c = name + 5; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// Tests play the hardware with virtual devices of these names.
bool counts_as_hardware(const std::string& name) {
    static const std::string prefix = [] {
        const char* v = std::getenv("VORNIK_EVDEV_HARDWARE_PREFIX");
        return std::string(v ? v : "");
    }();
    // Every name starts with an empty prefix, so without the first test an unset variable would
    // make every virtual device hardware.
    return !prefix.empty() && name.compare(0, prefix.size(), prefix) == 0;
}

// The tick_ms clock.
uint32_t now_ms() {
    // Cut to 32 bits, so the value wraps to 0 after about 49.7 days; only differences between two
    // times mean anything.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint32_t ms_of(const timeval& t) {
    // Widened before multiplying so that the seconds do not overflow, then cut to 32 bits like
    // now_ms. 5 s and 250000 us give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000u +
                                 static_cast<uint64_t>(t.tv_usec) / 1000u);
}

} // namespace

// Stands between the real devices and the display server. The backend thread reads the devices,
// offers each transition to the hooks and, for a device it has grabbed, writes what they let
// through to a virtual keyboard or pointer. Injected input goes straight to those virtual devices
// and is offered to the hooks afterwards.
class EvdevDesktop::Impl {
public:
    ~Impl();

    bool start();

    using Hook = linuxshared::HookList::Hook;
    linuxshared::HookList hooks_;
    linuxshared::BackendThread backend_;

    // Backend thread: takes or lets go of the devices as the hooks come and go.
    void hooks_changed();

    // Injection through the virtual devices; any thread.
    bool inject_key(uint32_t code, bool press); // a key or a button

    bool inject_notch(bool horizontal, bool positive);

    bool key_is_down(uint32_t code);

private:
    // An open event node and what is known of its keys. The node name identifies it, since its
    // place in devices_ shifts when another device goes.
    struct Device {
        int fd = -1;
        std::string node; // "event5"
        std::string name;
        bool keyboard = false, pointer = false;
        bool foreign_virtual = false; // another program's virtual device: injected input
        // none: not wanted. waiting: wanted, but something is still held. held: grabbed, so its
        // events reach others only through the virtual devices. failed: the grab was refused, and
        // it is not tried again until the hooks go and come back.
        enum class Grab { none, waiting, held, failed } grab = Grab::none;
        bool failure_logged = false;
        bool dropping = false; // after SYN_DROPPED, until the next report
        std::vector<input_event> frame;
        // down is what this device holds and has added to holders_. withheld and passed remember,
        // for a grabbed device, where the press of a key still held went, so that its repeats and
        // its release go the same way. A key is in at most one of those two.
        std::bitset<KEY_CNT> down, withheld, passed;
    };

    void run();
    void scan_devices();
    void add_device(const std::string& node);
    void remove_device(size_t index);
    // One report of a device, read but not yet handled.
    struct Report {
        // run looks the device up by this name when the report's turn comes.
        std::string node;
        std::vector<input_event> events;
        timeval time;
        bool resync;
    };
    void read_device(Device& d, std::vector<Report>& reports);
    void handle_frame(Device& d);
    void handle_report(Device& d);
    void resync(Device& d);
    void update_grab(Device& d);
    bool anything_held(const Device& d);
    void watch_input_dir();
    void forward_lights();
    void read_inotify();

    // One key or button transition through the hooks; true when they withhold it.
    bool offer_key(uint32_t code, int value, uint32_t time, bool injected);
    bool offer_button(uint32_t button, bool press, uint32_t time, bool injected);
    void count_key(uint32_t code, bool down, bool injected);

    bool create_virtual(int& fd, bool keyboard, std::string& folder);
    bool write_events(int fd, const std::vector<input_event>& events);

    std::once_flag start_once_;
    bool usable_ = false;
    // -1 stands for no watch; watch_input_dir sets such a one anew.
    int inotify_ = -1, dev_watch_ = -1, input_watch_ = -1;

    // Backend thread only.
    std::vector<Device> devices_;
    // Whether there were hooks when hooks_changed last acted, and so whether devices are to be
    // grabbed. A device added later follows it too.
    bool want_grab_ = false;
    // A hook that removes itself (the recorder at F12) does so in the middle of a report:
    // the devices are let go or taken once the report is done, so its press still counts.
    bool in_report_ = false, hooks_dirty_ = false;

    std::mutex out_lock_;
    // Written by the backend thread and by any thread that injects, hence the lock. -1 means the
    // device was not created.
    int keyboard_out_ = -1, pointer_out_ = -1;
    std::string keyboard_folder_, pointer_folder_;

    // How many holders each key and button has: the devices that hold it and the injected
    // input. The hooks' view and key_down both read it.
    std::mutex state_lock_;
    // A key held on two keyboards counts 2 and stays down until both have let it go.
    uint16_t holders_[KEY_CNT] = {};
    // Injected input is one holder per key, however often its press is sent.
    std::bitset<KEY_CNT> injected_down_;
};

EvdevDesktop::Impl::~Impl() {
    // Once its loop ends, run itself gives back the grabs and closes the devices, so nothing here
    // touches devices_.
    backend_.stop();
}

// The kernel wants all event types and codes declared before UI_DEV_CREATE; an event of an
// undeclared code would be dropped later. On failure fd is -1 again. folder receives the "inputN"
// name by which add_device recognises our own device.
bool EvdevDesktop::Impl::create_virtual(int& fd, bool keyboard, std::string& folder) {
    fd = open_uinput();
    if (fd < 0) return false;
    bool ok = ::ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0;
    if (keyboard) {
        // No EV_REP: the kernel would repeat on its own what the keyboard repeats already.
        for (int k = 1; k < BTN_MISC; ++k) ok = ::ioctl(fd, UI_SET_KEYBIT, k) == 0 && ok;
        // Together with the loop above, these are codes that is_button_code leaves to the
        // keyboard. The ioctl stands before "&& ok", so each code is still tried after one has
        // failed.
        for (int k = KEY_OK; k < BTN_DPAD_UP; ++k) ok = ::ioctl(fd, UI_SET_KEYBIT, k) == 0 && ok;
        ::ioctl(fd, UI_SET_EVBIT, EV_LED);
        // Results ignored: a virtual keyboard without lights still types.
        for (int led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) ::ioctl(fd, UI_SET_LEDBIT, led);
    } else {
        // The codes from 0x110 to 0x11f, the mouse buttons. Joystick and gamepad codes are left
        // out, so the device looks like a plain mouse.
        for (int b = BTN_MOUSE; b < BTN_JOYSTICK; ++b)
            ok = ::ioctl(fd, UI_SET_KEYBIT, b) == 0 && ok;
        ok = ::ioctl(fd, UI_SET_EVBIT, EV_REL) == 0 && ok;
        // The high-resolution axes are declared beside the coarse ones; handle_report and
        // inject_notch therefore send both for a notch.
        for (int r : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
            ok = ::ioctl(fd, UI_SET_RELBIT, r) == 0 && ok;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1d6b;
    setup.id.product = keyboard ? 0x7601 : 0x7602;
    std::snprintf(setup.name, sizeof setup.name, "%s", keyboard ? kKeyboardName : kPointerName);
    ok = ok && ::ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ::ioctl(fd, UI_DEV_CREATE) == 0;
    char sysname[64] = {};
    if (ok && ::ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) >= 0) folder = sysname;
    if (!ok) {
        ::close(fd);
        fd = -1;
    }
    return ok;
}

bool EvdevDesktop::Impl::start() {
    // Runs once whatever the result: after a failure usable_ stays false and later calls return
    // false without another try. The virtual devices come first because scan_devices needs their
    // folder names to skip them.
    std::call_once(start_once_, [this] {
        if (!create_virtual(keyboard_out_, true, keyboard_folder_) ||
            !create_virtual(pointer_out_, false, pointer_folder_)) {
            note("cannot create the virtual input devices (/dev/uinput: %s)", std::strerror(errno));
            return;
        }
        if (!backend_.open()) return;
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Watching starts before scanning, so a node that appears in between is not missed; if it
        // is seen twice, add_device ignores the second time. The scan ends before the thread
        // starts, so devices_ never has two users.
        watch_input_dir();
        scan_devices();
        backend_.start([this] { run(); });
        usable_ = true;
    });
    return usable_;
}

void EvdevDesktop::Impl::watch_input_dir() {
    // May be called repeatedly: only a watch that is not set yet is added. read_inotify counts on
    // this when /dev/input appears.
    if (inotify_ < 0) return;
    // Without any input device there is no /dev/input yet: /dev tells when it comes.
    if (dev_watch_ < 0) dev_watch_ = ::inotify_add_watch(inotify_, "/dev", IN_CREATE | IN_ONLYDIR);
    if (input_watch_ < 0)
        input_watch_ = ::inotify_add_watch(inotify_, kInputDir, IN_CREATE | IN_ATTRIB | IN_ONLYDIR);
}

void EvdevDesktop::Impl::scan_devices() {
    DIR* dir = ::opendir(kInputDir);
    if (!dir) return;
    std::vector<std::string> nodes;
    while (dirent* e = ::readdir(dir))
        if (is_event_node(e->d_name)) nodes.emplace_back(e->d_name);
    ::closedir(dir);
    // readdir gives no fixed order. This is text order, so event10 comes before event2.
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& n : nodes) add_device(n);
}

void EvdevDesktop::Impl::add_device(const std::string& node) {
    // A node may be reported by its creation, by an attribute change and by a scan. Opened twice,
    // it would count each of its keys twice and offer them twice.
    for (const Device& d : devices_)
        if (d.node == node) return;
    const std::string folder = input_folder_of(node);
    // Our own virtual devices: reading them would feed everything passed on or injected back to
    // the hooks as new input.
    if (!folder.empty() && (folder == keyboard_folder_ || folder == pointer_folder_)) return;
    const std::string path = std::string(kInputDir) + "/" + node;
    // Written too where we may: a taken keyboard's lights follow the virtual keyboard's.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Reading alone is enough for the hooks; only setting the lights needs the node writable.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // udev may not have given us the node yet: its attribute change brings us back.
        debug_log("%s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    // One long is enough for the event types, of which there are 32. A query that fails leaves its
    // zeros, so the device has no such bits and is closed below if nothing else qualifies it.
    unsigned long ev[1] = {}, keys[kKeyLongs] = {}, rels[kRelLongs] = {};
    ::ioctl(fd, EVIOCGBIT(0, sizeof ev), ev);
    if (bit(ev, EV_KEY)) ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys);
    if (bit(ev, EV_REL)) ::ioctl(fd, EVIOCGBIT(EV_REL, sizeof rels), rels);
    const evdevcodes::Kind kind = evdevcodes::kind_of([&](unsigned c) { return bit(keys, c); },
                                                      [&](unsigned c) { return bit(rels, c); });
    if (!kind.keyboard && !kind.pointer) {
        ::close(fd);
        return;
    }
    Device d;
    d.fd = fd;
    d.node = node;
    char name[256] = {};
    ::ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    d.name = name;
    d.keyboard = kind.keyboard;
    d.pointer = kind.pointer;
    // Such a device is never grabbed, and its events are marked injected for the hooks.
    d.foreign_virtual = is_virtual_node(node) && !counts_as_hardware(d.name);
    int clock = CLOCK_MONOTONIC; // the clock of tick_ms
    ::ioctl(fd, EVIOCSCLOCKID, &clock);
    // What is held now counts as held by this device.
    unsigned long state[kKeyLongs] = {};
    // Without this a key held while the device is opened would look up to key_down, and its
    // release would find nothing to count back. The set bits also make update_grab wait for that
    // release.
    if (::ioctl(fd, EVIOCGKEY(sizeof state), state) >= 0)
        for (unsigned c = 0; c < KEY_CNT; ++c)
            if (bit(state, c)) {
                d.down.set(c);
                count_key(c, true, false);
            }
    debug_log("%s \"%s\":%s%s%s", node.c_str(), name, d.keyboard ? " keyboard" : "",
              d.pointer ? " pointer" : "", d.foreign_virtual ? " (virtual)" : "");
    // Stored first, since update_grab records its state in the element that stays. With hooks
    // present, a device plugged in later is grabbed right here if nothing on it is held.
    devices_.push_back(std::move(d));
    update_grab(devices_.back());
}

// A device gone: whatever it held is released, through the hooks, and out of the virtual
// devices where its press went out.
void EvdevDesktop::Impl::remove_device(size_t index) {
    // Moved out and erased before any hook runs, so that the rest works on a copy outside
    // devices_. The descriptor may already be -1 here, when read_device closed it.
    Device d = std::move(devices_[index]);
    devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    ::close(d.fd);
    debug_log("%s \"%s\" removed", d.node.c_str(), d.name.c_str());
    const uint32_t now = now_ms();
    std::vector<input_event> keys_out, buttons_out;
    for (unsigned c = 0; c < KEY_CNT; ++c) {
        if (!d.down.test(c)) continue;
        // Counted before the hooks are asked, so that key_down called from a hook already sees
        // this holder gone.
        count_key(c, false, false);
        if (evdevcodes::is_button_code(c)) {
            if (const uint32_t b = evdevcodes::x_button_of_code(c))
                offer_button(b, false, now, d.foreign_virtual);
        } else {
            offer_key(c, 0, now, d.foreign_virtual);
        }
        // Only a press that went out needs a release there. One that was withheld was never seen
        // by the display server, and one from an ungrabbed device did not come through us.
        if (d.passed.test(c)) {
            // value stays 0, which is a release.
            input_event e{};
            e.type = EV_KEY;
            e.code = static_cast<uint16_t>(c);
            (evdevcodes::is_button_code(c) ? buttons_out : keys_out).push_back(e);
        }
    }
    std::lock_guard<std::mutex> g(out_lock_);
    if (!keys_out.empty()) write_events(keyboard_out_, keys_out);
    if (!buttons_out.empty()) write_events(pointer_out_, buttons_out);
}

bool EvdevDesktop::Impl::anything_held(const Device& d) {
    // Asks the kernel and not d.down, which knows nothing of a press still waiting to be read. A
    // query that fails counts as nothing held.
    unsigned long state[kKeyLongs] = {};
    if (::ioctl(d.fd, EVIOCGKEY(sizeof state), state) < 0) return false;
    for (unsigned long w : state)
        if (w) return true;
    return false;
}

// Takes a device once nothing on it is held (a key held now was pressed for someone else,
// and its release must reach them); lets it go once nothing it passed or withheld is held.
void EvdevDesktop::Impl::update_grab(Device& d) {
    if (d.foreign_virtual || d.fd < 0) return;
    using Grab = Device::Grab;
    if (want_grab_) {
        // A refused grab is not repeated at each report; hooks_changed clears the mark.
        if (d.grab == Grab::held || d.grab == Grab::failed) return;
        // Both are needed: the kernel already shows a key as up while its release still waits to
        // be read, and d.down shows it as held until then. handle_report comes back here after
        // each report of an ungrabbed device, so waiting ends with the last release.
        if (anything_held(d) || d.down.any()) {
            d.grab = Grab::waiting;
            return;
        }
        // The kernel gives a device to one holder at a time; from here on its events reach this
        // program alone.
        if (::ioctl(d.fd, EVIOCGRAB, 1) == 0) {
            d.grab = Grab::held;
            debug_log("%s \"%s\" taken", d.node.c_str(), d.name.c_str());
            return;
        }
        d.grab = Grab::failed;
        if (!d.failure_logged) {
            d.failure_logged = true;
            note("input device \"%s\" (%s) is held by another program: it is only read",
                 d.name.c_str(), d.node.c_str());
        }
        return;
    }
    if (d.grab == Grab::held) {
        // A passed press needs its release through the virtual device, and a withheld press must
        // not be followed by a bare release elsewhere. handle_report calls again after later
        // reports until both sets are empty.
        if (d.withheld.any() || d.passed.any()) return;
        ::ioctl(d.fd, EVIOCGRAB, 0);
        debug_log("%s \"%s\" let go", d.node.c_str(), d.name.c_str());
    }
    // Also ends a wait: a device that was never grabbed has nothing to give back.
    d.grab = Grab::none;
}

void EvdevDesktop::Impl::hooks_changed() {
    // handle_frame calls again when the report is done. Changing the grab in between would send
    // one report's events two different ways.
    if (in_report_) {
        hooks_dirty_ = true;
        return;
    }
    const bool any = !hooks_.empty();
    // Only the step between no hook and some hook matters; a second hook, or removing one of two,
    // leaves the devices as they are.
    if (any == want_grab_) return;
    want_grab_ = any;
    for (Device& d : devices_) {
        if (any && d.grab == Device::Grab::failed) d.grab = Device::Grab::none; // try again
        update_grab(d);
    }
}

// Carries the light changes that the display server sends to the virtual keyboard on to the real
// ones, which it cannot reach while they are grabbed.
void EvdevDesktop::Impl::forward_lights() {
    input_event events[16];
    std::vector<input_event> lights;
    for (;;) {
        const ssize_t n = ::read(keyboard_out_, events, sizeof events);
        // The descriptor does not block, so this ends the loop once everything has been read.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i)
            if (events[i].type == EV_LED) lights.push_back(events[i]);
    }
    if (lights.empty()) return;
    input_event syn{};
    syn.type = EV_SYN;
    syn.code = SYN_REPORT;
    lights.push_back(syn);
    for (const Device& d : devices_) {
        // Keyboards that are not grabbed are left to the display server, which still has them
        // itself.
        if (!d.keyboard || d.grab != Device::Grab::held) continue;
        const ssize_t bytes = static_cast<ssize_t>(lights.size() * sizeof(input_event));
        // Fails for a keyboard that could only be opened for reading; its lights then stay as they
        // are and its keys still work.
        if (::write(d.fd, lights.data(), static_cast<size_t>(bytes)) != bytes)
            debug_log("%s: lights not set: %s", d.node.c_str(), std::strerror(errno));
    }
}

void EvdevDesktop::Impl::read_inotify() {
    // Aligned because the bytes are read as inotify_event structures. One read may bring several,
    // each followed by a name of len bytes.
    alignas(inotify_event) char buffer[4096];
    bool rescan = false;
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // /dev/input has just been created. Nodes made in it before the new watch was set are
            // not reported, hence the scan after the loop.
            if (e->wd == dev_watch_ && e->len && std::strcmp(e->name, "input") == 0) {
                watch_input_dir();
                rescan = true;
            } else if (e->wd == input_watch_ && e->len && is_event_node(e->name)) {
                add_device(e->name);
            } else if (e->mask & IN_IGNORED && e->wd == input_watch_) {
                // The kernel dropped the watch, as it does when the folder is removed. The -1 lets
                // watch_input_dir set a new one when the folder returns.
                input_watch_ = -1;
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
    if (rescan) scan_devices();
}

// One round waits, reads all ready devices, hands their reports to the hooks, removes lost
// devices, then handles new nodes, lights and posted commands. The list for poll is built anew
// each time because devices come and go.
void EvdevDesktop::Impl::run() {
    std::vector<pollfd> fds;
    while (!backend_.quitting()) {
        fds.clear();
        fds.push_back({backend_.commands().wake_fd(), POLLIN, 0});
        // Stays at this place even when inotify could not be opened: poll skips a negative
        // descriptor, and the devices still begin at index 3.
        fds.push_back({inotify_, POLLIN, 0});
        fds.push_back({keyboard_out_, POLLIN, 0});
        for (const Device& d : devices_) fds.push_back({d.fd, POLLIN, 0});
        // After an interrupting signal the round goes on with the zeros put in above, so it finds
        // no device ready. Any other error ends the loop.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) backend_.commands().drain();
        // Devices first: a command (a new hook) sees only what came after it. The reports of
        // all devices go to the hooks in the order of their time stamps.
        constexpr size_t kFirstDevice = 3;
        const size_t count = fds.size() - kFirstDevice;
        // Names, not indexes: each removal shifts the devices behind it.
        std::vector<std::string> gone;
        std::vector<Report> reports;
        for (size_t i = 0; i < count && i < devices_.size(); ++i) {
            const short r = fds[i + kFirstDevice].revents;
            if (r & POLLIN) read_device(devices_[i], reports);
            // read_device sets the descriptor to -1 when reading fails. Reports read before that
            // are still handled below, ahead of the removal.
            if ((r & (POLLERR | POLLHUP | POLLNVAL)) || devices_[i].fd < 0)
                gone.push_back(devices_[i].node);
        }
        // Ctrl pressed on a keyboard at 10.001 s and a click on a mouse at 10.002 s reach the
        // hooks in that order, whichever device was read first. Stable, so that reports of one
        // device with equal times keep their order.
        std::stable_sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) {
            return timercmp(&a.time, &b.time, <);
        });
        for (Report& report : reports)
            for (Device& d : devices_) {
                if (d.node != report.node) continue;
                d.frame = std::move(report.events);
                if (report.resync)
                    resync(d);
                else
                    handle_frame(d);
                d.frame.clear();
                break;
            }
        for (const std::string& node : gone)
            for (size_t i = 0; i < devices_.size(); ++i)
                if (devices_[i].node == node) {
                    remove_device(i);
                    break;
                }
        if (fds[1].revents & POLLIN) read_inotify();
        if (fds[2].revents & POLLIN) forward_lights();
        backend_.commands().run();
    }
    // The loop has ended: the grabs are given back explicitly, so other programs get the devices
    // again at once.
    for (Device& d : devices_) {
        if (d.grab == Device::Grab::held) ::ioctl(d.fd, EVIOCGRAB, 0);
        ::close(d.fd);
    }
    devices_.clear();
}

// Empties the device's queue and cuts it into reports at each SYN_REPORT. Nothing goes to the
// hooks here, because reports of other devices may be older.
void EvdevDesktop::Impl::read_device(Device& d, std::vector<Report>& reports) {
    input_event events[64];
    for (;;) {
        const ssize_t n = ::read(d.fd, events, sizeof events);
        if (n < 0 && errno == EAGAIN) return;
        // An end of file is treated like an error; otherwise the loop would never finish.
        if (n <= 0) {
            // ENODEV: unplugged; the run loop forgets it.
            ::close(d.fd);
            d.fd = -1;
            return;
        }
        const size_t count = static_cast<size_t>(n) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i) {
            const input_event& e = events[i];
            if (e.type == EV_SYN && e.code == SYN_DROPPED) {
                // The kernel's queue overflowed. Everything up to and including the next
                // SYN_REPORT is incomplete and thrown away; that report is then stored with resync
                // set.
                d.dropping = true;
                d.frame.clear();
                continue;
            }
            if (e.type == EV_SYN && e.code == SYN_REPORT) {
                reports.push_back({d.node, std::move(d.frame), e.time, d.dropping});
                d.dropping = false;
                // A vector that was moved from has no guaranteed content, so it is emptied before
                // the next report is collected.
                d.frame.clear();
                continue;
            }
            if (!d.dropping) d.frame.push_back(e);
        }
    }
}

// Events were lost: the kernel's key state tells which keys changed meanwhile.
void EvdevDesktop::Impl::resync(Device& d) {
    unsigned long state[kKeyLongs] = {};
    // Without an answer nothing is changed; down keeps the last known state.
    if (::ioctl(d.fd, EVIOCGKEY(sizeof state), state) < 0) return;
    timeval now{};
    d.frame.clear(); // what came before the report that ended the loss is lost too
    // Makes up one transition per difference: a key in down that the kernel shows as up gets value
    // 0, the opposite case value 1. As they run through handle_frame, counts, hooks and virtual
    // devices all catch up. A key pressed and released within the loss leaves no trace.
    for (unsigned c = 0; c < KEY_CNT; ++c)
        if (d.down.test(c) != bit(state, c)) {
            input_event e{};
            e.time = now;
            e.type = EV_KEY;
            e.code = static_cast<uint16_t>(c);
            e.value = bit(state, c) ? 1 : 0;
            d.frame.push_back(e);
        }
    if (!d.frame.empty()) handle_frame(d);
}

// Called on a change only: callers test the device's down set first, and injected input is checked
// here. A key held on a keyboard and also injected counts 2, so releasing one of them leaves it
// down.
void EvdevDesktop::Impl::count_key(uint32_t code, bool down, bool injected) {
    if (code >= KEY_CNT) return;
    std::lock_guard<std::mutex> g(state_lock_);
    if (injected) {
        // A repeated injected press, or a release without a press, must not change the count.
        if (injected_down_.test(code) == down) return;
        injected_down_.set(code, down);
    }
    if (down)
        ++holders_[code];
    else if (holders_[code] > 0)
        --holders_[code];
}

bool EvdevDesktop::Impl::key_is_down(uint32_t code) {
    // 0 is what the code tables give for a value that has no key.
    if (code == 0 || code >= KEY_CNT) return false;
    std::lock_guard<std::mutex> g(state_lock_);
    return holders_[code] > 0;
}

void EvdevDesktop::Impl::handle_frame(Device& d) {
    in_report_ = true;
    handle_report(d);
    in_report_ = false;
    // hooks_changed was called during the report and only left this mark. Cleared first, so that a
    // later change is noted afresh.
    if (hooks_dirty_) {
        hooks_dirty_ = false;
        hooks_changed();
    }
}

// Offers a report's keys, buttons and wheel notches to the hooks and, if the device is grabbed,
// sends on what they do not withhold. All events are judged before anything is written, so what
// belonged together leaves as one report per virtual device.
void EvdevDesktop::Impl::handle_report(Device& d) {
    // Holds for the whole report, since hooks_changed is put off while in_report_ is set.
    const bool grabbed = d.grab == Device::Grab::held;
    std::vector<input_event> keys_out, pointer_out;
    bool wheel_withheld = false, hwheel_withheld = false;
    bool has_hires = false, has_hhires = false;
    for (const input_event& e : d.frame) {
        const uint32_t time = ms_of(e.time);
        if (e.type == EV_KEY && e.code < KEY_CNT) {
            const uint32_t c = e.code;
            const bool button = evdevcodes::is_button_code(c);
            bool withhold = false;
            if (e.value == 1) {
                // Counted before the hooks are asked, so they see the key as down. The test keeps
                // a second press without a release from counting twice.
                if (!d.down.test(c)) count_key(c, true, false);
                d.down.set(c);
                // A button without an X number is not offered to the hooks and is passed on.
                withhold = button ? [&] {
                    const uint32_t b = evdevcodes::x_button_of_code(c);
                    return b && offer_button(b, true, time, d.foreign_virtual);
                }()
                                  : offer_key(c, 1, time, d.foreign_virtual);
                // Without a grab the others have received the event already, so a verdict cannot
                // hold it back.
                withhold = withhold && grabbed;
            } else if (e.value == 2) {
                // An auto-repeated press: the hooks see it, it goes where its press went.
                const bool verdict = !button && offer_key(c, 2, time, d.foreign_virtual);
                // The press decides. Once it was withheld, repeats are too, even if a hook now
                // lets them through; once it was passed, a verdict no longer stops them. The
                // verdict counts only when neither mark is set.
                withhold = d.withheld.test(c) || (verdict && grabbed && !d.passed.test(c));
            } else {
                if (d.down.test(c)) count_key(c, false, false);
                d.down.reset(c);
                if (button) {
                    if (const uint32_t b = evdevcodes::x_button_of_code(c))
                        offer_button(b, false, time, d.foreign_virtual);
                } else {
                    offer_key(c, 0, time, d.foreign_virtual);
                }
                // A release goes where its press went.
                withhold = d.withheld.test(c);
            }
            if (e.value != 0) {
                // The first decision stays: neither mark is set while the other is. They are
                // cleared at the release below, so the next press is judged afresh.
                if (withhold && !d.passed.test(c)) d.withheld.set(c);
                if (!withhold && grabbed && !d.withheld.test(c)) d.passed.set(c);
            }
            // A release goes out only if its press did; the display server gets no release for a
            // key it never saw pressed.
            const bool out = grabbed && !withhold && (e.value == 0 ? d.passed.test(c) : true);
            if (e.value == 0) {
                d.withheld.reset(c);
                d.passed.reset(c);
            }
            if (out) (button ? pointer_out : keys_out).push_back(e);
            continue;
        }
        if (e.type == EV_REL) {
            if (e.code == REL_WHEEL || e.code == REL_HWHEEL) {
                const bool horizontal = e.code == REL_HWHEEL;
                // A value of -3 is three notches back, offered to the hooks as three presses of
                // button 5.
                const int notches = e.value < 0 ? -e.value : e.value;
                bool all = notches > 0;
                for (int i = 0; i < notches; ++i) {
                    const uint32_t b = evdevcodes::x_button_of_notch(horizontal, e.value > 0);
                    // The call stands before "&& all", so each notch is offered even after one was
                    // let through. The event is dropped only if all its notches are withheld: if
                    // two of three are, all three go on.
                    all = offer_button(b, true, time, d.foreign_virtual) && all;
                }
                if (all && grabbed) {
                    (horizontal ? hwheel_withheld : wheel_withheld) = true;
                    continue;
                }
            }
            if (e.code == REL_WHEEL_HI_RES) has_hires = true;
            if (e.code == REL_HWHEEL_HI_RES) has_hhires = true;
            // Pointer movement and the fine wheel values are not offered to the hooks, only passed
            // on.
            if (grabbed) pointer_out.push_back(e);
            continue;
        }
        // Scan codes, time stamps, LEDs: nothing an application reads from a pointer or
        // keyboard needs them from us.
    }
    if (!grabbed) {
        // Nothing is written: the others read this device themselves. The report may have released
        // the last held key, so a waiting grab is tried again.
        update_grab(d);
        return;
    }
    // A withheld notch takes its high-resolution part with it; a notch without one gets it,
    // since the virtual pointer has both and readers then follow the fine one.
    std::vector<input_event> pointer_final;
    for (const input_event& e : pointer_out) {
        if (e.type == EV_REL && e.code == REL_WHEEL_HI_RES && wheel_withheld) continue;
        if (e.type == EV_REL && e.code == REL_HWHEEL_HI_RES && hwheel_withheld) continue;
        pointer_final.push_back(e);
        // 120 fine units make one notch, so a coarse value of 2 is followed by a fine one of 240.
        if (e.type == EV_REL && e.code == REL_WHEEL && !has_hires) {
            input_event fine = e;
            fine.code = REL_WHEEL_HI_RES;
            fine.value = e.value * 120;
            pointer_final.push_back(fine);
        }
        if (e.type == EV_REL && e.code == REL_HWHEEL && !has_hhires) {
            input_event fine = e;
            fine.code = REL_HWHEEL_HI_RES;
            fine.value = e.value * 120;
            pointer_final.push_back(fine);
        }
    }
    {
        std::lock_guard<std::mutex> g(out_lock_);
        if (!keys_out.empty()) write_events(keyboard_out_, keys_out);
        if (!pointer_final.empty()) write_events(pointer_out_, pointer_final);
    }
    // The hooks are gone but the grab was kept for a key still held; this report may have released
    // it.
    if (!want_grab_) update_grab(d);
}

// One report: the events and their SYN_REPORT in one write, so another writer's events never
// fall in between. out_lock_ held.
bool EvdevDesktop::Impl::write_events(int fd, const std::vector<input_event>& events) {
    if (fd < 0) return false;
    std::vector<input_event> report;
    report.reserve(events.size() + 1);
    for (input_event e : events) {
        // A zero time leaves the stamping to the kernel.
        e.time = {};
        report.push_back(e);
    }
    input_event syn{};
    syn.type = EV_SYN;
    syn.code = SYN_REPORT;
    report.push_back(syn);
    const size_t bytes = report.size() * sizeof(input_event);
    for (;;) {
        const ssize_t n = ::write(fd, report.data(), bytes);
        if (n == static_cast<ssize_t>(bytes)) return true;
        if (n < 0 && errno == EINTR) continue;
        // The device takes no more for now: waits up to 100 ms for room and tries the same report
        // again. out_lock_ stays held, so no other report overtakes it.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
}

// Builds the event a Windows low-level keyboard hook would get and asks the key hooks. value is
// the kernel's: 0 release, 1 press, 2 repeat; a repeat looks like another press. Callers update
// the counts first, because the Alt and Ctrl tests read them.
bool EvdevDesktop::Impl::offer_key(uint32_t code, int value, uint32_t time, bool injected) {
    const uint32_t keycode = code + 8;
    const x11codes::ScanCode sc = x11codes::scan_of_keycode(keycode);
    const uint32_t vk = x11codes::vk_of_keycode(keycode);
    const bool press = value != 0;
    const uint32_t lalt = evdevcodes::code_of_vk(win::VK_LMENU);
    const uint32_t ralt = evdevcodes::code_of_vk(win::VK_RMENU);
    const bool is_alt = code == lalt || code == ralt;
    // As on Windows: with Alt held (an Alt key's own transitions included) and Ctrl not, a
    // key is a system key.
    const bool alt = is_alt || key_is_down(lalt) || key_is_down(ralt);
    const bool ctrl = key_is_down(evdevcodes::code_of_vk(win::VK_LCONTROL)) ||
                      key_is_down(evdevcodes::code_of_vk(win::VK_RCONTROL));
    // Alt+F4 gives WM_SYSKEYDOWN; with Ctrl held as well it is WM_KEYDOWN, though the Alt flag
    // below is still set.
    const bool sys = alt && !ctrl;
    KeyEvent e{};
    e.message = press ? (sys ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN)
                      : (sys ? win::WM_SYSKEYUP : win::WM_KEYUP);
    e.vk = vk;
    e.scan = sc.scan;
    e.flags = (sc.extended ? win::LLKHF_EXTENDED : 0) | (injected ? win::LLKHF_INJECTED : 0) |
              (press ? 0 : win::LLKHF_UP) | (alt ? win::LLKHF_ALTDOWN : 0);
    e.time = time;
    debug_log("key %u %s%s", code,
              value == 2 ? "repeat"
              : press    ? "press"
                         : "release",
              injected ? " injected" : "");
    return hooks_.call(true, [&](const Hook& h) { return h.key(h.context, e); }) ==
           Verdict::withhold;
}

bool EvdevDesktop::Impl::offer_button(uint32_t button, bool press, uint32_t time, bool injected) {
    const x11codes::MouseMessage m = x11codes::mouse_message_of_button(button, press);
    // A button without a mouse message is not offered and so cannot be withheld.
    if (m.message == 0) return false;
    MouseEvent e{m.message, m.mouse_data, injected ? win::LLMHF_INJECTED : 0u, time};
    debug_log("button %u %s%s", button, press ? "press" : "release", injected ? " injected" : "");
    return hooks_.call(false, [&](const Hook& h) { return h.mouse(h.context, e); }) ==
           Verdict::withhold;
}

// What the program injects goes out at once; the hooks see it afterwards, marked injected,
// on their own thread (they pass injected input anyway).
bool EvdevDesktop::Impl::inject_key(uint32_t code, bool press) {
    if (code == 0 || code >= KEY_CNT) return false;
    const bool button = evdevcodes::is_button_code(code);
    input_event e{};
    e.type = EV_KEY;
    e.code = static_cast<uint16_t>(code);
    e.value = press ? 1 : 0;
    bool ok;
    {
        // Held for the write alone, so it is free again before the hooks are involved.
        std::lock_guard<std::mutex> g(out_lock_);
        ok = write_events(button ? pointer_out_ : keyboard_out_, {e});
    }
    if (!ok) return false;
    // Counted on the calling thread, so key_down is right as soon as the call returns, before the
    // posted event has reached the hooks. A failed write counts nothing.
    count_key(code, press, true);
    const uint32_t time = now_ms();
    if (button)
        backend_.post(
            [this, code, press, time] {
                offer_button(evdevcodes::x_button_of_code(code), press, time, true);
            },
            0);
    else
        backend_.post([this, code, press, time] { offer_key(code, press ? 1 : 0, time, true); }, 0);
    return true;
}

bool EvdevDesktop::Impl::inject_notch(bool horizontal, bool positive) {
    // Both axes go out in one report: 1 and 120 for one direction, -1 and -120 for the other. Sent
    // alone, the coarse value could be missed by readers that follow the fine axis.
    input_event coarse{}, fine{};
    coarse.type = fine.type = EV_REL;
    coarse.code = horizontal ? REL_HWHEEL : REL_WHEEL;
    fine.code = horizontal ? REL_HWHEEL_HI_RES : REL_WHEEL_HI_RES;
    coarse.value = positive ? 1 : -1;
    fine.value = positive ? 120 : -120;
    bool ok;
    {
        std::lock_guard<std::mutex> g(out_lock_);
        ok = write_events(pointer_out_, {coarse, fine});
    }
    if (!ok) return false;
    const uint32_t button = evdevcodes::x_button_of_notch(horizontal, positive);
    const uint32_t time = now_ms();
    // A notch is a press without a release, so it is offered once and never enters the key counts.
    backend_.post([this, button, time] { offer_button(button, true, time, true); }, 0);
    return true;
}

// ---------------------------------------------------------------------------------------

EvdevDesktop& EvdevDesktop::instance() {
    static EvdevDesktop desktop;
    return desktop;
}

// Opens and closes the nodes only; no virtual device is made and nothing is grabbed. why may be
// null and is written only when the answer is false.
bool EvdevDesktop::devices_usable(std::string* why) {
    const int fd = open_uinput();
    if (fd < 0) {
        if (why) *why = std::string("/dev/uinput cannot be opened: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    DIR* dir = ::opendir(kInputDir);
    if (!dir) {
        if (why) *why = std::string("/dev/input cannot be read: ") + std::strerror(errno);
        return false;
    }
    bool readable = false;
    // Reported when the folder holds no event node at all; otherwise the error of the last node
    // that failed to open takes its place.
    int error = ENOENT;
    while (dirent* e = ::readdir(dir)) {
        if (!is_event_node(e->d_name)) continue;
        const std::string path = std::string(kInputDir) + "/" + e->d_name;
        const int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in >= 0) {
            ::close(in);
            readable = true;
            // One readable node is enough, whatever kind of device it is.
            break;
        }
        error = errno;
    }
    ::closedir(dir);
    if (!readable && why)
        *why = std::string("no input device in /dev/input can be read: ") + std::strerror(error);
    return readable;
}

// Opens nothing yet: the virtual devices and the thread come with the first hook or the first
// input sent.
EvdevDesktop::EvdevDesktop() : impl_(std::make_unique<Impl>()) {}
// Defined here because only in this file is Impl a complete type that unique_ptr can delete.
EvdevDesktop::~EvdevDesktop() = default;

// The devices are taken (where nothing on them is held) before the call returns.
HookHandle EvdevDesktop::install_key_hook(KeyHook hook, void* context) {
    if (!hook || !impl_->start()) return 0;
    // Added before hooks_changed is posted, which looks at whether the list is empty.
    const HookHandle handle = impl_->hooks_.add_key(hook, context);
    Impl* impl = impl_.get();
    impl_->backend_.post([impl] { impl->hooks_changed(); }, 1000);
    return handle;
}

HookHandle EvdevDesktop::install_mouse_hook(MouseHook hook, void* context) {
    if (!hook || !impl_->start()) return 0;
    const HookHandle handle = impl_->hooks_.add_mouse(hook, context);
    Impl* impl = impl_.get();
    impl_->backend_.post([impl] { impl->hooks_changed(); }, 1000);
    return handle;
}

void EvdevDesktop::remove_hook(HookHandle handle) {
    // A hook that blocks (a recorder callback waiting for the caller's thread) is not
    // waited for long.
    impl_->hooks_.remove(handle, !impl_->backend_.on_thread());
    Impl* impl = impl_.get();
    // The caller may be the thread a blocked hook waits for: never wait here.
    impl_->backend_.post([impl] { impl->hooks_changed(); }, 0);
}

bool EvdevDesktop::send_key(const KeyInput& input) {
    if (!impl_->start()) return false;
    if (input.flags & win::KEYEVENTF_UNICODE) return false; // no key carries a character
    const bool press = !(input.flags & win::KEYEVENTF_KEYUP);
    // A scan code is cut to its low byte; whether it means the extended key is told by the flag
    // alone. Without KEYEVENTF_SCANCODE the virtual key decides.
    const uint32_t code =
        (input.flags & win::KEYEVENTF_SCANCODE)
            ? evdevcodes::code_of_scan(input.scan & 0xFF, input.flags & win::KEYEVENTF_EXTENDEDKEY)
            : evdevcodes::code_of_vk(input.vk);
    return code != 0 && impl_->inject_key(code, press);
}

bool EvdevDesktop::send_mouse(const MouseInput& input) {
    if (!impl_->start()) return false;
    // One notch per wheel input, as on X.
    return linuxshared::send_mouse_parts(
        input,
        [&](uint32_t button, bool press) {
            // An X button without a kernel code becomes 0, which inject_key refuses.
            return impl_->inject_key(evdevcodes::code_of_x_button(button), press);
        },
        [&](bool horizontal, bool positive) { return impl_->inject_notch(horizontal, positive); });
}

bool EvdevDesktop::key_down(uint32_t vk) {
    // Answers from the holder counts, so keys held on any device read here and injected ones both
    // count.
    return linuxshared::either_side_down(
        vk, [&](uint32_t v) { return impl_->key_is_down(evdevcodes::code_of_vk(v)); });
}

WindowHandle EvdevDesktop::foreground_window() {
    // The process id itself serves as the window handle, so window_process_id only has to convert
    // it back. Two windows of one process have the same handle.
    return swayfocus::focused_pid();
}

uint32_t EvdevDesktop::window_process_id(WindowHandle window) {
    return static_cast<uint32_t>(window);
}

bool EvdevDesktop::set_clipboard_text(const std::u16string& text) {
    return waylandclip::set_text(utf::to_utf8(text));
}

} // namespace plat
