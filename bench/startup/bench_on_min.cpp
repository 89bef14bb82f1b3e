// Hiding the main window to the tray (on_min: hide, stop, release, compile, start the engine)
// with a database of 20 profiles x 9 bindings, each binding a macro of 100 steps; the window
// is restored between rounds. Prints the median and the slowest round.

#include "../../tests/ui/ui_support.h"
#include "bench_database.h"
#include "nuv.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kProfiles = 20;
constexpr int kButtons = 9;
constexpr int kSteps = 100;
constexpr int kRounds = 30;

constexpr BenchDatabaseSize kSize{kProfiles, kButtons, kSteps, true};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui_support::ProgramFolder folder;
    if (!folder.copyInstalledDb() || !folder.writeSettings() || !folder.writeDefaultModel())
        return 1;
    folder.linkLibraries();
    Nuv window(folder.path());
    if (window.startFailure() != Nuv::startOk || !window.engineHost().isLoaded()) {
        std::fprintf(stderr, "the window or the engine did not start\n");
        return 1;
    }
    if (!fillBenchDatabase(window.database(), kSize)) {
        std::fprintf(stderr, "filling the database failed\n");
        return 1;
    }
    window.show();
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.on_min();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        window.on_restore();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("on_min with %d profiles x %d bindings x %d macro steps, %d rounds:\n", kProfiles,
                kButtons, kSteps, kRounds);
    std::printf("  median %.2f ms, slowest %.2f ms (target < 50 ms)\n", ms[ms.size() / 2],
                ms.back());
    return 0;
}
