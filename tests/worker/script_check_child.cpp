// Runs check_script of engine.so on each argument in turn and prints each result on a line of
// its own, then "alive": the script tests start it with an environment of its own, in which
// the interpreter may be unable to start, or from a folder of its own, beside a library that
// takes the runtime's name. Two arguments are steps instead of scripts:
//   --remove=<file>  deletes a file (the program folder's runtime) and prints "removed";
//   --engine         runs the engine on the simulated desktop with a script bound to F1 and a
//                    macro typing Z bound to F2, presses both, and prints "macro after script
//                    played" once Z came, then "stopped in <ms>" for stop_engine.
#include "engine.h"
#include "modules.h"
#include "sim_driver.h"
#include "tables.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

bool run_engine(testing_support::Module& engine) {
    const auto start = engine.resolve<start_engine_fn>("start_engine");
    const auto stop = engine.resolve<stop_engine_fn>("stop_engine");
    if (!start || !stop) return false;
    testing_support::SimReset reset;
    testing_support::Tables t;
    engine_profile* p = t.profile(QString(), 1);
    testing_support::Tables::setScript(t.binding(p, 0x3B, ENGINE_ACTION_SCRIPT), "pass\n");
    engine_binding* marker = t.binding(p, 0x3C, ENGINE_ACTION_MACRO);
    t.step(marker, 0x2C);
    t.step(marker, 0x100002C);
    start(t.head());
    for (uint32_t vk : {0x70u, 0x71u}) {
        testing_support::keyPress(vk, vk == 0x70 ? 0x3B : 0x3C);
        testing_support::keyRelease(vk, vk == 0x70 ? 0x3B : 0x3C);
    }
    if (vsim_wait_seen(2, 20000)) std::printf("macro after script played\n");
    QElapsedTimer timer;
    timer.start();
    stop();
    std::printf("stopped in %lld ms\n", static_cast<long long>(timer.elapsed()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    testing_support::Module engine(QStringLiteral("engine"));
    const auto check = engine.resolve<check_script_fn>("check_script");
    if (!check) {
        std::fprintf(stderr, "engine.so or check_script missing: %s\n", qPrintable(engine.error()));
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--remove=", 9) == 0) {
            if (QFile::remove(QString::fromLocal8Bit(argv[i] + 9))) std::printf("removed\n");
        } else if (std::strcmp(argv[i], "--engine") == 0) {
            if (!run_engine(engine)) return 2;
        } else {
            std::printf("%d\n", check(argv[i]));
        }
        std::fflush(stdout);
    }
    std::printf("alive\n");
    return 0;
}
