/*
 * Uses a named shared-memory segment as the record of the running instance: bytes 0 to 3 hold its
 * window handle, bytes 4 to 11 its process id. claim() either creates the segment zeroed or finds
 * it and passes a restore request to the window stored there. publish() fills it in once the
 * window exists, so a zero handle means the owner is still starting. Requests travel as window
 * messages, so no socket or lock file is involved.
 */
#include "instance_record.h"

#include <QElapsedTimer>
#include <QSharedMemory>

#include <cstring>
#include <windows.h>

struct InstanceRecord::Held {
    std::unique_ptr<QSharedMemory> memory;
};

InstanceRecord::InstanceRecord(const QString& key) : key_(key), held_(std::make_unique<Held>()) {}

InstanceRecord::~InstanceRecord() = default;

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
    held_->memory = std::make_unique<QSharedMemory>();
    held_->memory->setKey(key_);
    if (held_->memory->attach(QSharedMemory::ReadOnly)) {
        askToRestore();
        held_->memory->detach();
        return Claim::another;
    }
    // Windows drops the segment with its last handle, so a killed instance leaves no record that
    // would block this.
    if (!held_->memory->create(16, QSharedMemory::ReadWrite)) return Claim::failed;
    std::memset(held_->memory->data(), 0, 16);
    return Claim::first;
}

// Needs held_->memory attached, which claim() has done.
void InstanceRecord::askToRestore() {
    uint32_t window = 0, pid = 0;
    std::memcpy(&window, static_cast<const char*>(held_->memory->constData()), 4);
    std::memcpy(&pid, static_cast<const char*>(held_->memory->constData()) + 4, 4);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<quintptr>(window));
    // Must precede the message: the other process needs this permission while it handles the
    // request.
    AllowSetForegroundWindow(pid);
    SendMessageW(hwnd, restoreMessage, 0, 0);
    SetForegroundWindow(hwnd);
}

void InstanceRecord::askToQuit() {
    held_->memory = std::make_unique<QSharedMemory>();
    held_->memory->setKey(key_);
    if (!held_->memory->attach(QSharedMemory::ReadOnly)) return; // none runs
    // An instance that is still starting stores its window once it is done.
    uint32_t window = 0, pid = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::memcpy(&window, static_cast<const char*>(held_->memory->constData()), 4);
        std::memcpy(&pid, static_cast<const char*>(held_->memory->constData()) + 4, 4);
        if (window || clock.elapsed() >= requestTimeoutMs) break;
        Sleep(50);
    }
    // Let go before waiting, so that this process does not itself keep the record alive.
    held_->memory->detach();
    held_->memory.reset();
    if (!window) return;
    // Opened before the message is sent, while the id still belongs to the running instance.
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
    // Window handles carry only 32 significant bits, even in 64-bit processes.
    const uint32_t window = static_cast<uint32_t>(windowHandle);
    const int64_t pid = static_cast<int64_t>(GetCurrentProcessId());
    char* data = static_cast<char*>(held_->memory->data());
    std::memcpy(data, &window, 4);
    // Readers copy only the low four bytes, which hold the whole id on little-endian Windows.
    std::memcpy(data + 4, &pid, 8);
}
