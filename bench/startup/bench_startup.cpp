// Start-up to the first paint of the main window, beside a bare Qt dialog in the same run:
// each started 10 times, alternately, on a private Xvfb; prints the median time and the
// median peak memory of each and their ratio. A third program, the bare dialog with raster-only
// windows as vornik has them, shows what vornik's own form and start cost on top.
//
// The program folder is a temporary copy: the installed database, the shipped models, the
// engine library and a settings file without the first-run hint.

#include "../../tests/ui/ui_support.h"
#include "../../tests/ui/xvfb_main.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 10;

struct Figure {
    double ms = -1;
    double kib = -1;
};

Figure runOnce(const QString& program, const QProcessEnvironment& base,
               const QStringList& args = {}) {
    QProcessEnvironment env = base;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    env.insert(QStringLiteral("VORNIK_BENCH_T0"),
               QString::number(t.tv_sec * 1000000000LL + t.tv_nsec));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || fields.size() != 2) return {};
    return {fields[0].toDouble(), fields[1].toDouble()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    ui_support::PrivateXvfb xvfb;
    ui_support::PrivateRuntimeDir runtime;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();

    ui_support::ProgramFolder folder;
    if (!folder.copyInstalledDb() || !folder.writeSettings()) return 1;
    QDir(folder.path()).rmdir(QStringLiteral("models"));
    QFile::link(testing_support::programDir() + QStringLiteral("/models"),
                folder.file(QStringLiteral("models")));
    folder.linkLibraries();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));
    env.insert(QStringLiteral("VORNIK_TEST_PROGRAM_DIR"), folder.path());

    std::vector<double> vornikMs, vornikKiB, bareMs, bareKiB, rasterMs, rasterKiB;
    for (int i = 0; i < kRuns; ++i) {
        const Figure bare = runOnce(dir + QStringLiteral("/probe_bare"), env);
        const Figure vornik = runOnce(dir + QStringLiteral("/probe_vornik"), env);
        const Figure raster =
            runOnce(dir + QStringLiteral("/probe_bare"), env, {QStringLiteral("raster")});
        if (bare.ms < 0 || vornik.ms < 0 || raster.ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        bareMs.push_back(bare.ms);
        bareKiB.push_back(bare.kib);
        vornikMs.push_back(vornik.ms);
        vornikKiB.push_back(vornik.kib);
        rasterMs.push_back(raster.ms);
        rasterKiB.push_back(raster.kib);
    }
    const double vt = median(vornikMs), bt = median(bareMs), rt = median(rasterMs);
    const double vm = median(vornikKiB) / 1024, bm = median(bareKiB) / 1024;
    const double rm = median(rasterKiB) / 1024;
    std::printf("start-up to first paint, median of %d on Xvfb:\n", kRuns);
    std::printf("  vornik main window          %8.1f ms  %6.1f MiB peak\n", vt, vm);
    std::printf("  bare Qt dialog              %8.1f ms  %6.1f MiB peak\n", bt, bm);
    std::printf("  ratio                       %8.2f      %6.2f       (target <= 1.5)\n", vt / bt,
                vm / bm);
    // vornik's windows are raster-only; the bare dialog so shows what the form itself costs.
    std::printf("  bare dialog, raster-only    %8.1f ms  %6.1f MiB peak\n", rt, rm);
    std::printf("  ratio to that               %8.2f      %6.2f\n", vt / rt, vm / rm);
    return 0;
}
