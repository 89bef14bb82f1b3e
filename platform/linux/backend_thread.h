#pragma once
// The one thread of a real Linux backend and the calls other threads hand to it. Any thread
// posts; the backend's loop, started here, polls commands().wake_fd() and runs them.

#include "command_queue.h"

#include <atomic>
#include <functional>
#include <thread>

namespace linuxshared {

class BackendThread {
public:
    // Makes the wake pipe; false when it cannot be made.
    bool open() { return commands_.open(); }
    // Runs loop on the backend thread until quitting() turns true.
    void start(std::function<void()> loop);
    // Asks the loop to end and waits for it; called from the backend thread itself (the
    // process ends inside a hook) it lets the thread go instead.
    void stop();

    bool on_thread() const { return std::this_thread::get_id() == id_; }
    bool quitting() const { return quit_.load(); }
    // Runs fn on the backend thread, at once when called there; waits for it at most wait_ms
    // (0: does not wait). True when it ran in time.
    bool post(std::function<void()> fn, int wait_ms);
    CommandQueue& commands() { return commands_; }

private:
    CommandQueue commands_;
    std::thread thread_;
    std::thread::id id_;
    std::atomic<bool> quit_{false};
};

} // namespace linuxshared
