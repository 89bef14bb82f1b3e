#pragma once
// One test run of a macro script, as the script editor's "Test" makes it.
//
// The script runs through the engine's check_script in a helper process (vornik_check in the
// program directory), so that one running past the time limit is ended there instead of
// freezing the window. The caller's event loop keeps running meanwhile.

#include "engine.h"

#include <QByteArray>
#include <QString>

namespace script_check {

constexpr int kLimitMs = 10000;

// The engine's limit on a script's UTF-8 bytes.
constexpr int kMaxScriptBytes = ENGINE_SCRIPT_BYTES;

struct Outcome {
    int result = -2; // 0: ran to its end; -1: failed or stopped; -2: no check function
    bool timedOut = false;
    bool helperMissing = false; // the helper program could not be started
    qint64 elapsedMs = 0;       // interpreter start and shutdown included
};

QString helperFileName(const QString& programDir);
QString engineFileName(const QString& programDir);

// Runs script (UTF-8) once. check is the engine's check_script as the program resolved it;
// null gives -2 without running anything.
Outcome run(check_script_fn check, const QString& programDir, const QByteArray& script,
            int limitMs = kLimitMs);

} // namespace script_check
