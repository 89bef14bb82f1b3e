#pragma once
// The engine's exports, loaded by name the way the GUI loads them, and the triggers the
// worker tests bind.

#include "engine.h"
#include "event_names.h"
#include "modules.h"
#include "sim_driver.h"
#include "tables.h"

#include <QStringList>

namespace worker_tests {

struct EngineExports {
    testing_support::Module module{QStringLiteral("engine")};
    start_engine_fn start = nullptr;
    stop_engine_fn stop = nullptr;
    get_run_fn getRun = nullptr;
    set_run_fn setRun = nullptr;
    check_script_fn checkScript = nullptr;

    bool resolve() {
        start = module.resolve<start_engine_fn>("start_engine");
        stop = module.resolve<stop_engine_fn>("stop_engine");
        getRun = module.resolve<get_run_fn>("get_run");
        setRun = module.resolve<set_run_fn>("set_run");
        checkScript = module.resolve<check_script_fn>("check_script");
        return start && stop && getRun && setRun && checkScript;
    }
};

// Hardware keys the tests bind as triggers.
struct Key {
    uint32_t vk, scan;
};
constexpr Key kF1{0x70, 0x3B}, kF2{0x71, 0x3C}, kF3{0x72, 0x3D};

// Presses and releases a key as hardware input; true when the engine withheld both.
inline bool tap(Key key, uint32_t time = 0) {
    const bool down = testing_support::keyPress(key.vk, key.scan, time) == 1;
    const bool up = testing_support::keyRelease(key.vk, key.scan, time) == 1;
    return down && up;
}

// A macro that types Z. Jobs run in order, so once its inputs are seen, every job queued
// before it has ended.
inline engine_binding* bindMarker(testing_support::Tables& t, engine_profile* p, Key key) {
    engine_binding* b = t.binding(p, key.scan, ENGINE_ACTION_MACRO);
    t.step(b, testing_support::code("Z"));
    t.step(b, testing_support::release("Z"));
    return b;
}
inline QStringList markerLines() {
    return {QStringLiteral("key down vk=5a scan=2c inj"),
            QStringLiteral("key up vk=5a scan=2c inj")};
}

} // namespace worker_tests
