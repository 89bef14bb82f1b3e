/*
 * Runs a private headless sway and a client window for tests, each as a child process.
 * SwaySession::start() writes a config into a temporary folder, starts seatd if input is wanted,
 * launches sway and polls the folder until both of its sockets are there. Their names go into
 * environment(), which TestWindow::start() hands to the window, so the session has to be up first
 * and outlive the window. The window reports in lines on its standard output, which waitForLine()
 * collects and searches.
 */
#include "sway_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace swaytesting {

// Sway is stopped first, as it may still be using seatd. Each gets 3 seconds to end by itself
// before it is killed; a seatd that was never started is skipped.
SwaySession::~SwaySession() {
    for (QProcess* p : {&sway_, &seatd_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(1000);
    }
}

QString SwaySession::logTail() const {
    QFile log(dir_.filePath("sway.log"));
    if (!log.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(log.readAll().right(3000));
}

// Useful only after a successful start(), which fills display_ and ipc_. DISPLAY is dropped so
// that a client cannot fall back to an X server outside.
QProcessEnvironment SwaySession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("WAYLAND_DISPLAY", display_);
    env.insert("SWAYSOCK", ipc_);
    env.remove("DISPLAY");
    return env;
}

bool SwaySession::start(QString* error, bool withInput) {
    const QString sway = QStandardPaths::findExecutable("sway");
    if (sway.isEmpty()) {
        *error = "sway is not installed";
        return false;
    }
    if (!dir_.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    const QString conf = dir_.filePath("sway.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly) || f.write("xwayland disable\n") < 0) {
        *error = "cannot write " + conf;
        return false;
    }
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("HOME", dir_.path());
    env.insert("WLR_BACKENDS", withInput ? "headless,libinput" : "headless");
    env.insert("WLR_RENDERER", "pixman");
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    env.insert("WLR_HEADLESS_OUTPUTS", "1");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("SWAYSOCK");
    if (withInput) {
        const QString seatd = QStandardPaths::findExecutable("seatd");
        if (seatd.isEmpty()) {
            *error = "seatd is not installed";
            return false;
        }
        seatd_.setProcessChannelMode(QProcess::ForwardedChannels);
        // The socket's group is the one sway runs under when the test is root, so sway can connect
        // to it.
        seatd_.start(seatd, {"-g", "nogroup", "-l", "error"});
        if (!seatd_.waitForStarted(5000)) {
            *error = "seatd did not start";
            return false;
        }
        env.insert("LIBSEAT_BACKEND", "seatd");
        // A started seatd may not have its socket yet. After 5 seconds the start goes on
        // regardless.
        QElapsedTimer wait;
        wait.start();
        while (!QFile::exists("/run/seatd.sock") && wait.elapsed() < 5000) QThread::msleep(20);
    }
    sway_.setProcessEnvironment(env);
    sway_.setStandardOutputFile(dir_.filePath("sway.log"));
    sway_.setStandardErrorFile(dir_.filePath("sway.log"));
    if (::geteuid() == 0) {
        // The folder is sway's; we still reach it as root.
        if (::chown(dir_.path().toLocal8Bit().constData(), 65534, 65534) != 0) {
            *error = "cannot hand the runtime folder to nobody";
            return false;
        }
        // setpriv replaces itself with sway, so the process held here is sway and terminate()
        // reaches it.
        sway_.start("setpriv",
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", sway, "-c", conf});
    } else {
        sway_.start(sway, {"-c", conf});
    }
    if (!sway_.waitForStarted(5000)) {
        *error = "sway did not start";
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && sway_.state() == QProcess::Running) {
        const QDir d(dir_.path());
        // Sockets are listed because of the System filter; plain file filters leave them out.
        const QStringList ipc = d.entryList({"sway-ipc.*.sock"}, QDir::System);
        const QStringList wl = d.entryList({"wayland-*"}, QDir::System);
        QString socket;
        for (const QString& w : wl)
            if (!w.endsWith(".lock")) socket = w;
        if (!ipc.isEmpty() && !socket.isEmpty()) {
            ipc_ = d.filePath(ipc.first());
            // Only the bare name is kept, since clients look it up in XDG_RUNTIME_DIR; the ipc
            // path is a full one.
            display_ = socket;
            return true;
        }
        QThread::msleep(20);
    }
    QFile log(dir_.filePath("sway.log"));
    log.open(QIODevice::ReadOnly);
    *error = "sway did not come up: " + QString::fromUtf8(log.readAll().right(2000));
    return false;
}

TestWindow::~TestWindow() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) process_.kill();
        process_.waitForFinished(1000);
    }
}

bool TestWindow::start(const SwaySession& session, QString* error) {
    process_.setProcessEnvironment(session.environment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VORNIK_WL_WINDOW), QStringList());
    if (!process_.waitForStarted(5000)) {
        *error = "the test window did not start";
        return false;
    }
    // Sway draws in software in the VM: on a busy host mapping takes seconds.
    if (!waitForLine("mapped", 30000)) {
        *error = "the test window was not mapped";
        return false;
    }
    return true;
}

void TestWindow::read() {
    partial_ += process_.readAllStandardOutput();
    int nl;
    // Output arrives in arbitrary pieces: "map" waits in partial_ until "ped" and a line break
    // complete "mapped".
    while ((nl = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(nl));
        partial_.remove(0, nl + 1);
    }
}

// Lines stay in lines_, so one that came before the call counts at once. The whole line has to
// match.
bool TestWindow::waitForLine(const QString& line, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        read();
        if (lines_.contains(line)) return true;
        if (timer.elapsed() > timeoutMs || process_.state() != QProcess::Running) return false;
        // Also lets QProcess take in output without an event loop; the short wait keeps the time
        // limit checked.
        process_.waitForReadyRead(50);
    }
}

} // namespace swaytesting
