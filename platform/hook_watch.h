#pragma once
// Notices low-level hooks that the system dropped. Windows removes a low-level hook whose
// procedure overran its time-out (LowLevelHooksTimeout, at most a second) and says nothing, so
// the owner sees only that its hooks stop being called. The sign: the system received input
// after the hooks last ran.

#include "platform.h"

#include <atomic>
#include <cstdint>

namespace plat {

class HookWatch {
public:
    // How often the owner checks, from a timer on its hook thread.
    static constexpr uint32_t kPeriodMs = 500;

    // Every hook procedure calls this first, for every event it is handed.
    void seen() { last_seen_.store(desktop().tick_ms(), std::memory_order_relaxed); }
    // Right after installing (or installing again): input before now is not the hooks'.
    void arm() { seen(); }
    // True when the system has had input since the hooks last ran.
    bool lost() const {
        uint32_t last = 0;
        if (!desktop().last_input_tick(last)) return false;
        return static_cast<int32_t>(last - last_seen_.load(std::memory_order_relaxed)) > 0;
    }
    // The watchdog's step, on the thread that installed the hooks: when they were lost, installs
    // them again, each new one before its old one goes so that no event slips between, and says
    // so with `what` on the debug line. A hook that cannot be installed keeps its old handle.
    bool reinstall(KeyHook key_hook, MouseHook mouse_hook, void* context, HookHandle& key,
                   HookHandle& mouse, const char* what) {
        if (!lost()) return false;
        Desktop& desk = desktop();
        if (const HookHandle fresh = desk.install_key_hook(key_hook, context)) {
            if (key) desk.remove_hook(key);
            key = fresh;
        }
        if (const HookHandle fresh = desk.install_mouse_hook(mouse_hook, context)) {
            if (mouse) desk.remove_hook(mouse);
            mouse = fresh;
        }
        arm();
        desk.debug_line(what);
        return true;
    }

private:
    std::atomic<uint32_t> last_seen_{0};
};

} // namespace plat
