#include "script_check.h"

#include "engine_host.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace script_check {

QString helperFileName(const QString& programDir) {
#if defined(Q_OS_WIN)
    return programDir + QStringLiteral("/vornik_check.exe");
#else
    return programDir + QStringLiteral("/vornik_check");
#endif
}

QString engineFileName(const QString& programDir) {
    return EngineHost::libraryFileName(programDir);
}

Outcome run(check_script_fn check, const QString& programDir, const QByteArray& script,
            int limitMs) {
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    if (!check) return out;

    out.result = -1;
    const QString helper = helperFileName(programDir);
    if (!QFileInfo(helper).isExecutable()) {
        out.helperMissing = true;
        out.elapsedMs = clock.elapsed();
        return out;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        loop.quit();
    });

    process.start(helper, {engineFileName(programDir)});
    limit.start(limitMs);
    if (!process.waitForStarted(limitMs)) {
        out.helperMissing = process.error() == QProcess::FailedToStart;
    } else {
        process.write(script);
        process.closeWriteChannel();
        if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    limit.stop();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        out.result = -1;
    } else if (process.exitStatus() == QProcess::NormalExit) {
        switch (process.exitCode()) {
        case 10:
            out.result = 0;
            break;
        case 12:
            out.result = -2;
            break;
        default:
            out.result = -1;
            break;
        }
    }
    out.elapsedMs = clock.elapsed();
    return out;
}

} // namespace script_check
