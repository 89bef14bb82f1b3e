#pragma once
// The instance record: the first instance of the program claims it, a later start finds it,
// asks the running instance to restore its window and gives up.
//
// Windows: the named shared-memory segment "vantro_hwnd_lock" holding the main window's
// handle and the process id; the restore request is the window message 0x08D2, the quit
// request 0x08D3.
// Linux: a lock file and a local socket in the user's runtime folder (user-only access),
// so another user's instance is neither seen nor reached, and a record left by a process
// that was killed is recognised as stale by its dead process id.
// One implementation per system: instance_record_win.cpp, instance_record_linux.cpp.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class InstanceRecord : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,   // this process holds the record now
        another, // another instance runs; it has been asked to restore
        failed,  // the record can be neither found nor created
    };

    explicit InstanceRecord(const QString& key = QStringLiteral("vantro_hwnd_lock"));
    ~InstanceRecord() override;

    Claim claim();

    // "--quit": asks a running instance to quit and waits (a bounded time) until it has
    // ended. Takes no record; with no instance running it returns at once.
    void askToQuit();

    // The first instance, once its window is set up: store the window handle and process id
    // and from now on answer restore requests by calling restore and quit requests by calling
    // quit (synchronously, before the requesting process goes on).
    void publish(quintptr windowHandle, std::function<void()> restore,
                 std::function<void()> quit = {});

    // Windows: the window messages the main window answers.
    static constexpr unsigned restoreMessage = 0x0400 + 1234; // WM_USER + 1234
    static constexpr unsigned quitMessage = 0x0400 + 1235;

    // Linux: the folder of the lock file and socket ("" when the user has none).
    static QString recordFolder();
    QString lockFileName() const;
    QString socketName() const;

private:
    // A request or its answer that does not come within this time is given up: a second start
    // or a quit request must end even when the first instance hangs. An instance that is still
    // starting is waited for as long.
    static constexpr int requestTimeoutMs = 10000;

    // What this process holds of the record on its system: the shared memory (Windows), the
    // lock and the socket's server (Linux).
    struct Held;

    void askToRestore();
    void serveRequests(); // Linux: answers the clients of the socket

    QString key_;
    std::function<void()> restore_;
    std::function<void()> quit_;
    std::unique_ptr<Held> held_;
};
