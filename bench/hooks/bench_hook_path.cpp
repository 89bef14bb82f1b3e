// Cost of the hook path per event: form one code and offer it to a current profile of 50
// bindings. Prints nanoseconds per event.
#include "engine_core.h"
#include "event_code.h"
#include "platform.h"
#include "sim.h"
#include "tables.h"
#include "winvalues.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

uint32_t lookup(uint32_t vk) {
    return plat::desktop().vk_to_scan(vk);
}

template <typename Fn> double nsPerCall(int n, Fn&& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) fn(i);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}

volatile int g_sink;

} // namespace

int main() {
    testing_support::Tables t;
    auto* profile = t.profile(QString(), 1);
    // 50 key bindings with Ctrl; the last one is the one pressed.
    for (uint32_t i = 0; i < 50; ++i) t.binding(profile, 0x10000 | (0x02 + i), 2);
    const uint32_t lastScan = 0x02 + 49;

    engine::Run run;
    run.profiles = t.head();
    run.current = profile;
    run.held_modifiers = 0x10000;

    constexpr int kN = 2'000'000;
    const double miss = nsPerCall(kN, [&](int i) {
        const uint32_t code = codes::form_key_code(win::WM_KEYDOWN, 'Z', 0x60 + (i & 7), 0,
                                                   run.held_modifiers, lookup);
        g_sink = engine::offer_trigger(run, code, uint32_t(i), 0);
    });
    const double releaseHit = nsPerCall(kN, [&](int i) {
        const uint32_t code =
            codes::form_key_code(win::WM_KEYUP, 'X', lastScan, 0x80, run.held_modifiers, lookup);
        g_sink = engine::offer_trigger(run, code, uint32_t(i), 0x80);
    });
    const double mouseMiss = nsPerCall(kN, [&](int i) {
        const uint32_t code = codes::form_mouse_code(win::WM_XBUTTONDOWN, 0x10000);
        g_sink = engine::offer_trigger(run, code, uint32_t(i), 0);
    });
    // A press queues a job; drain in batches outside the hook's share of the work.
    constexpr int kBatch = 1000;
    double pressHit = 0;
    for (int batch = 0; batch < kN / kBatch; ++batch) {
        pressHit += nsPerCall(kBatch, [&](int i) {
            const uint32_t code =
                codes::form_key_code(win::WM_KEYDOWN, 'X', lastScan, 0, run.held_modifiers, lookup);
            g_sink = engine::offer_trigger(run, code, uint32_t(i), 0);
        });
        while (engine::engine_job* job = engine::pop_job(run)) engine::free_job(job);
    }
    pressHit /= kN / kBatch;

    // Each key event checks every tracked modifier against the system's key state.
    const double asyncQuery = nsPerCall(
        kN, [&](int) { g_sink = plat::desktop().async_key_down(win::VK_LCONTROL) ? 1 : 0; });

    std::printf("hook path, current profile of 50 bindings, ns per event:\n");
    std::printf("  key, no match (walks all 50)      %8.1f\n", miss);
    std::printf("  key release (its press's mark)    %8.1f\n", releaseHit);
    std::printf("  key press, matches the 50th + job %8.1f\n", pressHit);
    std::printf("  mouse button, no match            %8.1f\n", mouseMiss);
    std::printf("  + per held modifier, key state    %8.1f\n", asyncQuery);
    return 0;
}
