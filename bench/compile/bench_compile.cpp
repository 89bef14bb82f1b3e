// Compiles a database of 20 profiles with 9 bindings each, every binding a macro of 1,000
// steps, into engine tables and releases them again; prints the times.

#include "bench_database.h"
#include "engine_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kProfiles = 20;
constexpr int kButtons = 9;
constexpr int kSteps = 1000;
constexpr int kRounds = 30;

constexpr BenchDatabaseSize kSize{kProfiles, kButtons, kSteps, false};

struct Counts {
    int profiles = 0, bindings = 0, steps = 0;
};

// Walks the three nested lists and returns totals over the whole table, not per parent: the full
// database gives 20 profiles, 20 x 9 = 180 bindings and 180 x 1000 = 180,000 steps. A null head
// gives zeros.
Counts count(const engine_profile* head) {
    Counts c;
    for (const engine_profile* p = head; p; p = p->next, ++c.profiles)
        for (const engine_binding* b = p->bindings; b; b = b->next, ++c.bindings)
            for (const macro_step* s = b->steps; s; s = s->next) ++c.steps;
    return c;
}

// Takes its own copy because sorting reorders it. With an even count it picks the upper middle
// value: 30 rounds give index 15, the 16th smallest. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Declared before the database, so it is destroyed after it and the folder outlives the open
    // database.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("config"))) return 1;
    ConfigDatabase db;
    // The first insert into a new database logs its expected failure; keep the output clean.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Filling runs only if initialisation returned 0.
    const bool filled = db.initDatabase(dir.path()) == 0 && fillBenchDatabase(db, kSize);
    qInstallMessageHandler(previous);
    if (!filled) {
        std::fprintf(stderr, "bench_compile: could not build the database\n");
        return 1;
    }
    // Collected once, outside the timed part, so the reference figure covers only the step
    // queries.
    QVector<qint64> macroIds;
    for (const MacroRow& m : db.selectMacros()) macroIds << m.id;

    std::vector<double> compileMs, releaseMs, totalMs, readMs;
    Counts counts;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        engine_profile* head = EngineHost::compileEngineTables(db);
        // Read before counting, so the walk over the tables is not timed.
        const qint64 compiled = timer.nsecsElapsed();
        // Must come before the release, which ends the life of the lists.
        if (round == 0) counts = count(head);
        timer.restart();
        EngineHost::freeEngineTables(head);
        const qint64 released = timer.nsecsElapsed();
        compileMs.push_back(compiled / 1e6);
        releaseMs.push_back(released / 1e6);
        // Summed per round, so the median printed for the total need not equal the sum of the
        // other two medians.
        totalMs.push_back((compiled + released) / 1e6);

        // For reference: the same step rows read through the SQL module, building nothing.
        timer.restart();
        int rows = 0;
        for (qint64 id : macroIds) rows += db.selectEngineSteps(id).size();
        readMs.push_back(timer.nsecsElapsed() / 1e6);
        // A read that misses rows would make the reference time meaningless, so anything but
        // 180,000 ends the run.
        if (rows != kProfiles * kButtons * kSteps) return 1;
    }
    // Checks the tables of the first round before any time is printed.
    if (counts.profiles != kProfiles || counts.bindings != kProfiles * kButtons ||
        counts.steps != kProfiles * kButtons * kSteps) {
        std::fprintf(stderr, "bench_compile: compiled %d profiles, %d bindings, %d steps\n",
                     counts.profiles, counts.bindings, counts.steps);
        return 1;
    }
    std::printf("compile tables: %d profiles x %d bindings x %d steps (%d step records), "
                "%d rounds\n",
                kProfiles, kButtons, kSteps, counts.steps, kRounds);
    std::printf("  compile  median %.1f ms  min %.1f ms  max %.1f ms\n", median(compileMs),
                *std::min_element(compileMs.begin(), compileMs.end()),
                *std::max_element(compileMs.begin(), compileMs.end()));
    std::printf("  release  median %.1f ms  min %.1f ms  max %.1f ms\n", median(releaseMs),
                *std::min_element(releaseMs.begin(), releaseMs.end()),
                *std::max_element(releaseMs.begin(), releaseMs.end()));
    // The target is only printed: a slower run still exits with 0.
    std::printf("  total    median %.1f ms  (target: well under 100 ms)\n", median(totalMs));
    std::printf("  reference: reading the %d step rows alone, median %.1f ms\n", counts.steps,
                median(readMs));
    return 0;
}
