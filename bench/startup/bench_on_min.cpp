// Hiding the main window to the tray (on_min: hide, stop, release, compile, start the engine)
// with a database of 20 profiles x 9 bindings, each binding a macro of 100 steps; the window
// is restored between rounds. Prints the median and the slowest round.

#include "../../tests/ui/ui_support.h"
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

bool fill(ConfigDatabase& db) {
    QSqlDatabase handle = db.handle();
    if (!handle.transaction()) return false;
    for (int p = 1; p <= kProfiles; ++p) {
        if (!db.insertProfile(QStringLiteral("profile %1").arg(p),
                              QStringLiteral("app%1.exe").arg(p)))
            return false;
        const auto profile = db.profileIdByName(QStringLiteral("profile %1").arg(p));
        if (!profile) return false;
        db.createKeymapFor(*profile);
        for (int b = 1; b <= kButtons; ++b) {
            const QString name = QStringLiteral("macro %1.%2").arg(p).arg(b);
            if (!db.insertMacro(name)) return false;
            const auto id = db.macroIdByName(name);
            if (!id) return false;
            db.createStepsFor(*id);
            for (int s = 0; s < kSteps; ++s) {
                const bool pause = s % 3 == 2;
                if (!db.insertStep(*id, pause ? 0 : 1,
                                   pause ? 15u : (0x1Eu | (s % 3 ? 0x1000000u : 0u))))
                    return false;
            }
            if (!db.setKeymapRow(*profile, b, 0x20Cu + b, 8, name)) return false;
        }
    }
    return handle.commit();
}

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
    if (!fill(window.database())) {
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
