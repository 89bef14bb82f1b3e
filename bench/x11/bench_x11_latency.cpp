// Trigger-to-action latency on a real X server (a private Xvfb): an XTest press of X button
// 2 bound to a macro typing "a", until the KeyPress of "a" reaches a focused window of ours;
// beside it, in the same run, unbound keys passing through (one nobody grabs: the server's
// floor; one grabbed for another program's profile: the cost of our grab and of sending the
// press on again), and Debian's sxhkd bound to button9 -> "xdotool key a", which a Linux user
// would pick today (left out with --ours-only). The chords: the same press made while the
// left button is held (a player firing), and F8 bound to a macro typing "a", tapped with the
// left button held.
#include "engine.h"
#include "modules.h"
#include "tables.h"
#include "x_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_support;
using namespace xtesting;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPresses = 250;
constexpr unsigned kKeycodeA = 38, kKeycodeB = 56, kKeycodeC = 54, kKeycodeF8 = 74;

struct Window_ {
    Display* d = nullptr;
    Window w = 0;
};

Window_ openWindow() {
    Window_ win;
    win.d = XOpenDisplay(nullptr);
    if (!win.d) return win;
    const int s = DefaultScreen(win.d);
    win.w = XCreateSimpleWindow(win.d, RootWindow(win.d, s), 0, 0, DisplayWidth(win.d, s),
                                DisplayHeight(win.d, s), 0, 0, 0);
    XSelectInput(win.d, win.w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(win.d, win.w);
    for (;;) {
        XEvent e;
        XNextEvent(win.d, &e);
        if (e.type == MapNotify) break;
    }
    XSetInputFocus(win.d, win.w, RevertToParent, CurrentTime);
    XWarpPointer(win.d, None, win.w, 0, 0, 0, 0, 10, 10);
    XSync(win.d, False);
    return win;
}

// Waits for a key event of this type and key code; false after timeoutMs.
bool waitKey(Window_& win, int type, unsigned keycode, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(win.d)) {
            XEvent e;
            XNextEvent(win.d, &e);
            if (e.type == type && e.xkey.keycode == keycode) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(win.d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

void drain(Window_& win) {
    XSync(win.d, False);
    while (XPending(win.d)) {
        XEvent e;
        XNextEvent(win.d, &e);
    }
}

struct Figures {
    double median = 0, p99 = 0;
    int lost = 0;
};

// Presses with press(), releases with release(), timing press -> KeyPress of `arrives`.
// before() and after() frame each press, outside the time (a button held meanwhile).
Figures measure(Window_& win, unsigned arrives, const std::function<void()>& press,
                const std::function<void()>& release, const std::function<void()>& before = {},
                const std::function<void()>& after = {}) {
    std::vector<double> ms;
    Figures f;
    for (int i = 0; i < kPresses; ++i) {
        drain(win);
        if (before) before();
        const auto t0 = Clock::now();
        press();
        const bool got = waitKey(win, KeyPress, arrives, 1000);
        const auto t1 = Clock::now();
        release();
        if (!got) {
            if (after) after();
            ++f.lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        waitKey(win, KeyRelease, arrives, 1000);
        if (after) after();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("%-58s median %7.3f ms  p99 %7.3f ms  lost %d of %d\n", what, f.median, f.p99,
                f.lost, kPresses);
    std::fflush(stdout);
}

bool haveProgram(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The comparison needs sxhkd and xdotool: installed through apt-get when missing.
bool ensureTools() {
    if (haveProgram("sxhkd") && haveProgram("xdotool")) return true;
    std::printf("installing sxhkd and xdotool\n");
    std::fflush(stdout);
    QStringList command = {"apt-get", "install", "-y", "-qq", "--no-install-recommends",
                           "sxhkd",   "xdotool"};
    if (::geteuid() != 0) command.prepend("sudo");
    const QString program = command.takeFirst();
    QProcess::execute(program, command);
    return haveProgram("sxhkd") && haveProgram("xdotool");
}

} // namespace

int main(int argc, char** argv) {
    // Our own XTest presses stand for the hardware here.
    ::setenv("VORNIK_PLATFORM", "x11", 1);
    ::setenv("VORNIK_X11_XTEST_IS_HARDWARE", "1", 1);
    QCoreApplication app(argc, argv);
    const bool oursOnly = app.arguments().contains(QStringLiteral("--ours-only"));
    const bool tools = !oursOnly && ensureTools();

    XServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_x11_latency: %s\n", qPrintable(error));
        return 1;
    }
    Window_ win = openWindow();
    Display* typist = XOpenDisplay(nullptr);
    if (!win.d || !typist) {
        std::fprintf(stderr, "bench_x11_latency: no display\n");
        return 1;
    }
    auto buttonOf = [&](unsigned which, bool down) {
        XTestFakeButtonEvent(typist, which, down ? True : False, CurrentTime);
        XFlush(typist);
    };
    auto button = [&](bool down) { buttonOf(9, down); };
    auto key = [&](unsigned keycode, bool down) {
        XTestFakeKeyEvent(typist, keycode, down ? True : False, CurrentTime);
        XFlush(typist);
    };

    Module engine(QStringLiteral("engine"));
    auto start = engine.resolve<start_engine_fn>("start_engine");
    auto stop = engine.resolve<stop_engine_fn>("stop_engine");
    if (!start || !stop) {
        std::fprintf(stderr, "bench_x11_latency: %s\n", qPrintable(engine.error()));
        return 1;
    }
    Tables tables;
    engine_profile* fallback = tables.profile(QString(), 1);
    engine_binding* b = tables.binding(fallback, 0x20D, ENGINE_ACTION_MACRO);
    tables.step(b, 0x1E);
    tables.step(b, 0x100001E);
    engine_binding* f8 = tables.binding(fallback, 0x42, ENGINE_ACTION_MACRO);
    tables.step(f8, 0x1E);
    tables.step(f8, 0x100001E);
    // B is grabbed for another program's profile: in ours it passes, sent on again.
    engine_profile* other = tables.profile(QStringLiteral("another-program"));
    tables.step(tables.binding(other, 0x30, ENGINE_ACTION_MACRO), 0x1E);

    std::printf("X server %s, %d presses each\n", qPrintable(server.display()), kPresses);
    if (start(tables.head()) == 0) {
        std::fprintf(stderr, "bench_x11_latency: the engine could not install its hooks\n");
        return 1;
    }
    const Figures ours = measure(
        win, kKeycodeA, [&] { button(true); }, [&] { button(false); });
    const Figures floor = measure(
        win, kKeycodeC, [&] { key(kKeycodeC, true); }, [&] { key(kKeycodeC, false); });
    const Figures replayed = measure(
        win, kKeycodeB, [&] { key(kKeycodeB, true); }, [&] { key(kKeycodeB, false); });
    auto leftDown = [&] { buttonOf(1, true); };
    auto leftUp = [&] { buttonOf(1, false); };
    const Figures chord = measure(
        win, kKeycodeA, [&] { button(true); }, [&] { button(false); }, leftDown, leftUp);
    // A key's macro waits for the key's release: the tap is the trigger.
    const Figures keyChord = measure(
        win, kKeycodeA,
        [&] {
            key(kKeycodeF8, true);
            key(kKeycodeF8, false);
        },
        [] {}, leftDown, leftUp);
    stop();
    print("vornik: X button 2 -> macro \"a\"", ours);
    print("vornik: X button 2 -> \"a\", left held (not withheld)", chord);
    print("vornik: F8 tap -> \"a\", left held", keyChord);
    print("unbound key, not grabbed (the server's floor)", floor);
    print("unbound key, grabbed for another profile (sent on)", replayed);

    if (oursOnly) return 0;
    if (!tools) {
        std::printf("sxhkd: not available (apt-get failed), no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString config = dir.filePath("sxhkdrc");
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("button9\n    xdotool key a\n");
    }
    QProcess sxhkd;
    sxhkd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sxhkd.start(QStringLiteral("sxhkd"), {QStringLiteral("-c"), config});
    sxhkd.waitForStarted(5000);
    // Ready once its grab answers.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        drain(win);
        button(true);
        ready = waitKey(win, KeyPress, kKeycodeA, 100);
        button(false);
    }
    if (!ready) {
        std::printf("sxhkd: did not answer, no comparison\n");
        return 0;
    }
    waitKey(win, KeyRelease, kKeycodeA, 1000);
    const Figures theirs = measure(
        win, kKeycodeA, [&] { button(true); }, [&] { button(false); });
    sxhkd.terminate();
    sxhkd.waitForFinished(3000);
    print("sxhkd: button9 -> xdotool key a", theirs);
    const bool medianOk = ours.median * 10 <= theirs.median;
    const bool p99Ok = ours.p99 * 5 <= theirs.p99;
    std::printf("target (no press lost, median <= sxhkd/10, p99 <= sxhkd/5): %s\n",
                ours.lost == 0 && medianOk && p99Ok ? "met" : "NOT met");
    return 0;
}
