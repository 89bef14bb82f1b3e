// Stores 1,000 recorder reports one at a time, as the recording hook does, into a database
// file on disk (a folder under the current directory unless one is given), and prints the
// median and 99th percentile time per report.

#include "config_database.h"
#include "record_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEvents = 1000;

double percentile(std::vector<qint64> ns, double p) {
    std::sort(ns.begin(), ns.end());
    const size_t at = std::min(ns.size() - 1, static_cast<size_t>(p * (ns.size() - 1) + 0.5));
    return ns[at] / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_record_store_XXXXXX"));
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("config"))) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }

    ConfigDatabase db;
    if (db.initDatabase(dir.path()) != 0 || !db.insertMacro(QStringLiteral("bench"))) return 1;
    const qint64 id = db.macroIdByName(QStringLiteral("bench")).value_or(-1);
    db.createStepsFor(id);

    RecordStore store;
    if (!store.open(db.handle().databaseName(), id)) return 1;
    store.store(RecordStore::kStart);

    std::vector<qint64> ns;
    ns.reserve(kEvents);
    QElapsedTimer timer;
    for (int i = 0; i < kEvents; ++i) {
        // Alternating presses, pauses and releases of A.
        const uint32_t report =
            i % 3 == 1 ? (0x80000000u | 40u) : (0x1Eu | (i % 3 == 2 ? 0x1000000u : 0u));
        timer.start();
        const RecordStore::Outcome outcome = store.store(report);
        ns.push_back(timer.nsecsElapsed());
        if (outcome != RecordStore::Outcome::Stored) {
            std::fprintf(stderr, "report %d not stored\n", i);
            return 1;
        }
    }
    std::printf(
        "storeRecordedEvent into %s, %d reports: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
        qPrintable(db.handle().databaseName()), kEvents, percentile(ns, 0.5), percentile(ns, 0.99),
        percentile(ns, 1.0));
    return 0;
}
