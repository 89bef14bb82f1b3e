/*
 * Creates uinput mice and keyboards and reads back what the kernel's input nodes deliver, so that
 * a test can see whether an event came from the hardware itself or from a virtual device. A
 * TestDevice writes events and closes each group with a report; a Reader keeps the event nodes
 * open and appends what it reads to one growing list, which its searches scan. The waiting helpers
 * at the end join the two: they repeat a recognisable action until the list shows it coming from
 * the expected device. Nothing runs in the background, so events are collected only while a Reader
 * method is polling.
 */
#include "vm_input.h"

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vmtesting {

// On failure fd_ stays or becomes -1, which ok() reports and the other methods tolerate. Event
// types and codes have to be declared before UI_DEV_CREATE, since the kernel drops events a device
// has not declared.
TestDevice::TestDevice(Kind kind, const QString& name) : name_(name) {
    // Writing plays the hardware; reading is needed as well, because light changes come back
    // through the same descriptor.
    fd_ = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    ::ioctl(fd_, UI_SET_EVBIT, EV_KEY);
    if (kind == Kind::mouse) {
        for (int b = BTN_LEFT; b <= BTN_TASK; ++b) ::ioctl(fd_, UI_SET_KEYBIT, b);
        ::ioctl(fd_, UI_SET_EVBIT, EV_REL);
        for (int r : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL}) ::ioctl(fd_, UI_SET_RELBIT, r);
    } else {
        // The whole range is declared, which includes the F20 that waitUntilKeyboardTaken taps.
        for (int k = KEY_ESC; k <= KEY_F24; ++k) ::ioctl(fd_, UI_SET_KEYBIT, k);
        ::ioctl(fd_, UI_SET_EVBIT, EV_LED);
        // Without these declarations the kernel would pass no light changes back, and waitForLight
        // would always time out.
        for (int led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) ::ioctl(fd_, UI_SET_LEDBIT, led);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = kind == Kind::mouse ? 1 : 2;
    // The struct starts zeroed and its last byte is never written, so the name stays terminated
    // even when it is cut.
    std::strncpy(setup.name, name.toUtf8().constData(), sizeof setup.name - 1);
    char sysname[64] = {};
    if (::ioctl(fd_, UI_DEV_SETUP, &setup) != 0 || ::ioctl(fd_, UI_DEV_CREATE) != 0 ||
        ::ioctl(fd_, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The kernel answers with a name such as input12; the eventN entry in that directory is the
    // node under /dev/input. If none is found, node_ stays empty while the device still counts as
    // ok.
    const QString dir =
        QStringLiteral("/sys/devices/virtual/input/") + QString::fromLatin1(sysname);
    if (DIR* d = ::opendir(dir.toLocal8Bit().constData())) {
        while (dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, "event", 5) == 0) node_ = QString::fromLatin1(e->d_name);
        ::closedir(d);
    }
}

TestDevice::~TestDevice() {
    destroy();
}

// May be called more than once: the first call sets fd_ to -1, so the destructor or a second call
// does nothing, and later sends are ignored.
void TestDevice::destroy() {
    if (fd_ < 0) return;
    ::ioctl(fd_, UI_DEV_DESTROY);
    ::close(fd_);
    fd_ = -1;
}

// Writes one event and leaves its time zero, as the kernel stamps it. Readers get it only once
// report() has closed the group.
void TestDevice::send(unsigned type, unsigned code, int value) {
    if (fd_ < 0) return;
    input_event e{};
    e.type = static_cast<uint16_t>(type);
    e.code = static_cast<uint16_t>(code);
    e.value = value;
    if (::write(fd_, &e, sizeof e) != static_cast<ssize_t>(sizeof e))
        qWarning("uinput write failed");
}

void TestDevice::report() {
    send(EV_SYN, SYN_REPORT, 0);
}

// The value is 1 for a press and 0 for a release; 2 is the kernel's value for autorepeat.
void TestDevice::key(unsigned code, int value) {
    send(EV_KEY, code, value);
    report();
}

// Both axes go into one report, so a diagonal move arrives as a single step. A zero axis is left
// out, since a relative event of 0 says nothing.
void TestDevice::move(int dx, int dy) {
    if (dx) send(EV_REL, REL_X, dx);
    if (dy) send(EV_REL, REL_Y, dy);
    report();
}

void TestDevice::wheel(int notches, bool horizontal) {
    send(EV_REL, horizontal ? REL_HWHEEL : REL_WHEEL, notches);
    report();
}

// Waits in slices of up to 50 ms so the deadline is rechecked. If one read brings several changes
// of the light, the last one wins: on then off returns 0.
int TestDevice::waitForLight(unsigned led, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    int value = -1;
    while (timer.elapsed() < timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        input_event events[16];
        const ssize_t n = ::read(fd_, events, sizeof events);
        for (ssize_t i = 0; i < n / ssize_t(sizeof(input_event)); ++i)
            if (events[i].type == EV_LED && events[i].code == led) value = events[i].value;
        if (value >= 0) return value;
    }
    return value;
}

// Looks the device up by its reported name, trying each event node it can open; false if none has
// that name.
bool setLight(const QString& device, unsigned led, bool on) {
    bool done = false;
    DIR* d = ::opendir("/dev/input");
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const int fd = ::open((std::string("/dev/input/") + e->d_name).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        char name[256] = {};
        ::ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
        if (device == QString::fromUtf8(name)) {
            // The zeroed second event becomes SYN_REPORT (code 0, value 0) and closes the group.
            input_event events[2] = {};
            events[0].type = EV_LED;
            events[0].code = static_cast<uint16_t>(led);
            events[0].value = on ? 1 : 0;
            events[1].type = EV_SYN;
            done = ::write(fd, events, sizeof events) == static_cast<ssize_t>(sizeof events);
        }
        ::close(fd);
    }
    ::closedir(d);
    return done;
}

// A node delivers only what happens after it is opened, so a Reader has to exist before the input
// it should see.
Reader::Reader() {
    rescan();
}

Reader::~Reader() {
    for (const Node& n : nodes_) ::close(n.fd);
}

// Nodes already open are recognised by their eventN name and kept, so their unread events are not
// lost. Non-blocking mode is essential: poll() reads each node until it is empty and would
// otherwise hang there.
void Reader::rescan() {
    DIR* d = ::opendir("/dev/input");
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const QString node = QString::fromLatin1(e->d_name);
        bool known = false;
        for (const Node& n : nodes_) known = known || n.node == node;
        if (known) continue;
        const int fd = ::open(("/dev/input/" + node).toLatin1().constData(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Event times use the wall clock by default; the monotonic clock makes Seen::usec
        // comparable with other monotonic times and immune to clock changes.
        int clock = CLOCK_MONOTONIC;
        ::ioctl(fd, EVIOCSCLOCKID, &clock);
        char name[256] = {};
        ::ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
        nodes_.push_back({fd, node, QString::fromUtf8(name)});
    }
    ::closedir(d);
}

// The wait only gives events time to arrive; every node is read afterwards whatever its outcome.
// With waitMs 0 it takes what is queued and returns.
void Reader::poll(int waitMs) {
    rescan();
    QVector<pollfd> fds;
    for (const Node& n : nodes_) fds.push_back({n.fd, POLLIN, 0});
    if (waitMs > 0 && !fds.isEmpty()) ::poll(fds.data(), fds.size(), waitMs);
    // The index advances only when the node is kept, because removing one moves the next into its
    // place.
    for (int i = 0; i < nodes_.size();) {
        input_event events[64];
        bool gone = false;
        for (;;) {
            const ssize_t n = ::read(nodes_[i].fd, events, sizeof events);
            // EAGAIN means the node is drained. End of file or another error, such as ENODEV after
            // a device is destroyed, drops the node, so a later device reusing its eventN name can
            // be opened afresh.
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) {
                gone = true;
                break;
            }
            for (size_t k = 0; k < static_cast<size_t>(n) / sizeof(input_event); ++k) {
                const input_event& e = events[k];
                // Report markers and the scan codes that accompany keys would only clutter the
                // list.
                if (e.type == EV_SYN || e.type == EV_MSC) continue;
                seen_.push_back({nodes_[i].name, nodes_[i].node, e.type, e.code, e.value,
                                 qint64(e.time.tv_sec) * 1000000 + e.time.tv_usec});
            }
        }
        if (gone) {
            ::close(nodes_[i].fd);
            nodes_.remove(i);
        } else {
            ++i;
        }
    }
}

// Starts with events already in the list, so an old match succeeds at once unless clear() was
// called before. The index carries over between polls, so each event is tested once. The list is
// checked before the deadline, so even a timeout of 0 considers what is there.
bool Reader::waitFor(const std::function<bool(const Seen&)>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    int checked = 0;
    for (;;) {
        for (; checked < seen_.size(); ++checked)
            if (pred(seen_[checked])) return true;
        if (timer.elapsed() > timeoutMs) return false;
        poll(10);
    }
}

QVector<Seen> Reader::from(const QString& device) const {
    QVector<Seen> out;
    for (const Seen& s : seen_)
        if (s.device == device) out.push_back(s);
    return out;
}

// Asks the kernel for the current key state and does not derive it from seen events, so a key
// pressed before the node was opened is found too. The poll first opens new devices and drops
// vanished ones.
QStringList Reader::heldOutsideHardware() {
    poll();
    QStringList held;
    for (const Node& n : nodes_) {
        if (n.name.startsWith(hardwareName(QString()))) continue;
        // One bit per code in 64-bit words, which relies on unsigned long being 64 bits wide:
        // BTN_LEFT, 272, is bit 16 of word 4.
        unsigned long state[(KEY_CNT + 63) / 64] = {};
        if (::ioctl(n.fd, EVIOCGKEY(sizeof state), state) < 0) continue;
        for (unsigned c = 0; c < KEY_CNT; ++c)
            if ((state[c / 64] >> (c % 64)) & 1)
                held << QStringLiteral("%1 (%2): %3").arg(n.name, n.node).arg(c);
    }
    return held;
}

QString Reader::dump() const {
    QStringList lines;
    for (const Seen& s : seen_)
        lines << QStringLiteral("%1 %2 %3 %4").arg(s.device).arg(s.type).arg(s.code).arg(s.value);
    return lines.join('\n');
}

namespace {
// Repeats act until its marker comes out, then tells whether it came from expectedDevice.
// What the reader saw stays.
bool waitUntil(Reader& reader, const std::function<void()>& act,
               const std::function<bool(const Seen&)>& marker, const QString& expectedDevice,
               int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Marks where this attempt begins, so a marker left by an earlier attempt or call is not
        // taken for the answer.
        const int from = reader.seen().size();
        act();
        int at = -1;
        // The predicate ignores its argument because waitFor starts with the oldest event; it
        // scans from this attempt's start itself. The first marker found decides, and if it came
        // from the other device the action is repeated.
        reader.waitFor(
            [&](const Seen&) {
                for (int i = from; i < reader.seen().size(); ++i)
                    if (marker(reader.seen()[i])) {
                        at = i;
                        return true;
                    }
                return false;
            },
            1000);
        if (at >= 0 && reader.seen()[at].device == expectedDevice) return true;
        QThread::msleep(10);
    }
    return false;
}
} // namespace

bool waitUntilTaken(TestDevice& mouse, Reader& reader, bool taken, int timeoutMs) {
    // Each call moves by a distance of its own, 1001 for the first and 1002 for the next, so a
    // late event from an earlier call cannot match.
    static int step = 1000;
    const int dx = ++step;
    return waitUntil(
        reader, [&] { mouse.move(dx, 0); },
        [&](const Seen& s) { return s.type == EV_REL && s.code == REL_X && s.value == dx; },
        taken ? kVirtualPointer : mouse.name(), timeoutMs);
}

bool waitUntilKeyboardTaken(TestDevice& keyboard, Reader& reader, bool taken, int timeoutMs) {
    // The marker is the release, the last event of the tap, so the key is no longer held when the
    // wait ends.
    return waitUntil(
        reader, [&] { keyboard.tap(KEY_F20); }, [](const Seen& s) { return s.isKey(KEY_F20, 0); },
        taken ? kVirtualKeyboard : keyboard.name(), timeoutMs);
}

} // namespace vmtesting
