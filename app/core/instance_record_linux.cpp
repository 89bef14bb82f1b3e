#include "instance_record.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {
const QByteArray restoreRequest = QByteArrayLiteral("restore\n");
const QByteArray restoreDone = QByteArrayLiteral("restored\n");
const QByteArray quitRequest = QByteArrayLiteral("quit\n");
const QByteArray quitDone = QByteArrayLiteral("quitting\n");
} // namespace

struct InstanceRecord::Held {
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr; // a child of the record
};

InstanceRecord::InstanceRecord(const QString& key) : key_(key), held_(std::make_unique<Held>()) {}

InstanceRecord::~InstanceRecord() = default;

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
    held_->lock = std::make_unique<QLockFile>(lockFileName());
    // Never stale by age: only a record whose process is gone is taken over.
    held_->lock->setStaleLockTime(0);
    if (held_->lock->tryLock(0)) {
        QFile::setPermissions(lockFileName(), QFile::ReadOwner | QFile::WriteOwner);
        return Claim::first;
    }
    const QLockFile::LockError error = held_->lock->error();
    held_->lock.reset();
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
    if (held_->server) return;
    // A socket file left by a killed instance; the lock says it is ours now.
    QLocalServer::removeServer(socketName());
    held_->server = new QLocalServer(this);
    held_->server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(held_->server, &QLocalServer::newConnection, this, &InstanceRecord::serveRequests);
    held_->server->listen(socketName());
}

void InstanceRecord::serveRequests() {
    while (QLocalSocket* client = held_->server->nextPendingConnection()) {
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
