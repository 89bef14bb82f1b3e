#pragma once
// A headless sway of a test's own, in a private runtime folder (as "nobody" when the test
// runs as root: sway refuses root), and test windows on it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace swaytesting {

class SwaySession {
public:
    ~SwaySession();
    // False with the reason when sway is missing or does not come up. With input, sway also
    // takes the input devices through libinput, from seatd (started here), as on a desktop.
    bool start(QString* error, bool withInput = false);
    QString runtimeDir() const { return dir_.path(); }
    QString waylandDisplay() const { return display_; }
    QString ipcSocket() const { return ipc_; }
    // The end of sway's log, for a failure message.
    QString logTail() const;
    // The environment a client of this session needs.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
    QProcess sway_, seatd_;
    QString display_, ipc_;
};

// The test window (tests/evdev/wl_window.c): its report lines as they come.
class TestWindow {
public:
    ~TestWindow();
    bool start(const SwaySession& session, QString* error);
    qint64 pid() const { return process_.processId(); }
    bool waitForLine(const QString& line, int timeoutMs = 5000);
    QStringList lines() const { return lines_; }

private:
    void read();
    QProcess process_;
    QStringList lines_;
    QByteArray partial_;
};

} // namespace swaytesting
