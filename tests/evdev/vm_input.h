#pragma once
// Test hardware and test applications on a real kernel (inside the test VM, as root): uinput
// devices play mice and keyboards, and a reader of every input device plays the display
// server, which sees what a device sends unless another program has taken it.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <linux/input.h>

namespace vmtesting {

// Names of test hardware start with this (the backend is told so; see CMakeLists.txt).
inline QString hardwareName(const QString& what) {
    return QStringLiteral("vornik test ") + what;
}
inline const QString kVirtualKeyboard = QStringLiteral("vornik virtual keyboard");
inline const QString kVirtualPointer = QStringLiteral("vornik virtual pointer");

class TestDevice {
public:
    enum class Kind { mouse, keyboard };
    TestDevice(Kind kind, const QString& name);
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool ok() const { return fd_ >= 0; }
    QString name() const { return name_; }
    QString node() const { return node_; } // "event7"

    void key(unsigned code, int value); // a key or button, then a report
    void tap(unsigned code) {
        key(code, 1);
        key(code, 0);
    }
    void move(int dx, int dy);
    void wheel(int notches, bool horizontal = false);
    // The value a keyboard light was last set to through the device (-1: not within timeoutMs).
    int waitForLight(unsigned led, int timeoutMs = 5000);
    void destroy();

private:
    void send(unsigned type, unsigned code, int value);
    void report();
    int fd_ = -1;
    QString name_, node_;
};

struct Seen {
    QString device; // the device's name
    QString node;
    unsigned type, code;
    int value;
    qint64 usec; // the event's time, CLOCK_MONOTONIC
    bool isKey(unsigned c, int v) const { return type == EV_KEY && code == c && value == v; }
};

class Reader {
public:
    Reader();
    ~Reader();
    // Reads what is there now, opening devices that came since.
    void poll(int waitMs = 0);
    // Reads until pred holds for an event seen since the last clear (at most timeoutMs).
    bool waitFor(const std::function<bool(const Seen&)>& pred, int timeoutMs = 5000);
    void clear() { seen_.clear(); }
    const QVector<Seen>& seen() const { return seen_; }
    QVector<Seen> from(const QString& device) const;
    // Keys and buttons held now on any device but the test hardware, as "device: code".
    QStringList heldOutsideHardware();
    QString dump() const;

private:
    struct Node {
        int fd;
        QString node, name;
    };
    void rescan();
    QVector<Node> nodes_;
    QVector<Seen> seen_;
};

// Sets a keyboard light on the input device of this name, as a display server does.
bool setLight(const QString& device, unsigned led, bool on);

// Moves the mouse until the move comes out of the virtual pointer (the device is taken) or,
// with taken false, out of the mouse itself (it is let go). False after timeoutMs.
bool waitUntilTaken(TestDevice& mouse, Reader& reader, bool taken, int timeoutMs = 5000);
// The same for a keyboard, with taps of an unbound key (F20).
bool waitUntilKeyboardTaken(TestDevice& keyboard, Reader& reader, bool taken, int timeoutMs = 5000);

} // namespace vmtesting
