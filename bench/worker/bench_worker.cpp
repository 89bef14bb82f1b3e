// Figures of the action worker, through engine.so on the simulated desktop:
//  - trigger to action: a hardware press of a bound key until the first injected input of
//    its macro, seen by a key hook of our own (installed last, so it is called first);
//  - macro timing: 100 steps of 10 ms, each step's injected input against its schedule;
//  - check_script("pass"): the first (which starts the interpreter) and those after it;
//  - stop_engine while a 10-second macro plays, while `while True: pass` runs, and while the
//    system holds one of a macro's inputs up.
#include "engine.h"
#include "modules.h"
#include "platform.h"
#include "sim.h"
#include "tables.h"
#include "winvalues.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kF1Vk = 0x70, kF1Scan = 0x3B, kScanA = 0x1E;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median, p99, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * v.size()))]; };
    return {at(0.5), at(0.99), v.back()};
}

// Records when each injected key input reaches the hooks.
struct InjectedClock {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Clock::time_point> times;

    static plat::Verdict hook(void* context, const plat::KeyEvent& e) {
        if (e.flags & win::LLKHF_INJECTED) {
            auto* self = static_cast<InjectedClock*>(context);
            const auto now = Clock::now();
            {
                std::lock_guard<std::mutex> g(self->lock);
                self->times.push_back(now);
            }
            self->arrived.notify_all();
        }
        return plat::Verdict::pass;
    }

    bool wait_for(size_t count) {
        std::unique_lock<std::mutex> g(lock);
        return arrived.wait_for(g, std::chrono::seconds(10), [&] { return times.size() >= count; });
    }
};

struct Exports {
    start_engine_fn start;
    stop_engine_fn stop;
    check_script_fn check;
};

void press(uint32_t vk, uint32_t scan) {
    vsim_key(win::WM_KEYDOWN, vk, scan, 0, 0);
    vsim_key(win::WM_KEYUP, vk, scan, win::LLKHF_UP, 0);
}

void triggerToAction(const Exports& x) {
    testing_support::Tables t;
    auto* b = t.binding(t.profile(QString(), 1), kF1Scan, ENGINE_ACTION_MACRO);
    t.step(b, kScanA);
    t.step(b, 0x1000000 | kScanA);
    vsim_reset();
    x.start(t.head());
    InjectedClock clock;
    plat::desktop().install_key_hook(&InjectedClock::hook, &clock);

    constexpr int kPresses = 2000;
    std::vector<double> latency;
    for (int i = 0; i < kPresses; ++i) {
        // Let the worker settle into its idle wait, as between real presses.
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 3000 : 300));
        const auto start = Clock::now();
        press(kF1Vk, kF1Scan);
        if (!clock.wait_for(2 * (i + 1))) {
            std::printf("  press %d: no macro input\n", i);
            break;
        }
        latency.push_back(ms(clock.times[2 * i] - start));
    }
    x.stop();
    vsim_reset();
    const Stats s = stats(latency);
    std::printf("trigger to first injected input, %zu presses (ms): median %.3f  p99 %.3f  max "
                "%.3f\n",
                latency.size(), s.median, s.p99, s.max);
}

void macroTiming(const Exports& x) {
    constexpr int kSteps = 100, kDelay = 10, kRuns = 5;
    testing_support::Tables t;
    auto* b = t.binding(t.profile(QString(), 1), kF1Scan, ENGINE_ACTION_MACRO);
    for (int i = 0; i < kSteps; ++i) t.step(b, (i % 2 ? 0x1000000 : 0) | kScanA, kDelay);
    vsim_reset();
    x.start(t.head());
    InjectedClock clock;
    plat::desktop().install_key_hook(&InjectedClock::hook, &clock);

    std::vector<double> error, total;
    for (int run = 0; run < kRuns; ++run) {
        press(kF1Vk, kF1Scan);
        if (!clock.wait_for(size_t(kSteps) * (run + 1))) break;
        // The macro's modifier release adds nothing here: no step holds a modifier.
        const auto first = clock.times[size_t(kSteps) * run];
        for (int i = 0; i < kSteps; ++i) {
            const auto due = first + std::chrono::milliseconds(kDelay * i);
            error.push_back(ms(clock.times[size_t(kSteps) * run + i] - due));
        }
        total.push_back(ms(clock.times[size_t(kSteps) * run + kSteps - 1] - first));
        std::this_thread::sleep_for(std::chrono::milliseconds(kDelay + 20)); // the last delay
    }
    x.stop();
    vsim_reset();
    const Stats s = stats(error);
    std::printf("macro of %d steps x %d ms, %d runs, step start minus schedule (ms): median %.3f  "
                "p99 %.3f  max %.3f; first to last step %.1f ms (schedule %d)\n",
                kSteps, kDelay, kRuns, s.median, s.p99, s.max, stats(total).median,
                kDelay * (kSteps - 1));
}

void checkScriptCost(const Exports& x) {
    constexpr int kRuns = 50;
    std::vector<double> cost;
    // The first starts the library's interpreter, which loads the standard library and site.
    const auto first = Clock::now();
    const int first_result = x.check("pass");
    std::printf("check_script(\"pass\"), first (interpreter start) (ms): %.2f%s\n",
                ms(Clock::now() - first), first_result == 0 ? "" : "  (returned an error)");
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const int result = x.check("pass");
        cost.push_back(ms(Clock::now() - start));
        if (result != 0) std::printf("  check_script(\"pass\") returned %d\n", result);
    }
    const Stats s = stats(cost);
    std::printf("check_script(\"pass\"), %d runs after it (ms): median %.2f  p99 %.2f  max %.2f\n",
                kRuns, s.median, s.p99, s.max);
}

void stopDuring(const Exports& x, const char* what, bool script) {
    constexpr int kRuns = 10;
    std::vector<double> stop;
    for (int i = 0; i < kRuns; ++i) {
        testing_support::Tables t;
        auto* b = t.binding(t.profile(QString(), 1), kF1Scan,
                            script ? ENGINE_ACTION_SCRIPT : ENGINE_ACTION_MACRO);
        if (script) {
            testing_support::Tables::setScript(b, "while True:\n    pass\n");
        } else {
            t.step(b, 0x1002E, 10000);
            t.step(b, 0x101002E);
        }
        vsim_reset();
        x.start(t.head());
        press(kF1Vk, kF1Scan);
        if (script)
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // it is running
        else
            vsim_wait_seen(2, 10000);
        const auto start = Clock::now();
        x.stop();
        stop.push_back(ms(Clock::now() - start));
        if (vsim_key_down(win::VK_LCONTROL)) std::printf("  left Ctrl left down\n");
    }
    vsim_reset();
    const Stats s = stats(stop);
    std::printf("stop_engine during %s, %d runs (ms): median %.3f  max %.3f\n", what, kRuns,
                s.median, s.max);
}

// A macro whose first input the system holds up for 2 s: stop_engine leaves the worker
// behind after its wait instead of waiting for the input.
void stopDuringStall(const Exports& x) {
    constexpr int kRuns = 3;
    std::vector<double> stop;
    for (int i = 0; i < kRuns; ++i) {
        testing_support::Tables t;
        auto* b = t.binding(t.profile(QString(), 1), kF1Scan, ENGINE_ACTION_MACRO);
        t.step(b, kScanA);
        t.step(b, 0x1000000 | kScanA);
        vsim_reset();
        x.start(t.head());
        vsim_stall_next_injection(2000);
        press(kF1Vk, kF1Scan);
        if (!vsim_wait_stalling(10000)) std::printf("  the macro's input never came\n");
        const auto start = Clock::now();
        x.stop();
        stop.push_back(ms(Clock::now() - start));
        vsim_wait_seen(2, 10000); // the worker left behind lets go of A, from its own copy
    }
    vsim_reset();
    const Stats s = stats(stop);
    std::printf("stop_engine while an input is held up for 2 s, %d runs (ms): median %.1f  max "
                "%.1f\n",
                kRuns, s.median, s.max);
}

} // namespace

int main() {
    testing_support::Module engine(QStringLiteral("engine"));
    if (!engine.loaded()) {
        std::printf("engine not loaded: %s\n", qPrintable(engine.error()));
        return 1;
    }
    const Exports x{engine.resolve<start_engine_fn>("start_engine"),
                    engine.resolve<stop_engine_fn>("stop_engine"),
                    engine.resolve<check_script_fn>("check_script")};
    if (!x.start || !x.stop || !x.check) return 1;

    triggerToAction(x);
    macroTiming(x);
    checkScriptCost(x);
    stopDuring(x, "a 10-second macro delay", false);
    stopDuring(x, "while True: pass", true);
    stopDuringStall(x);
    return 0;
}
