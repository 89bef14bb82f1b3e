#pragma once
// The ordering queue of the X desktop: input transitions wait here, in the order the server
// produced them, until each can go to the hooks. Backend thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

namespace plat {
namespace x11 {

using Clock = std::chrono::steady_clock;

// One input transition. A raw event of a grabbed key or button is a place holder until its
// device event comes, so the hooks see every transition in order (a modifier released right
// after a grabbed press still counts as held for it).
struct Transition {
    enum State { ready, undecided, awaiting } state;
    bool device; // a device event of one of our grabs, frozen until answered
    bool slave;  // ... of a grab on a physical device rather than on the master
    bool key;
    bool press;
    uint32_t detail;
    int deviceid;
    int sourceid;
    unsigned long time; // the server's time (an X Time)
    int flags;
    Clock::time_point queued;
    bool ends_grab; // a release after which the server ends our grab by itself
};

class OrderQueue {
public:
    // grab_on: whether our grab of an undecided release's press is still on (then its device
    // event comes). dispatch: hands one transition to the hooks; it may call back into the
    // queue (a hook that starts a capture).
    OrderQueue(std::function<bool(const Transition&)> grab_on,
               std::function<void(const Transition&)> dispatch);

    // Queues a raw transition; whatever is ready at the front goes on.
    void push(const Transition& t);
    // The device event t takes the place of the transition waiting for it; false when none
    // waits.
    bool arrive(const Transition& t);
    // Every queued transition goes on as it is (they came before an outright grab).
    void release_all();
    // How long the loop may sleep before the front's wait runs out; -1 when nothing waits.
    int timeout_ms() const;
    // A front whose wait ran out goes on as the raw transition it was.
    void expire();

private:
    void drain();

    std::function<bool(const Transition&)> grab_on_;
    std::function<void(const Transition&)> dispatch_;
    std::deque<Transition> order_;
};

} // namespace x11
} // namespace plat
