#pragma once
// The program on an X server of the test's own: Xvfb on a display it picks itself
// (-displayfd), a private runtime folder (where the program keeps its instance record), the
// test class on Qt's xcb platform, and small helpers around xdotool and the real program.
//
//   VORNIK_OWN_X_TEST_MAIN(TestX11Program)        (an 800x600 screen)
//   VORNIK_OWN_LARGE_X_TEST_MAIN(TestX11Placement) (1280x1024)

#include "instance_record.h"
#include "x_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace program_testing {

// Runs xdotool with args; its standard output, trimmed, in *out. True when it exits 0.
inline bool xdotool(const QStringList& args, QString* out = nullptr, int timeoutMs = 5000) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The name of the window that has the input focus, empty when none or unnamed.
inline QString focusedWindowName() {
    QString name;
    xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}, &name);
    return name;
}

// The name of the window manager's active window (_NET_ACTIVE_WINDOW), empty when none.
inline QString activeWindowName() {
    QString name;
    xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &name);
    return name;
}

// Whether a window with exactly that name is mapped.
inline bool windowVisible(const QString& name) {
    QString ids;
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')},
                   &ids) &&
           !ids.isEmpty();
}

// The instance record names the process and its socket answers: the program is past its
// start, hidden to the tray with the engine running. A record left by an instance that was
// stopped before names another process.
inline bool recordPublishedBy(qint64 pid) {
    QFile lock(InstanceRecord().lockFileName());
    if (!lock.open(QIODevice::ReadOnly) || lock.readLine().trimmed().toLongLong() != pid)
        return false;
    QLocalSocket socket;
    socket.connectToServer(InstanceRecord().socketName());
    const bool listening = socket.waitForConnected(1000);
    socket.abort();
    return listening;
}

// Starts the program as the autostart entry does ("/min"); true once it is past its start.
inline bool startHidden(QProcess& program, const QString& path, int timeoutMs) {
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(path, {QStringLiteral("/min")});
    if (!program.waitForStarted(timeoutMs)) return false;
    // The record is published once the window went to the tray and the engine runs.
    QElapsedTimer clock;
    clock.start();
    const qint64 pid = program.processId();
    while (!recordPublishedBy(pid) && program.state() == QProcess::Running &&
           clock.elapsed() < timeoutMs)
        program.waitForFinished(50);
    return recordPublishedBy(pid) && program.state() == QProcess::Running;
}

// Ends a started program: asked first, killed when it does not end.
inline void stopProgram(QProcess& program) {
    if (program.state() == QProcess::NotRunning) return;
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// A window manager announces itself on the root window.
inline bool windowManagerRuns() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.exitCode() == 0 &&
           xprop.readAllStandardOutput().contains("window id");
}

template <typename Test>
int runOnOwnX(int argc, char** argv, const QByteArray& screen = QByteArrayLiteral("800x600x24")) {
    xtesting::XServer server;
    QString error;
    if (!server.start(&error, screen)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir runtime;
    if (!runtime.isValid()) return 1;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace program_testing

// A screen larger than the window, where a window manager has room to place it.
#define VORNIK_OWN_LARGE_X_TEST_MAIN(Test)                                                         \
    int main(int argc, char** argv) {                                                              \
        return program_testing::runOnOwnX<Test>(argc, argv, QByteArrayLiteral("1280x1024x24"));    \
    }

#define VORNIK_OWN_X_TEST_MAIN(Test)                                                               \
    int main(int argc, char** argv) {                                                              \
        return program_testing::runOnOwnX<Test>(argc, argv);                                       \
    }
