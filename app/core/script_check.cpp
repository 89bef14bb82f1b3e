/*
 * Runs a script in a helper process and turns the way that process ends into one Outcome. start()
 * launches the helper and sends the script through its standard input; the process signals, stop()
 * or a zero timer then lead to finish(), which emits the result. running_ is the guard they share:
 * it is set by start() and cleared by finish(), so a late or second signal reports nothing. run()
 * wraps one such test in a local event loop.
 */
#include "script_check.h"

#include "engine_host.h"
#include "system.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace script_check {

namespace {
// The helper's exit codes (scriptcheck/main.cpp).
constexpr int kPassed = 10, kMissing = 12, kNoRuntime = 13;
} // namespace

QString helperFileName(const QString& programDir) {
    return programDir + QLatin1Char('/') + sys::programFile(QStringLiteral("vornik_check"));
}

QString engineFileName(const QString& programDir) {
    return EngineHost::libraryFileName(programDir);
}

Test::Test(check_script_fn check, const QString& programDir, QObject* parent)
    : QObject(parent), check_(check), programDir_(programDir) {
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Test::processEnded);
    // A process that fails to start never emits finished(), so this is the only report of that
    // case. Other errors are left to processEnded().
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || !running_) return;
        Outcome out;
        out.result = -1;
        out.helperMissing = true;
        finish(out);
    });
}

Test::~Test() {
    // The script may never end by itself, so the helper is killed, with up to a second for it to
    // go.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void Test::start(const QByteArray& script) {
    if (running_) return;
    running_ = true;
    clock_.start();
    // Every outcome comes from the event loop, as a caller that starts and then waits expects.
    if (!check_) {
        QTimer::singleShot(0, this, [this] { finish(Outcome{}); });
        return;
    }
    const QString helper = helperFileName(programDir_);
    if (!QFileInfo(helper).isExecutable()) {
        QTimer::singleShot(0, this, [this] {
            Outcome out;
            out.result = -1;
            out.helperMissing = true;
            finish(out);
        });
        return;
    }
    process_.start(helper, {engineFileName(programDir_)});
    // A failed start can be reported from inside start() itself, which has then already called
    // finish(); there is no process to write to.
    if (!running_ || process_.state() == QProcess::NotRunning) return;
    process_.write(script);
    // The helper reads its input to the end before it runs anything, so without this it would wait
    // forever.
    process_.closeWriteChannel();
}

void Test::stop() {
    // With no process there is nothing to stop; an outcome already queued by start() still
    // arrives.
    if (!running_ || process_.state() == QProcess::NotRunning) return;
    // A script that ended just now keeps its own outcome (finished() comes from in here).
    if (process_.waitForFinished(0)) return;
    // Taken before the kill, so the wait for the helper's end is not counted.
    const qint64 elapsed = clock_.elapsed();
    running_ = false; // how the helper ends from here on is no outcome of the script
    process_.kill();
    process_.waitForFinished(1000);
    // finish() does nothing unless running_ is set, so it is restored for the one report made
    // here.
    running_ = true;
    Outcome out;
    out.result = 0; // no error until now: the script ran as far as it was let
    out.stopped = true;
    out.elapsedMs = elapsed;
    finish(out);
}

void Test::processEnded() {
    if (!running_) return;
    Outcome out;
    // The default for a crash and for exit codes not listed below, 11 for a failed script among
    // them; a missing runtime keeps it too and adds its flag.
    out.result = -1;
    if (process_.exitStatus() == QProcess::NormalExit) {
        switch (process_.exitCode()) {
        case kPassed:
            out.result = 0;
            break;
        case kMissing:
            out.result = -2;
            break;
        case kNoRuntime:
            out.runtimeMissing = true;
            break;
        default:
            break;
        }
    }
    finish(out);
}

void Test::finish(Outcome out) {
    if (!running_) return;
    // Cleared before the signal, so a receiver may call start() again at once.
    running_ = false;
    if (!out.stopped) out.elapsedMs = clock_.elapsed();
    emit finished(out);
}

Outcome run(check_script_fn check, const QString& programDir, const QByteArray& script) {
    Test test(check, programDir);
    Outcome out;
    QEventLoop loop;
    QObject::connect(&test, &Test::finished, &loop, [&](const Outcome& o) {
        out = o;
        loop.quit();
    });
    test.start(script);
    // The loop is entered only while an outcome is still due: one that came during start() has
    // already called quit(), and exec() would then never return. User input waits until the loop
    // ends.
    if (test.running()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return out;
}

} // namespace script_check
