// The engine soak with its full figures: 100,000 mixed hardware events from four threads
// with foreground switches while the worker plays macros, pastes and runs scripts, then 1,000
// start/stop cycles, one in fifty cut mid-macro and one in fifty mid-script. Prints what the
// worker carried out, how long it took, the resident memory across the cycles and what was
// left behind. Options: events=N cycles=N feeders=N.
#include "soak.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    soak::Options o;
    for (const QString& arg : app.arguments().mid(1)) {
        const QStringList kv = arg.split(QLatin1Char('='));
        if (kv.size() != 2) continue;
        if (kv[0] == QLatin1String("events")) o.events = kv[1].toInt();
        if (kv[0] == QLatin1String("cycles")) o.cycles = kv[1].toInt();
        if (kv[0] == QLatin1String("feeders")) o.feeders = kv[1].toInt();
    }
    const long before = soak::residentKb();
    const soak::Result r = soak::run(o);
    if (!r.engineLoaded) {
        std::printf("engine library not loaded\n");
        return 1;
    }
    std::printf("soak: %d hardware events from %d threads in %.1f s, %d foreground switches\n",
                r.eventsFed, o.feeders, r.eventsSeconds, r.foregroundSwitches);
    std::printf("  bound presses withheld: %d; jobs carried out: %zu (%zu shell requests, %zu "
                "pastes, %zu macros, %zu scripts)\n",
                r.pressesWithheld, r.jobsCarriedOut, r.shellRequests, r.pastes, r.macroKeys,
                r.scriptRuns);
    std::printf("cycles: %d start/stop in %.1f s (%d cut mid-macro, %d mid-script), longest "
                "stop %.1f ms\n",
                r.cyclesRun, r.cyclesSeconds, r.cutMidMacro, r.cutMidScript, r.longestStopMs);
    std::printf("resident memory: %ld KiB before the soak; across the cycles (KiB):", before);
    for (long kb : r.residentKb) std::printf(" %ld", kb);
    if (r.residentKb.size() >= 2)
        std::printf("; change from the first to the last sample %+ld KiB",
                    r.residentKb.back() - r.residentKb.front());
    std::printf("\nleft behind: %d hooks, %d timers, %zu keys or buttons down\n", r.hooksLeft,
                r.timersLeft, r.keysLeftDown.size());
    return 0;
}
