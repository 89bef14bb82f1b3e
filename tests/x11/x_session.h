#pragma once
// A private X server for one test program, a test window program that reports what it
// receives, and a typist that types through XTest.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace xtesting {

// Xvfb on a display number of its own choosing (-displayfd); DISPLAY names it once started.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();
    // screen: Xvfb's WxHxD of its one screen.
    bool start(QString* error, const QByteArray& screen = QByteArrayLiteral("800x600x24"));
    QString display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
};

// One x11_window process (see x11_window.c).
class TestWindow {
public:
    ~TestWindow();
    // program: the path of x11_window or of a copy of it.
    bool start(const QString& program, QString* error);
    qint64 pid() const { return process_.processId(); }
    unsigned long window() const { return window_; }
    // Takes the focus and the pointer again; true once the window has confirmed it.
    bool focus();
    // Waits until a line satisfies accept, at most timeoutMs; lines read so far stay in lines().
    bool waitFor(const std::function<bool(const QString&)>& accept, int timeoutMs = 5000);
    bool waitForLine(const QString& line, int timeoutMs = 5000);
    // Reads whatever has arrived within settleMs, then the lines so far.
    QStringList linesAfter(int settleMs);
    QStringList lines() const { return lines_; }
    void clear() {
        lines_.clear();
        checked_ = 0;
    }

private:
    void readAvailable();
    QProcess process_;
    QStringList lines_;
    int checked_ = 0;
    unsigned long window_ = 0;
    QByteArray partial_;
};

// Types and clicks through XTest on a connection of its own.
class Typist {
public:
    Typist();
    ~Typist();
    bool ok() const { return display_ != nullptr; }
    void key(unsigned keycode, bool press);
    void tap(unsigned keycode);
    void button(unsigned button, bool press);
    void click(unsigned button);
    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
};

// X key code of a scan code (Linux code + 8) for the keys the tests use.
constexpr unsigned keycodeOfScan(unsigned scan) {
    return scan + 8;
}

// The path of the test window program in the build.
QString testWindowProgram();

} // namespace xtesting
