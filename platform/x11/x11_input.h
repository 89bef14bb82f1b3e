#pragma once
// The bookkeeping of what the X desktop synthesises, shared by the injecting threads and the
// backend thread, each under a lock of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace plat {
namespace x11 {

// What this backend synthesised and has not yet seen come back. Any thread that injects
// notes; the backend thread takes an entry when its raw event comes.
class SentLog {
public:
    void note(bool key, uint32_t detail, bool press);
    // True (and forgotten) when this transition is one we sent.
    bool take(bool key, uint32_t detail, bool press);

private:
    struct Sent {
        bool key;
        uint32_t detail;
        bool press;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex lock_;
    std::deque<Sent> sent_;
};

// While a withheld trigger is held, our grab of it would catch what we synthesise on the
// same device (and replaying that would hand the trigger's release to the window): a macro
// or paste waits for the release, a while at most. The backend thread sets; the injecting
// threads wait.
class HeldGate {
public:
    void set(bool keyboard, bool held);
    void wait_until_released(bool keyboard);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool keyboard_held_ = false, pointer_held_ = false;
};

} // namespace x11
} // namespace plat
