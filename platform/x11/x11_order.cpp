// Threads: see x11_order.h.
#include "x11_order.h"

#include <algorithm>
#include <utility>

namespace plat {
namespace x11 {

namespace {

// A device event that never comes (another client held a grab) must not stall the rest.
constexpr int kAwaitMs = 200;

} // namespace

OrderQueue::OrderQueue(std::function<bool(const Transition&)> grab_on,
                       std::function<void(const Transition&)> dispatch)
    : grab_on_(std::move(grab_on)), dispatch_(std::move(dispatch)) {}

void OrderQueue::push(const Transition& t) {
    order_.push_back(t);
    drain();
}

bool OrderQueue::arrive(const Transition& t) {
    for (Transition& waiting : order_) {
        if (waiting.state == Transition::ready || waiting.key != t.key ||
            waiting.detail != t.detail || waiting.press != t.press)
            continue;
        waiting = t;
        drain();
        return true;
    }
    return false;
}

void OrderQueue::release_all() {
    for (Transition& t : order_) t.state = Transition::ready;
    drain();
}

void OrderQueue::drain() {
    while (!order_.empty()) {
        Transition& front = order_.front();
        if (front.state == Transition::undecided) {
            // A grabbed press always comes back as a device event; a release only while our
            // grab of its press is still on (the press was withheld).
            front.state = front.press || grab_on_(front) ? Transition::awaiting : Transition::ready;
            front.queued = Clock::now();
        }
        if (front.state == Transition::awaiting) return;
        const Transition t = front;
        order_.pop_front();
        dispatch_(t);
    }
}

int OrderQueue::timeout_ms() const {
    if (order_.empty() || order_.front().state != Transition::awaiting) return -1;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - order_.front().queued)
            .count();
    return static_cast<int>(std::max<long long>(1, kAwaitMs - waited));
}

void OrderQueue::expire() {
    while (!order_.empty() && order_.front().state == Transition::awaiting &&
           Clock::now() - order_.front().queued >= std::chrono::milliseconds(kAwaitMs)) {
        order_.front().state = Transition::ready; // seen as the raw transition it was
        drain();
    }
}

} // namespace x11
} // namespace plat
