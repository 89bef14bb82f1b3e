#include "instance_record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#ifdef Q_OS_WIN
#include <QSharedMemory>

#include <cstring>
#include <windows.h>
#else
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#endif

namespace {
// A request or its answer that does not come within this time is given up: a second start
// or a quit request must end even when the first instance hangs. An instance that is still
// starting is waited for as long.
constexpr int requestTimeoutMs = 10000;
#ifndef Q_OS_WIN
const QByteArray restoreRequest = QByteArrayLiteral("restore\n");
const QByteArray restoreDone = QByteArrayLiteral("restored\n");
const QByteArray quitRequest = QByteArrayLiteral("quit\n");
const QByteArray quitDone = QByteArrayLiteral("quitting\n");
#endif
} // namespace

InstanceRecord::InstanceRecord(const QString& key) : key_(key) {}

InstanceRecord::~InstanceRecord() = default;

#ifdef Q_OS_WIN

QString InstanceRecord::recordFolder() {
    return QString();
}
QString InstanceRecord::lockFileName() const {
    return QString();
}
QString InstanceRecord::socketName() const {
    return QString();
}

InstanceRecord::Claim InstanceRecord::claim() {
    memory_ = std::make_unique<QSharedMemory>();
    memory_->setKey(key_);
    if (memory_->attach(QSharedMemory::ReadOnly)) {
        askToRestore();
        memory_->detach();
        return Claim::another;
    }
    if (!memory_->create(16, QSharedMemory::ReadWrite)) return Claim::failed;
    std::memset(memory_->data(), 0, 16);
    return Claim::first;
}

void InstanceRecord::askToRestore() {
    uint32_t window = 0, pid = 0;
    std::memcpy(&window, static_cast<const char*>(memory_->constData()), 4);
    std::memcpy(&pid, static_cast<const char*>(memory_->constData()) + 4, 4);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<quintptr>(window));
    AllowSetForegroundWindow(pid);
    SendMessageW(hwnd, restoreMessage, 0, 0);
    SetForegroundWindow(hwnd);
}

void InstanceRecord::askToQuit() {
    memory_ = std::make_unique<QSharedMemory>();
    memory_->setKey(key_);
    if (!memory_->attach(QSharedMemory::ReadOnly)) return; // none runs
    // An instance that is still starting stores its window once it is done.
    uint32_t window = 0, pid = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::memcpy(&window, static_cast<const char*>(memory_->constData()), 4);
        std::memcpy(&pid, static_cast<const char*>(memory_->constData()) + 4, 4);
        if (window || clock.elapsed() >= requestTimeoutMs) break;
        Sleep(50);
    }
    memory_->detach();
    memory_.reset();
    if (!window) return;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<quintptr>(window));
    DWORD_PTR ignored = 0;
    const bool sent = SendMessageTimeoutW(hwnd, quitMessage, 0, 0, SMTO_ABORTIFHUNG,
                                          requestTimeoutMs, &ignored) != 0;
    if (process) {
        // Returns once the instance has stopped its engine and ended.
        if (sent) WaitForSingleObject(process, requestTimeoutMs);
        CloseHandle(process);
    }
}

void InstanceRecord::publish(quintptr windowHandle, std::function<void()> restore,
                             std::function<void()> quit) {
    // The window answers the restore and quit messages itself (Nuv::nativeEvent).
    restore_ = std::move(restore);
    quit_ = std::move(quit);
    const uint32_t window = static_cast<uint32_t>(windowHandle);
    const int64_t pid = static_cast<int64_t>(GetCurrentProcessId());
    char* data = static_cast<char*>(memory_->data());
    std::memcpy(data, &window, 4);
    std::memcpy(data + 4, &pid, 8);
}

void InstanceRecord::serveRequests() {}

#else

QString InstanceRecord::recordFolder() {
    // Qt makes sure the folder belongs to the user and only the user can enter it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString InstanceRecord::lockFileName() const {
    return recordFolder() + QLatin1Char('/') + key_ + QStringLiteral(".lock");
}

QString InstanceRecord::socketName() const {
    return recordFolder() + QLatin1Char('/') + key_ + QStringLiteral(".socket");
}

InstanceRecord::Claim InstanceRecord::claim() {
    if (recordFolder().isEmpty()) return Claim::failed;
    lock_ = std::make_unique<QLockFile>(lockFileName());
    // Never stale by age: only a record whose process is gone is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        QFile::setPermissions(lockFileName(), QFile::ReadOwner | QFile::WriteOwner);
        return Claim::first;
    }
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    if (error != QLockFile::LockFailedError) return Claim::failed;
    askToRestore();
    return Claim::another;
}

void InstanceRecord::askToRestore() {
    QLocalSocket socket;
    socket.connectToServer(socketName());
    // Not listening yet: the first instance is still starting, nothing to bring forward.
    if (!socket.waitForConnected(requestTimeoutMs)) return;
    socket.write(restoreRequest);
    if (!socket.waitForBytesWritten(requestTimeoutMs)) return;
    // Wait until the running instance has shown its window, as a sent message would.
    while (!socket.canReadLine() && socket.waitForReadyRead(requestTimeoutMs)) {
    }
}

void InstanceRecord::askToQuit() {
    if (recordFolder().isEmpty()) return;
    QLockFile lock(lockFileName());
    lock.setStaleLockTime(0);
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Free (or left by a process that is gone): no instance runs. Released on return.
        if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError) return;
        socket.connectToServer(socketName());
        if (socket.waitForConnected(requestTimeoutMs)) break;
        // Held but not listening: the instance is still starting.
        if (clock.elapsed() >= requestTimeoutMs) return;
        QThread::msleep(50);
    }
    socket.write(quitRequest);
    if (!socket.waitForBytesWritten(requestTimeoutMs)) return;
    while (!socket.canReadLine() && socket.waitForReadyRead(requestTimeoutMs)) {
    }
    socket.abort();
    // The record goes with the process: once it is free the instance has ended.
    lock.tryLock(requestTimeoutMs);
}

void InstanceRecord::publish(quintptr, std::function<void()> restore, std::function<void()> quit) {
    restore_ = std::move(restore);
    quit_ = std::move(quit);
    if (server_) return;
    // A socket file left by a killed instance; the lock says it is ours now.
    QLocalServer::removeServer(socketName());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceRecord::serveRequests);
    server_->listen(socketName());
}

void InstanceRecord::serveRequests() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        auto answer = [this, client] {
            if (!client->canReadLine()) {
                // restoreRequest is the longer one: anything longer is no request.
                if (client->bytesAvailable() > restoreRequest.size()) client->abort();
                return;
            }
            const QByteArray request = client->readLine();
            const bool quit = request == quitRequest;
            if (request == restoreRequest && restore_) restore_();
            client->write(quit ? quitDone : restoreDone);
            client->flush();
            client->disconnectFromServer();
            // Answered first: the event loop ends once this handler returns.
            if (quit && quit_) quit_();
        };
        connect(client, &QLocalSocket::readyRead, this, answer);
        if (client->bytesAvailable()) answer();
    }
}

#endif
