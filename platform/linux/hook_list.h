#pragma once
// The installed key and mouse hooks of a real Linux backend and their calls. Any thread adds
// and removes; the backend thread alone runs them (call), so removal can wait for a running
// hook to return.

#include "platform.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace linuxshared {

class HookList {
public:
    struct Hook {
        plat::HookHandle handle;
        bool keyboard;
        plat::KeyHook key;
        plat::MouseHook mouse;
        void* context;
    };

    plat::HookHandle add_key(plat::KeyHook hook, void* context);
    plat::HookHandle add_mouse(plat::MouseHook hook, void* context);
    // With wait (the caller is not the backend thread), returns once the hook is not running,
    // or after half a second: a hook that blocks on the caller's thread is not waited for long.
    void remove(plat::HookHandle handle, bool wait);
    bool empty();

    // Hooks of one kind, newest first, until one withholds; a hook removed by an earlier one
    // of this round is skipped.
    plat::Verdict call(bool keyboard, const std::function<plat::Verdict(const Hook&)>& fn);

private:
    plat::HookHandle add(const Hook& hook);

    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<Hook> hooks_;
    plat::HookHandle next_handle_ = 1;
    plat::HookHandle calling_ = 0;
};

} // namespace linuxshared
