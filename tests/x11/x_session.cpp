/*
 * Runs a private Xvfb and a window process on it, and sends synthetic keys and clicks, so that a
 * test can compare what was typed with what arrived. XServer::start puts the display's name in
 * DISPLAY, which the typist's connection and the window process both read, so it has to succeed
 * before either is created. Input travels from the typist through the server to the window
 * process, whose printed lines return over a pipe. They are collected only while a waiting method
 * of TestWindow runs, and stay until clear().
 */
#include "x_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xtesting {

XServer::~XServer() {
    // pid_ is -1 before a start and after a failed fork, and kill(-1) would signal every process
    // the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool XServer::start(QString* error, const QByteArray& screen) {
    int report[2];
    if (::pipe(report) != 0) {
        *error = QStringLiteral("pipe failed");
        return false;
    }
    // The pipe's write end stays open across exec under the same number, which Xvfb receives as
    // text.
    const QByteArray fd = QByteArray::number(report[1]);
    pid_ = ::fork();
    if (pid_ < 0) {
        *error = QStringLiteral("fork failed");
        return false;
    }
    if (pid_ == 0) {
        ::close(report[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(),
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(report[1]);
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The newline marks the number as complete; without it, 12 could be taken for 1. Polling in
    // 200 ms steps keeps the 15 second limit in force while nothing arrives.
    while (!number.endsWith('\n') && timer.elapsed() < 15000) {
        pollfd p{report[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c;
        const ssize_t n = ::read(report[0], &c, 1);
        // Zero is the end of the pipe: the child is gone, as when exec found no Xvfb. It can be
        // seen only because the parent closed its own write end.
        if (n <= 0) break;
        number.append(c);
    }
    ::close(report[0]);
    if (!number.endsWith('\n')) {
        *error = QStringLiteral("Xvfb did not start (is it installed?)");
        return false;
    }
    // A report of "99" and a newline becomes ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", display_.toLatin1());
    return true;
}

TestWindow::~TestWindow() {
    if (process_.state() != QProcess::NotRunning) {
        process_.write("quit\n");
        if (!process_.waitForFinished(2000)) process_.kill();
        // Reaps the process after a kill, which does not itself wait; returns at once if it has
        // already ended.
        process_.waitForFinished(2000);
    }
}

bool TestWindow::start(const QString& program, QString* error) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, QStringList());
    if (!process_.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start ") + program;
        return false;
    }
    if (!waitFor([](const QString& l) { return l.startsWith(QLatin1String("ready ")); }, 10000)) {
        *error = QStringLiteral("the test window did not report ready");
        return false;
    }
    for (const QString& l : lines_)
        if (l.startsWith(QLatin1String("ready "))) window_ = l.mid(6).toULong();
    clear();
    return true;
}

bool TestWindow::focus() {
    process_.write("focus\n");
    const bool ok = waitForLine(QStringLiteral("focused"));
    // Drops the confirmation too, or the next focus() would accept this old one.
    clear();
    return ok;
}

// Bytes after the last newline stay in partial_ for the next read, so neither a line nor a UTF-8
// character is decoded in halves.
void TestWindow::readAvailable() {
    partial_.append(process_.readAllStandardOutput());
    int end;
    while ((end = partial_.indexOf('\n')) >= 0) {
        lines_.append(QString::fromUtf8(partial_.left(end)));
        partial_.remove(0, end + 1);
    }
}

// Looks through the whole list each time, so a line read earlier counts; call clear() first to
// demand a new one. Output is read before the process state is checked, so the last lines of a
// process that has ended are still considered.
bool TestWindow::waitFor(const std::function<bool(const QString&)>& accept, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readAvailable();
        for (int i = 0; i < lines_.size(); ++i)
            if (accept(lines_[i])) return true;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || process_.state() == QProcess::NotRunning) return false;
        process_.waitForReadyRead(static_cast<int>(qMin<qint64>(left, 100)));
    }
}

bool TestWindow::waitForLine(const QString& line, int timeoutMs) {
    return waitFor([&](const QString& l) { return l == line; }, timeoutMs);
}

QStringList TestWindow::linesAfter(int settleMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < settleMs) {
        // At least 1, because the time may run out after the loop's check and a wait of -1 would
        // have no limit.
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, settleMs - timer.elapsed())));
        readAvailable();
    }
    readAvailable();
    return lines_;
}

Typist::Typist() : display_(XOpenDisplay(nullptr)) {}

Typist::~Typist() {
    if (display_) XCloseDisplay(display_);
}

void Typist::key(unsigned keycode, bool press) {
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent without
    // one.
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    // On return the server has processed the event, but the window process may not have printed it
    // yet, so tests still wait for its line.
    XSync(display_, False);
}

void Typist::tap(unsigned keycode) {
    key(keycode, true);
    key(keycode, false);
}

void Typist::button(unsigned b, bool press) {
    XTestFakeButtonEvent(display_, b, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void Typist::click(unsigned b) {
    button(b, true);
    button(b, false);
}

QString testWindowProgram() {
    return QStringLiteral(VORNIK_X11_WINDOW);
}

} // namespace xtesting
