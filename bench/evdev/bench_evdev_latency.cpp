// Latency of the evdev desktop on a real kernel (run inside the test VM as root): a uinput
// test device plays the hardware, a reader of the virtual devices plays the display server.
//  - motion and an unbound key: test device -> taken by the backend -> virtual device -> reader
//  - a bound button: its press -> the macro's first key at the virtual keyboard
//  - the same motion and key without the program: the test device read directly
// Median and p99 of one run each. Under QEMU without hardware KVM these are emulated-CPU
// figures, upper bounds for real machines.
#include "engine.h"
#include "modules.h"
#include "platform.h"
#include "tables.h"
#include "vm_input.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

using namespace testing_support;
using namespace vmtesting;

namespace {

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The event node of the device with this name, opened for reading; -1 when there is none.
int open_named(const QString& name) {
    DIR* d = opendir("/dev/input");
    if (!d) return -1;
    int found = -1;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const std::string path = std::string("/dev/input/") + e->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        char n[256] = {};
        ioctl(fd, EVIOCGNAME(sizeof n - 1), n);
        if (name == QString::fromUtf8(n) && found < 0) {
            found = fd;
            continue;
        }
        close(fd);
    }
    closedir(d);
    return found;
}

// Waits for an event of this type, code and value on fd; false after a second.
bool wait_event(int fd, unsigned type, unsigned code, int value) {
    const double deadline = now_us() + 1e6;
    for (;;) {
        input_event e[16];
        const ssize_t n = read(fd, e, sizeof e);
        for (ssize_t i = 0; i < n / ssize_t(sizeof(input_event)); ++i)
            if (e[i].type == type && e[i].code == code && e[i].value == value) return true;
        if (n < 0 && errno != EAGAIN) return false;
        if (n > 0) continue;
        const int left = int((deadline - now_us()) / 1000);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, left);
    }
}

void drain(int fd) {
    input_event e[64];
    while (read(fd, e, sizeof e) > 0) {
    }
}

struct Figures {
    std::vector<double> us;
    int lost = 0;
};

void print(const char* what, Figures f) {
    std::sort(f.us.begin(), f.us.end());
    if (f.us.empty()) {
        std::printf("%-58s no samples (%d lost)\n", what, f.lost);
        return;
    }
    const double median = f.us[f.us.size() / 2];
    const double p99 = f.us[std::min(f.us.size() - 1, f.us.size() * 99 / 100)];
    std::printf("%-58s median %7.1f us  p99 %7.1f us  (n=%zu, lost %d)\n", what, median, p99,
                f.us.size(), f.lost);
}

Figures motion(TestDevice& mouse, int reader, int rounds) {
    Figures f;
    for (int i = 1; i <= rounds; ++i) {
        drain(reader);
        const int dx = (i % 2) ? i : -i;
        const double t0 = now_us();
        mouse.move(dx, 0);
        if (wait_event(reader, EV_REL, REL_X, dx))
            f.us.push_back(now_us() - t0);
        else
            ++f.lost;
    }
    return f;
}

Figures key(TestDevice& keyboard, int reader, unsigned code, int rounds) {
    Figures f;
    for (int i = 0; i < rounds; ++i) {
        drain(reader);
        const double t0 = now_us();
        keyboard.key(code, 1);
        if (wait_event(reader, EV_KEY, code, 1))
            f.us.push_back(now_us() - t0);
        else
            ++f.lost;
        keyboard.key(code, 0);
        wait_event(reader, EV_KEY, code, 0);
    }
    return f;
}

Figures trigger(TestDevice& mouse, int reader, int rounds) {
    Figures f;
    for (int i = 0; i < rounds; ++i) {
        drain(reader);
        const double t0 = now_us();
        mouse.key(BTN_EXTRA, 1);
        if (wait_event(reader, EV_KEY, KEY_X, 1))
            f.us.push_back(now_us() - t0);
        else
            ++f.lost;
        mouse.key(BTN_EXTRA, 0);
        wait_event(reader, EV_KEY, KEY_X, 0);
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Module engine(QStringLiteral("engine"));
    auto start = engine.resolve<start_engine_fn>("start_engine");
    auto stop = engine.resolve<stop_engine_fn>("stop_engine");
    if (!start || !stop) {
        std::printf("engine library not loaded: %s\n", qPrintable(engine.error()));
        return 1;
    }
    TestDevice mouse(TestDevice::Kind::mouse, hardwareName("mouse"));
    TestDevice keyboard(TestDevice::Kind::keyboard, hardwareName("keyboard"));
    if (!mouse.ok() || !keyboard.ok()) {
        std::printf("no uinput test devices: %s\n", std::strerror(errno));
        return 1;
    }
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int triggers = std::max(10, rounds / 5);

    // Without the program: the hardware read directly.
    const int direct_mouse = open_named(mouse.name());
    const int direct_keyboard = open_named(keyboard.name());
    const Figures direct_motion = motion(mouse, direct_mouse, rounds);
    const Figures direct_key = key(keyboard, direct_keyboard, KEY_B, rounds);

    Tables tables;
    engine_profile* p = tables.profile(QString(), 1);
    engine_binding* b = tables.binding(p, 0x20D, ENGINE_ACTION_MACRO); // X button 2
    tables.step(b, 0x2D);
    tables.step(b, 0x2D | 0x01000000);
    if (start(tables.head()) == 0) {
        std::printf("the engine did not start on the %s desktop\n", plat::backend_name());
        return 1;
    }
    const int pointer = open_named(kVirtualPointer);
    const int typed = open_named(kVirtualKeyboard);
    if (pointer < 0 || typed < 0) {
        std::printf("the virtual devices are missing\n");
        return 1;
    }
    const Figures through_motion = motion(mouse, pointer, rounds);
    const Figures through_key = key(keyboard, typed, KEY_B, rounds);
    const Figures bound = trigger(mouse, typed, triggers);
    stop();

    std::printf("evdev desktop latency, one run; emulated-CPU figures where the VM runs under "
                "TCG\n");
    print("motion: test mouse -> backend -> virtual pointer", through_motion);
    print("unbound key: test keyboard -> backend -> virtual keyboard", through_key);
    print("bound X button 2 -> macro's first key at virtual keyboard", bound);
    print("without the program: motion read from the test mouse", direct_motion);
    print("without the program: key read from the test keyboard", direct_key);
    const bool ok = through_motion.lost == 0 && through_key.lost == 0 && bound.lost == 0;
    return ok ? 0 : 1;
}
