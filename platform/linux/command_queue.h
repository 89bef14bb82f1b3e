#pragma once
// The calls other threads hand to a backend thread, and the pipe that wakes it for them.
// Any thread posts; only the backend thread (the one whose poll watches wake_fd) runs them.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace linuxshared {

class CommandQueue {
public:
    // Makes the wake pipe; false when it cannot be made.
    bool open();
    // The end the backend thread polls; drain() empties it once poll reports it readable.
    int wake_fd() const { return wake_[0]; }
    void drain();
    // Wakes the backend thread without a command (to quit).
    void wake(char byte);

    // Queues fn and waits at most wait_ms for the backend thread to run it (0: does not
    // wait). True when it ran in time.
    bool post(std::function<void()> fn, int wait_ms);
    // Backend thread: runs every command queued so far, oldest first.
    void run();

private:
    struct Command {
        std::function<void()> fn;
        std::shared_ptr<std::atomic<bool>> done;
    };
    int wake_[2] = {-1, -1};
    std::mutex lock_;
    std::condition_variable done_;
    std::deque<Command> commands_;
};

} // namespace linuxshared
