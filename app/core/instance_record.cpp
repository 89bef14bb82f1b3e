#include "instance_record.h"

#include <QCoreApplication>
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
#endif

namespace {
#ifdef Q_OS_WIN
constexpr UINT restoreMessage = WM_USER + 1234; // 0x08D2
#else
const QByteArray restoreRequest = QByteArrayLiteral("restore\n");
const QByteArray restoreDone = QByteArrayLiteral("restored\n");
// A request or its answer that does not come within this time is given up: a second start
// must end even when the first instance hangs.
constexpr int requestTimeoutMs = 10000;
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

void InstanceRecord::publish(quintptr windowHandle, std::function<void()> restore) {
    // The window answers the restore message itself (Nuv::nativeEvent).
    restore_ = std::move(restore);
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

void InstanceRecord::publish(quintptr, std::function<void()> restore) {
    restore_ = std::move(restore);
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
                if (client->bytesAvailable() > restoreRequest.size()) client->abort();
                return;
            }
            if (client->readLine() == restoreRequest && restore_) restore_();
            client->write(restoreDone);
            client->flush();
            client->disconnectFromServer();
        };
        connect(client, &QLocalSocket::readyRead, this, answer);
        if (client->bytesAvailable()) answer();
    }
}

#endif
