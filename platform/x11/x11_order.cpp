// The ordering queue of the X desktop: raw and device events of one transition wait here so
// the hooks see every transition in the order the server produced them. Backend thread only.
#include "x11_backend.h"

#include <algorithm>

namespace plat {

void X11Desktop::Impl::drain_order() {
    while (!order_.empty()) {
        Transition& front = order_.front();
        if (front.state == Transition::undecided) {
            // A grabbed press always comes back as a device event; a release only while our
            // grab of its press is still on (the press was withheld).
            const bool grab_on = (front.key ? keyboard_grab_active_ : pointer_grab_active_) &&
                                 !withheld(front.key, front.detail);
            front.state = front.press || grab_on ? Transition::awaiting : Transition::ready;
            front.queued = x11::Clock::now();
        }
        if (front.state == Transition::awaiting) return;
        const Transition t = front;
        order_.pop_front();
        dispatch(t);
    }
}

// A device event that never comes (another client held a grab) must not stall the rest.
constexpr int kAwaitMs = 200;

int X11Desktop::Impl::order_timeout_ms() const {
    if (order_.empty() || order_.front().state != Transition::awaiting) return -1;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(x11::Clock::now() -
                                                                              order_.front().queued)
                            .count();
    return static_cast<int>(std::max<long long>(1, kAwaitMs - waited));
}

void X11Desktop::Impl::expire_order() {
    while (!order_.empty() && order_.front().state == Transition::awaiting &&
           x11::Clock::now() - order_.front().queued >= std::chrono::milliseconds(kAwaitMs)) {
        order_.front().state = Transition::ready; // seen as the raw transition it was
        drain_order();
    }
}

} // namespace plat
