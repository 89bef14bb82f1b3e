/*
 * Owns one thread and the queue that feeds it: a call posted on that thread runs at once, since
 * queueing it there and waiting would stall the loop that must run it.
 */
#include "backend_thread.h"

namespace linuxshared {

void BackendThread::start(std::function<void()> loop) {
    thread_ = std::thread(std::move(loop));
    id_ = thread_.get_id();
}

void BackendThread::stop() {
    if (thread_.joinable() && on_thread()) {
        thread_.detach(); // the process ends from inside a hook
    } else if (thread_.joinable()) {
        // Set before the wake, so a loop roused by the byte already finds quitting() true.
        quit_.store(true);
        commands_.wake(0);
        thread_.join();
    }
}

bool BackendThread::post(std::function<void()> fn, int wait_ms) {
    if (on_thread()) {
        fn();
        return true;
    }
    return commands_.post(std::move(fn), wait_ms);
}

} // namespace linuxshared
