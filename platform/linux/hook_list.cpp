/*
 * Keeps hooks in the order they were added and runs them from a copy, with the lock free during
 * each call, so a hook may add or remove hooks. The handle in calling_ links the two sides: call
 * sets it around a hook, and remove waits for it to change.
 */
#include "hook_list.h"

#include <algorithm>
#include <chrono>

namespace linuxshared {

using plat::HookHandle;
using plat::Verdict;

HookHandle HookList::add(const Hook& hook) {
    std::lock_guard<std::mutex> g(lock_);
    Hook h = hook;
    h.handle = next_handle_++;
    hooks_.push_back(h);
    return h.handle;
}

HookHandle HookList::add_key(plat::KeyHook hook, void* context) {
    return add({0, true, hook, nullptr, context});
}

HookHandle HookList::add_mouse(plat::MouseHook hook, void* context) {
    return add({0, false, nullptr, hook, context});
}

void HookList::remove(HookHandle handle, bool wait) {
    std::unique_lock<std::mutex> g(lock_);
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [&](const Hook& h) { return h.handle == handle; }),
                 hooks_.end());
    // Once removed, a hook is not running: its context may go away.
    if (wait)
        returned_.wait_for(g, std::chrono::milliseconds(500), [&] { return calling_ != handle; });
}

bool HookList::empty() {
    std::lock_guard<std::mutex> g(lock_);
    return hooks_.empty();
}

Verdict HookList::call(bool keyboard, const std::function<Verdict(const Hook&)>& fn) {
    std::vector<Hook> round;
    {
        std::lock_guard<std::mutex> g(lock_);
        round = hooks_;
    }
    // With key hooks 1 and 3 and mouse hook 2, a key event goes to 3, then 1; if 3 withholds, 1 is
    // not called.
    for (auto it = round.rbegin(); it != round.rend(); ++it) {
        if (it->keyboard != keyboard) continue;
        {
            std::lock_guard<std::mutex> g(lock_);
            // The check and the mark share one lock: a removal either comes first and the hook is
            // skipped, or comes later and sees it in calling_.
            const HookHandle h = it->handle;
            if (std::none_of(hooks_.begin(), hooks_.end(),
                             [&](const Hook& x) { return x.handle == h; }))
                continue;
            calling_ = h;
        }
        const Verdict v = fn(*it);
        {
            std::lock_guard<std::mutex> g(lock_);
            calling_ = 0;
        }
        returned_.notify_all();
        if (v == Verdict::withhold) return v;
    }
    return Verdict::pass;
}

} // namespace linuxshared
