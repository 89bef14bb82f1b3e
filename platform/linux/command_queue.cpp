/*
 * Pairs a mutex-guarded deque with a pipe: post queues a call and writes a byte, the polling
 * thread then runs the calls, and a flag per call tells each poster that its own has finished.
 */
#include "command_queue.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace linuxshared {

bool CommandQueue::open() {
    // Non-blocking, so drain's read loop ends once the pipe is empty instead of hanging.
    return ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0;
}

void CommandQueue::drain() {
    char buffer[64];
    while (::read(wake_[0], buffer, sizeof buffer) > 0) {
    }
}

void CommandQueue::wake(char byte) {
    ssize_t ignored = ::write(wake_[1], &byte, 1);
    (void)ignored;
}

bool CommandQueue::post(std::function<void()> fn, int wait_ms) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back({std::move(fn), done});
    }
    wake(1);
    if (wait_ms <= 0) return false;
    std::unique_lock<std::mutex> g(lock_);
    // A command that times out here stays queued and may still run later, so fn must not refer to
    // the caller's locals.
    return done_.wait_for(g, std::chrono::milliseconds(wait_ms), [&] { return done->load(); });
}

void CommandQueue::run() {
    for (;;) {
        Command c;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (commands_.empty()) return;
            c = std::move(commands_.front());
            commands_.pop_front();
        }
        // Called with the lock free, so fn may itself post.
        c.fn();
        {
            // The lock keeps the flag from changing between a poster's test and its sleep, where
            // the notify would be lost.
            std::lock_guard<std::mutex> g(lock_);
            c.done->store(true);
        }
        done_.notify_all();
    }
}

} // namespace linuxshared
