#pragma once
// The simulated desktop behind platform/sim.h (see there for how it behaves).

#include "platform.h"
#include "sim.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class SimDesktop final : public Desktop {
public:
    static SimDesktop& instance();

    HookHandle install_key_hook(KeyHook hook, void* context) override;
    HookHandle install_mouse_hook(MouseHook hook, void* context) override;
    void remove_hook(HookHandle handle) override;
    bool send_key(const KeyInput& input) override;
    bool send_mouse(const MouseInput& input) override;
    bool key_down(uint32_t vk) override;
    bool async_key_down(uint32_t vk) override;
    uint32_t vk_to_scan(uint32_t vk) override;
    WindowHandle foreground_window() override;
    uint32_t window_process_id(WindowHandle window) override;
    bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) override;
    char16_t path_separator() const override { return u'\\'; }
    bool set_clipboard_text(const std::u16string& text) override;
    bool shell_execute(const std::u16string& verb, const std::u16string& path) override;
    RegistryResult autostart_read(size_t max_bytes) override;
    RegistryResult autostart_write(const char16_t* data, size_t bytes) override;
    RegistryResult autostart_delete() override;
    uint32_t tick_ms() override;
    void sleep_ms(uint32_t ms) override;
    // Linux libraries are linked never to be unloaded (-z nodelete).
    void keep_module_loaded() override {}
    bool last_input_tick(uint32_t& tick) override;
    TimerHandle start_timer(uint32_t period_ms, TimerCallback callback, void* context) override;
    void stop_timer(TimerHandle timer) override;
    void debug_line(const char* utf8) override;

    // Control side, used by the C interface.
    void reset();
    bool feed_key(const KeyEvent& event);     // true: withheld
    bool feed_mouse(const MouseEvent& event); // true: withheld
    int hook_count();
    void set_foreground(WindowHandle window, uint32_t pid, const char16_t* image_path);
    size_t seen_count();
    bool seen_at(size_t index, vsim_input& out); // one entry, without copying the log
    uint32_t seen_tick(size_t index);
    void set_unseen_key(uint32_t vk, bool down);
    void stall_next_injection(uint32_t ms);
    void hold_clock(uint32_t start_ms);
    void advance_clock(uint32_t ms);
    bool wait_stalling(uint32_t timeout_ms);
    void clear_seen();
    bool wait_seen(size_t count, uint32_t timeout_ms);
    void set_fail_injection(bool fail);
    std::u16string clipboard();
    void set_clipboard(const std::u16string& text);
    struct ShellRequest {
        std::u16string verb, path;
    };
    std::vector<ShellRequest> shell_requests();
    void clear_shell_requests();
    struct RegistryValue {
        bool exists = false;
        uint32_t type = 0;
        std::vector<unsigned char> data;
    };
    RegistryValue autostart();
    void set_autostart(const RegistryValue& value);
    void set_run_key_available(bool available);
    int drop_hooks(bool keyboard);
    int timer_count();
    int run_timers();
    std::vector<std::string> debug_lines();

private:
    SimDesktop() = default;

    struct Hook {
        HookHandle handle;
        bool keyboard;
        KeyHook key;
        MouseHook mouse;
        void* context;
    };
    struct Process {
        uint32_t pid = 0;
        bool openable = false;
        std::u16string image;
    };

    template <typename Event, typename Call>
    bool run_hooks(bool keyboard, const Event& event, Call call);
    // An event that passes every hook reaches the system: the key state and the seen log.
    bool dispatch_key(const KeyEvent& event);
    bool dispatch_mouse(const MouseEvent& event);
    bool down_locked(uint32_t vk) const;
    // Holds an injection up when a stall is armed; called with the lock held, waits without it.
    void stall_locked(std::unique_lock<std::recursive_mutex>& g);
    uint32_t now_locked() const;

    // One lock for the whole desktop: hooks run one at a time, as on a real desktop, and a
    // hook may call back into the desktop (key state, scan codes, removing itself).
    mutable std::recursive_mutex lock_;
    std::condition_variable_any seen_changed_;
    std::vector<Hook> hooks_; // oldest first
    HookHandle next_handle_ = 1;
    bool keys_[256] = {};
    std::vector<vsim_input> seen_;
    std::vector<uint32_t> seen_ticks_; // the clock when each seen entry arrived
    uint32_t stall_ms_ = 0;            // armed for the next injection
    bool clock_held_ = false;          // the clock moves only when told to
    uint32_t held_now_ = 0;
    bool stalling_ = false;
    std::condition_variable_any stall_changed_;
    bool fail_injection_ = false;
    WindowHandle foreground_ = 0;
    std::map<WindowHandle, Process> windows_;
    std::u16string clipboard_;
    std::vector<ShellRequest> shell_;
    RegistryValue autostart_;
    bool run_key_available_ = true;
    bool has_input_ = false;
    uint32_t last_input_ = 0; // the clock at the last input, fed or injected
    struct Timer {
        TimerHandle handle;
        TimerCallback callback;
        void* context;
    };
    std::vector<Timer> timers_;
    TimerHandle next_timer_ = 1;
    std::vector<std::string> debug_;
};

} // namespace plat
