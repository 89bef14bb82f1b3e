#include "soak.h"

#include "engine.h"
#include "modules.h"
#include "sim.h"
#include "tables.h"
#include "winvalues.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

// Triggers by scan code: F1 a short macro, F2 a paste, F3 a short script, F4 a long macro,
// F5 a long script; X button 1 runs a program. The game profile binds F1 to a folder.
constexpr uint32_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
constexpr uint32_t kScanQ = 0x10, kScanW = 0x11; // what the macros type
constexpr uint32_t kVkQ = 0x51, kVkW = 0x57, kVkV = 0x56;
// The sim's file of scripts that ran to their end: each script appends one line.
QByteArray g_marks;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void buildTables(Tables& t, const QByteArray& marks) {
    engine_profile* standard = t.profile(QString(), 1);
    engine_binding* shortMacro = t.binding(standard, kF1, ENGINE_ACTION_MACRO);
    t.step(shortMacro, kScanQ, 1);
    t.step(shortMacro, kScanQ | 0x01000000u, 0);
    engine_binding* paste = t.binding(standard, kF2, ENGINE_ACTION_PASTE);
    Tables::setPasteText(paste, QStringLiteral("soak"));
    engine_binding* script = t.binding(standard, kF3, ENGINE_ACTION_SCRIPT);
    Tables::setScript(script, "with open(" + marks + ", 'a') as f: f.write('s\\n')\n");
    // Long enough to be cut: W held for a second in small steps.
    engine_binding* longMacro = t.binding(standard, kF4, ENGINE_ACTION_MACRO);
    t.step(longMacro, kScanW, 10);
    for (int i = 0; i < 100; ++i) t.step(longMacro, 0, 10);
    t.step(longMacro, kScanW | 0x01000000u, 0);
    engine_binding* longScript = t.binding(standard, kF5, ENGINE_ACTION_SCRIPT);
    Tables::setScript(longScript, "import time\nfor i in range(200): time.sleep(0.005)\n");
    engine_binding* run = t.binding(standard, 0x20C, ENGINE_ACTION_RUN);
    Tables::setFile(run, QStringLiteral("C:\\tools\\x.exe"));

    engine_profile* game = t.profile(QStringLiteral("game.exe"));
    engine_binding* explore = t.binding(game, kF1, ENGINE_ACTION_EXPLORE);
    Tables::setFile(explore, QStringLiteral("C:\\games"));
    engine_binding* gamePaste = t.binding(game, kF2, ENGINE_ACTION_PASTE);
    Tables::setPasteText(gamePaste, QStringLiteral("gg"));
}

size_t countSeen(uint32_t device, uint32_t message, uint32_t vk, bool injected) {
    size_t n = 0;
    vsim_input in;
    for (size_t i = 0; vsim_seen_get(i, &in); ++i)
        if (in.device == device && in.message == message && (!vk || in.vk == vk) &&
            ((in.flags & win::LLKHF_INJECTED) != 0) == injected)
            ++n;
    return n;
}

size_t scriptMarks() {
    QFile f(QString::fromUtf8(g_marks));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<size_t>(f.readAll().count('\n'));
}

// One feeding thread: presses and releases (each press released before the thread's next
// press of that key), clicks, wheel turns and movement, one bound press in about forty.
int feed(int count, unsigned seed, std::atomic<int>& withheld) {
    std::mt19937 rng(seed);
    const uint32_t bound[] = {kF1, kF2, kF3, kF1, kF2, kF3, 0}; // 0: X button 1
    const uint32_t plain[] = {0x1E, 0x1F, 0x20, 0x21, 0x2C, 0x2D, 0x39};
    int fed = 0;
    while (fed < count) {
        const unsigned pick = rng() % 40;
        if (pick == 0) {
            const uint32_t scan = bound[rng() % 7];
            if (scan) {
                withheld += vsim_key(win::WM_KEYDOWN, 0, scan, 0, 0);
                vsim_key(win::WM_KEYUP, 0, scan, win::LLKHF_UP, 0);
            } else {
                withheld += vsim_mouse(win::WM_XBUTTONDOWN, 0x10000, 0, 0);
                vsim_mouse(win::WM_XBUTTONUP, 0x10000, 0, 0);
            }
            fed += 2;
        } else if (pick < 20) {
            const uint32_t scan = plain[rng() % 7];
            const bool shift = rng() % 4 == 0;
            if (shift) vsim_key(win::WM_KEYDOWN, win::VK_LSHIFT, 0x2A, 0, 0);
            vsim_key(win::WM_KEYDOWN, 0, scan, 0, 0);
            vsim_key(win::WM_KEYUP, 0, scan, win::LLKHF_UP, 0);
            if (shift) vsim_key(win::WM_KEYUP, win::VK_LSHIFT, 0x2A, win::LLKHF_UP, 0);
            fed += shift ? 4 : 2;
        } else if (pick < 25) {
            vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 0);
            vsim_mouse(win::WM_LBUTTONUP, 0, 0, 0);
            fed += 2;
        } else if (pick < 28) {
            vsim_mouse(win::WM_MOUSEWHEEL, (rng() % 2 ? 120u : 0xFF88u) << 16, 0, 0);
            ++fed;
        } else {
            vsim_mouse(win::WM_MOUSEMOVE, 0, 0, 0);
            ++fed;
        }
    }
    return fed;
}

// Presses and releases one bound key; true when the engine withheld the press.
bool trigger(uint32_t scan) {
    const bool withheld = vsim_key(win::WM_KEYDOWN, 0, scan, 0, 0) == 1;
    vsim_key(win::WM_KEYUP, 0, scan, win::LLKHF_UP, 0);
    return withheld;
}

} // namespace

long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

Result run(const Options& options) {
    Result r;
    Module engine(QStringLiteral("engine"));
    r.engineLoaded = engine.loaded();
    if (!r.engineLoaded) return r;
    const auto start = engine.resolve<start_engine_fn>("start_engine");
    const auto stop = engine.resolve<stop_engine_fn>("stop_engine");
    if (!start || !stop) {
        r.engineLoaded = false;
        return r;
    }

    char dir[] = "/tmp/vornik-soak-XXXXXX";
    if (!mkdtemp(dir)) return r;
    g_marks = QByteArray(dir) + "/scripts";
    vsim_reset();
    Tables tables;
    buildTables(tables, "'" + g_marks + "'");

    // Hardware events from several threads, foreground switches from one more.
    start(tables.head());
    std::atomic<int> withheld{0};
    std::atomic<bool> feeding{true};
    std::thread switcher([&] {
        const char* images[] = {"C:\\games\\game.exe", "C:\\work\\editor.exe", nullptr};
        for (int i = 0; feeding; ++i) {
            vsim_set_foreground(i % 3 == 2 ? 0 : uintptr_t(100 + i % 3), 10 + i % 3, images[i % 3]);
            ++r.foregroundSwitches;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto eventsStart = Clock::now();
    std::vector<std::thread> feeders;
    std::vector<int> fed(options.feeders, 0);
    for (int i = 0; i < options.feeders; ++i)
        feeders.emplace_back(
            [&, i] { fed[i] = feed(options.events / options.feeders, 1000u + i, withheld); });
    for (std::thread& t : feeders) t.join();
    feeding = false;
    switcher.join();
    // The worker catches up with the queue before the stop, which would drop what is left.
    vsim_set_foreground(0, 0, nullptr);
    const auto carried = [&] {
        r.shellRequests = vsim_shell_count();
        r.pastes = countSeen(VSIM_KEYBOARD, win::WM_KEYDOWN, kVkV, true);
        r.macroKeys = countSeen(VSIM_KEYBOARD, win::WM_KEYDOWN, kVkQ, true);
        r.scriptRuns = scriptMarks();
        return r.shellRequests + r.pastes + r.macroKeys + r.scriptRuns;
    };
    const auto drainUntil = Clock::now() + std::chrono::seconds(60);
    while (carried() < size_t(withheld.load()) && Clock::now() < drainUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop();
    r.eventsSeconds = ms(Clock::now() - eventsStart) / 1000.0;
    for (int n : fed) r.eventsFed += n;
    r.pressesWithheld = withheld;
    r.jobsCarriedOut = carried();

    // Start/stop cycles, some cut in the middle of a long macro or a long script.
    const auto cyclesStart = Clock::now();
    const int sampleEvery = std::max(1, options.cycles / std::max(1, options.samples));
    r.residentKb.push_back(residentKb());
    for (int c = 0; c < options.cycles; ++c) {
        vsim_seen_clear();
        start(tables.head());
        const int phase = options.cutEvery > 0 ? c % options.cutEvery : -1;
        if (phase == 0) {
            // Stop once the macro has pressed W and is waiting out its pauses.
            if (trigger(kF4) && vsim_wait_seen(1, 2000)) ++r.cutMidMacro;
        } else if (phase == 1) {
            if (trigger(kF5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                ++r.cutMidScript;
            }
        } else {
            trigger(c % 2 ? kF2 : 0x1E);
            vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 0);
            vsim_mouse(win::WM_LBUTTONUP, 0, 0, 0);
        }
        const auto stopStart = Clock::now();
        stop();
        r.longestStopMs = std::max(r.longestStopMs, ms(Clock::now() - stopStart));
        ++r.cyclesRun;
        if ((c + 1) % sampleEvery == 0) r.residentKb.push_back(residentKb());
    }
    r.cyclesSeconds = ms(Clock::now() - cyclesStart) / 1000.0;

    r.hooksLeft = vsim_hook_count();
    r.timersLeft = vsim_timer_count();
    for (uint32_t vk = 1; vk < 256; ++vk)
        if (vsim_key_down(vk)) r.keysLeftDown.push_back(vk);
    vsim_reset();
    QFile::remove(QString::fromUtf8(g_marks));
    rmdir(dir);
    return r;
}

} // namespace soak
