#pragma once
// One test run of a macro script, as the script editor's "Test" makes it.
//
// The script runs through the engine's check_script in a helper process (vornik_check in the
// program directory), so that a script that never ends can be stopped without stopping the
// program. There is no time limit: a test runs until the script ends or it is stopped.

#include "engine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>

namespace script_check {

// The engine's limit on a script's UTF-8 bytes.
constexpr int kMaxScriptBytes = ENGINE_SCRIPT_BYTES;

struct Outcome {
    // 0: ran to its end, or was stopped before any error; -1: failed; -2: no check function.
    int result = -2;
    bool stopped = false;        // ended by a stop while it ran
    bool helperMissing = false;  // the helper program could not be started
    bool runtimeMissing = false; // no Python runtime was found: no script can run
    qint64 elapsedMs = 0;        // interpreter start and shutdown included
};

QString helperFileName(const QString& programDir);
QString engineFileName(const QString& programDir);

// A test run in the helper process. start() returns at once; finished() comes once per
// start, from the event loop (also for a run that could not start).
class Test : public QObject {
    Q_OBJECT

public:
    // check is the engine's check_script as the program resolved it; null gives -2 without
    // running anything.
    Test(check_script_fn check, const QString& programDir, QObject* parent = nullptr);
    ~Test() override; // ends a helper still running

    void start(const QByteArray& script);
    bool running() const { return running_; }
    qint64 elapsedMs() const { return running_ ? clock_.elapsed() : 0; }
    // Ends a running test: finished() follows with stopped set, unless the script had
    // ended already.
    void stop();

signals:
    void finished(const script_check::Outcome& outcome);

private:
    void finish(Outcome out);
    void processEnded();

    check_script_fn check_;
    QString programDir_;
    QProcess process_;
    QElapsedTimer clock_;
    bool running_ = false;
};

// Runs script once and waits for its end, the caller's event loop running meanwhile.
Outcome run(check_script_fn check, const QString& programDir, const QByteArray& script);

} // namespace script_check
