/*
 * Keeps the state of a simulated Windows desktop in one shared object and moves input through it.
 * Fed and injected events meet in dispatch_key and dispatch_mouse, which offer them to the hooks
 * and, if none withholds them, update the key state, append to the log and wake the waiting
 * threads. One recursive lock guards the state and stays held while hooks and timer callbacks run,
 * so these run one at a time yet may call back into the desktop from their own thread. The
 * dispatch functions, run_hooks and the functions ending in _locked expect the caller to hold that
 * lock.
 */
#include "sim_desktop.h"

#include "utf.h"
#include "win_input.h"
#include "winvalues.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace plat {

namespace {

// One key of the layout. The scan code alone does not identify a key: scan and extended together
// do.
struct KeyInfo {
    uint8_t vk;
    uint8_t scan;
    bool extended;
};

// A US layout: enough keys for macros, the recorder and the tests.
// clang-format off
constexpr KeyInfo kLayout[] = {
    {0x1B, 0x01, false}, {0x31, 0x02, false}, {0x32, 0x03, false}, {0x33, 0x04, false},
    {0x34, 0x05, false}, {0x35, 0x06, false}, {0x36, 0x07, false}, {0x37, 0x08, false},
    {0x38, 0x09, false}, {0x39, 0x0A, false}, {0x30, 0x0B, false}, {0xBD, 0x0C, false},
    {0xBB, 0x0D, false}, {0x08, 0x0E, false}, {0x09, 0x0F, false}, {'Q', 0x10, false},
    {'W', 0x11, false},  {'E', 0x12, false},  {'R', 0x13, false},  {'T', 0x14, false},
    {'Y', 0x15, false},  {'U', 0x16, false},  {'I', 0x17, false},  {'O', 0x18, false},
    {'P', 0x19, false},  {0xDB, 0x1A, false}, {0xDD, 0x1B, false}, {0x0D, 0x1C, false},
    {0xA2, 0x1D, false}, {'A', 0x1E, false},  {'S', 0x1F, false},  {'D', 0x20, false},
    {'F', 0x21, false},  {'G', 0x22, false},  {'H', 0x23, false},  {'J', 0x24, false},
    {'K', 0x25, false},  {'L', 0x26, false},  {0xBA, 0x27, false}, {0xDE, 0x28, false},
    {0xC0, 0x29, false}, {0xA0, 0x2A, false}, {0xDC, 0x2B, false}, {'Z', 0x2C, false},
    {'X', 0x2D, false},  {'C', 0x2E, false},  {'V', 0x2F, false},  {'B', 0x30, false},
    {'N', 0x31, false},  {'M', 0x32, false},  {0xBC, 0x33, false}, {0xBE, 0x34, false},
    {0xBF, 0x35, false}, {0xA1, 0x36, false}, {0x6A, 0x37, false}, {0xA4, 0x38, false},
    {0x20, 0x39, false}, {0x14, 0x3A, false}, {0x70, 0x3B, false}, {0x71, 0x3C, false},
    {0x72, 0x3D, false}, {0x73, 0x3E, false}, {0x74, 0x3F, false}, {0x75, 0x40, false},
    {0x76, 0x41, false}, {0x77, 0x42, false}, {0x78, 0x43, false}, {0x79, 0x44, false},
    {0x90, 0x45, false}, {0x91, 0x46, false}, {0x67, 0x47, false}, {0x68, 0x48, false},
    {0x69, 0x49, false}, {0x6D, 0x4A, false}, {0x64, 0x4B, false}, {0x65, 0x4C, false},
    {0x66, 0x4D, false}, {0x6B, 0x4E, false}, {0x61, 0x4F, false}, {0x62, 0x50, false},
    {0x63, 0x51, false}, {0x60, 0x52, false}, {0x6E, 0x53, false}, {0x7A, 0x57, false},
    {0x7B, 0x58, false},
    // Extended keys.
    {0x0D, 0x1C, true},  {0xA3, 0x1D, true},  {0x6F, 0x35, true},  {0xA5, 0x38, true},
    {0x24, 0x47, true},  {0x26, 0x48, true},  {0x21, 0x49, true},  {0x25, 0x4B, true},
    {0x27, 0x4D, true},  {0x23, 0x4F, true},  {0x28, 0x50, true},  {0x22, 0x51, true},
    {0x2D, 0x52, true},  {0x2E, 0x53, true},  {0x5B, 0x5B, true},  {0x5C, 0x5C, true},
    {0x5D, 0x5D, true},
};
// clang-format on

uint32_t scan_of(uint32_t vk) {
    // The table lists Ctrl, Shift and Alt by side only, so a generic modifier must be mapped
    // before the search. Enter appears twice in the table, but both entries have scan code 0x1C,
    // so the first match will do. A key not in the table gives 0.
    vk = win::left_hand_vk(vk);
    for (const auto& k : kLayout)
        if (k.vk == vk) return k.scan;
    return 0;
}

// The extended flag separates keys that share a scan code: 0x1D is left Ctrl (0xA2) without it and
// right Ctrl (0xA3) with it. A pair not in the table gives 0.
uint32_t vk_of_scan(uint32_t scan, bool extended) {
    for (const auto& k : kLayout)
        if (k.scan == scan && k.extended == extended) return k.vk;
    return 0;
}

uint32_t specific_vk(uint32_t vk) {
    switch (vk) {
    case win::VK_CONTROL:
        return win::VK_LCONTROL;
    case win::VK_SHIFT:
        return win::VK_LSHIFT;
    case win::VK_MENU:
        return win::VK_LMENU;
    default:
        return vk;
    }
}

// Both messages count, since a key released while Alt is down arrives as WM_SYSKEYUP.
bool is_key_release(uint32_t message) {
    return message == win::WM_KEYUP || message == win::WM_SYSKEYUP;
}

} // namespace

SimDesktop& SimDesktop::instance() {
    static SimDesktop desktop;
    return desktop;
}

// Appends at the back, which run_hooks reads as newest. A null hook gets handle 0 and is not
// stored. Handles keep counting up across reset(), so one from before a reset does not match a
// hook installed after it.
HookHandle SimDesktop::install_key_hook(KeyHook hook, void* context) {
    if (!hook) return 0;
    std::lock_guard<std::recursive_mutex> g(lock_);
    hooks_.push_back({next_handle_, true, hook, nullptr, context});
    return next_handle_++;
}

HookHandle SimDesktop::install_mouse_hook(MouseHook hook, void* context) {
    if (!hook) return 0;
    std::lock_guard<std::recursive_mutex> g(lock_);
    hooks_.push_back({next_handle_, false, nullptr, hook, context});
    return next_handle_++;
}

// An unknown handle removes nothing, which is why an owner may still remove a hook that drop_hooks
// already took. Called from another thread, this waits for a running hook to return, because the
// lock is held during the call.
void SimDesktop::remove_hook(HookHandle handle) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [&](const Hook& h) { return h.handle == handle; }),
                 hooks_.end());
}

// Runs one event through the hooks of its kind, newest first; true when one withheld it. A
// hook removed by an earlier hook of this round is no longer called.
template <typename Event, typename Call>
bool SimDesktop::run_hooks(bool keyboard, const Event& event, Call call) {
    // Hooks may install or remove hooks while they run, which would invalidate iterators into
    // hooks_, so the loop walks a copy. A hook installed during the round first sees the next
    // event.
    const std::vector<Hook> round = hooks_;
    for (auto it = round.rbegin(); it != round.rend(); ++it) {
        if (it->keyboard != keyboard) continue;
        const HookHandle h = it->handle;
        if (std::none_of(hooks_.begin(), hooks_.end(),
                         [&](const Hook& x) { return x.handle == h; }))
            continue;
        if (call(*it, event) == Verdict::withhold) return true;
    }
    return false;
}

// Returns true when a hook withheld the event, before any state is touched. The hooks therefore
// still see the key state from before this event.
bool SimDesktop::dispatch_key(const KeyEvent& event) {
    if (run_hooks(true, event,
                  [](const Hook& h, const KeyEvent& e) { return h.key(h.context, e); }))
        return true;
    // Every message other than the two releases counts as a press, so repeated key-downs leave the
    // key down.
    keys_[event.vk & 0xFF] = !is_key_release(event.message);
    seen_.push_back(
        {VSIM_KEYBOARD, event.message, event.vk, event.scan, 0, event.flags, event.time});
    // Kept in step with seen_, one tick for each entry. It is the desktop's clock on arrival, not
    // event.time, which the sender may have chosen.
    seen_ticks_.push_back(now_locked());
    seen_changed_.notify_all();
    return false;
}

bool SimDesktop::dispatch_mouse(const MouseEvent& event) {
    if (run_hooks(false, event,
                  [](const Hook& h, const MouseEvent& e) { return h.mouse(h.context, e); }))
        return true;
    // Mouse buttons have key states of their own: VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, X1, X2.
    struct {
        uint32_t message, vk;
        bool down;
    } const buttons[] = {
        {win::WM_LBUTTONDOWN, 0x01, true}, {win::WM_LBUTTONUP, 0x01, false},
        {win::WM_RBUTTONDOWN, 0x02, true}, {win::WM_RBUTTONUP, 0x02, false},
        {win::WM_MBUTTONDOWN, 0x04, true}, {win::WM_MBUTTONUP, 0x04, false},
        {win::WM_XBUTTONDOWN, 0x05, true}, {win::WM_XBUTTONUP, 0x05, false},
    };
    // Moves and wheel turns match no row, so they are logged without changing a key state.
    for (const auto& b : buttons) {
        if (b.message != event.message) continue;
        // Both X buttons share the same messages, and the high word of mouse_data tells them
        // apart. With mouse_data 0x00020000 the shift gives 2, which is not XBUTTON1, so key 0x06
        // changes instead of 0x05.
        const bool second_x = b.vk == 0x05 && (event.mouse_data >> 16) != win::XBUTTON1;
        keys_[second_x ? 0x06 : b.vk] = b.down;
    }
    seen_.push_back({VSIM_MOUSE, event.message, 0, 0, event.mouse_data, event.flags, event.time});
    seen_ticks_.push_back(now_locked());
    seen_changed_.notify_all();
    return false;
}

// Injection and set_unseen_key store modifiers by side, so a question about a generic modifier has
// to look at both sides.
bool SimDesktop::down_locked(uint32_t vk) const {
    return linuxshared::either_side_down(vk, [&](uint32_t v) { return keys_[v & 0xFF]; });
}

// The running clock is cut to 32 bits and wraps after about 49.7 days, so compare ticks by
// unsigned subtraction.
uint32_t SimDesktop::now_locked() const {
    if (clock_held_) return held_now_;
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Delays one injection. The caller's lock is released during a real wait, so other threads can
// feed events and wait_stalling can see the flag; whatever the caller read before this call may be
// out of date afterwards.
void SimDesktop::stall_locked(std::unique_lock<std::recursive_mutex>& g) {
    if (!stall_ms_) return;
    const uint32_t ms = stall_ms_;
    // Cleared before the wait, so an injection from another thread in the meantime is not held up
    // as well.
    stall_ms_ = 0;
    if (clock_held_) {
        held_now_ += ms; // the input is late by ms, and no one waits for it
        return;
    }
    stalling_ = true;
    stall_changed_.notify_all();
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    g.lock();
    stalling_ = false;
}

// Builds the event a hook would see from an injected key and dispatches it. The result says
// whether the injection was accepted, so it is true even when a hook withheld the event.
bool SimDesktop::send_key(const KeyInput& input) {
    std::unique_lock<std::recursive_mutex> g(lock_);
    // Tested before the stall, so a failed injection does not use up a pending one.
    if (fail_injection_) return false;
    // Must come before the key state is read below, because keys may change while the lock is
    // released.
    stall_locked(g);
    const bool release = input.flags & win::KEYEVENTF_KEYUP;
    const bool extended = input.flags & win::KEYEVENTF_EXTENDEDKEY;
    KeyEvent e{};
    if (input.flags & win::KEYEVENTF_UNICODE) {
        e.vk = 0xE7; // VK_PACKET
        e.scan = input.scan;
    } else if (input.flags & win::KEYEVENTF_SCANCODE) {
        // The hooks get the scan code as sent, but the lookup uses its low byte, and the extended
        // flag alone selects the right-hand key.
        e.scan = input.scan;
        e.vk = vk_of_scan(input.scan & 0xFF, extended);
    } else {
        e.vk = specific_vk(input.vk);
        // Without the extended flag the right-hand keys are taken for the left-hand ones.
        if (!extended && e.vk == win::VK_RCONTROL) e.vk = win::VK_LCONTROL;
        if (!extended && e.vk == win::VK_RMENU) e.vk = win::VK_LMENU;
        e.scan = input.scan;
    }
    // Alt counts as down for its own press, which is not yet in keys_. Its own release needs no
    // such case, because the key is still marked down until dispatch.
    const bool alt =
        down_locked(win::VK_MENU) || (!release && (e.vk == win::VK_LMENU || e.vk == win::VK_RMENU));
    // With Alt down, pressing A arrives as WM_SYSKEYDOWN; with Ctrl down too it arrives as
    // WM_KEYDOWN, though LLKHF_ALTDOWN is still set.
    const bool sys = alt && !down_locked(win::VK_CONTROL);
    e.message = release ? (sys ? win::WM_SYSKEYUP : win::WM_KEYUP)
                        : (sys ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN);
    e.flags = win::LLKHF_INJECTED | (extended ? win::LLKHF_EXTENDED : 0) |
              (release ? win::LLKHF_UP : 0) | (alt ? win::LLKHF_ALTDOWN : 0);
    e.time = input.time ? input.time : now_locked();
    dispatch_key(e);
    return true;
}

bool SimDesktop::send_mouse(const MouseInput& input) {
    std::unique_lock<std::recursive_mutex> g(lock_);
    if (fail_injection_) return false;
    stall_locked(g);
    // Read once after the stall, so all events made from one input share a time stamp.
    const uint32_t time = input.time ? input.time : now_locked();
    struct {
        uint32_t flag, message;
    } const kinds[] = {
        {win::MOUSEEVENTF_MOVE, win::WM_MOUSEMOVE},
        {win::MOUSEEVENTF_LEFTDOWN, win::WM_LBUTTONDOWN},
        {win::MOUSEEVENTF_LEFTUP, win::WM_LBUTTONUP},
        {win::MOUSEEVENTF_RIGHTDOWN, win::WM_RBUTTONDOWN},
        {win::MOUSEEVENTF_RIGHTUP, win::WM_RBUTTONUP},
        {win::MOUSEEVENTF_MIDDLEDOWN, win::WM_MBUTTONDOWN},
        {win::MOUSEEVENTF_MIDDLEUP, win::WM_MBUTTONUP},
        {win::MOUSEEVENTF_XDOWN, win::WM_XBUTTONDOWN},
        {win::MOUSEEVENTF_XUP, win::WM_XBUTTONUP},
        {win::MOUSEEVENTF_WHEEL, win::WM_MOUSEWHEEL},
        {win::MOUSEEVENTF_HWHEEL, win::WM_MOUSEHWHEEL},
    };
    // One input may carry several flags. Each match is dispatched as its own event in table order,
    // so left down and left up in one input become a full click, whatever a hook does with the
    // first.
    for (const auto& k : kinds) {
        if (!(input.flags & k.flag)) continue;
        // The low word moves to the high word, where hooks expect the button or wheel delta: a
        // delta of -120 is 0xFF88 and becomes 0xFF880000. Other kinds carry 0.
        uint32_t data = 0;
        if (k.message == win::WM_XBUTTONDOWN || k.message == win::WM_XBUTTONUP ||
            k.message == win::WM_MOUSEWHEEL || k.message == win::WM_MOUSEHWHEEL)
            data = (input.mouse_data & 0xFFFF) << 16;
        dispatch_mouse({k.message, data, win::LLMHF_INJECTED, time});
    }
    return true;
}

bool SimDesktop::key_down(uint32_t vk) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return down_locked(vk);
}

// One key state for the whole desktop: the calling thread's view and the system's agree.
bool SimDesktop::async_key_down(uint32_t vk) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return down_locked(vk);
}

uint32_t SimDesktop::vk_to_scan(uint32_t vk) {
    return scan_of(vk);
}

WindowHandle SimDesktop::foreground_window() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return foreground_;
}

// An unknown window gives 0, which process_image_path in turn treats as no process.
uint32_t SimDesktop::window_process_id(WindowHandle window) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.pid;
}

bool SimDesktop::process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return false;
    // Emptied first, so each failure below leaves a terminated string.
    buffer[0] = 0;
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (const auto& [window, p] : windows_) {
        (void)window;
        if (p.pid != pid || pid == 0) continue;
        if (!p.openable) return false;
        // A path that does not fit is cut and still counts as success: capacity 4 holds 3
        // characters and the NUL.
        const size_t n = std::min(p.image.size(), capacity - 1);
        std::copy_n(p.image.data(), n, buffer);
        buffer[n] = 0;
        return true;
    }
    return false;
}

bool SimDesktop::set_clipboard_text(const std::u16string& text) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    clipboard_ = text;
    return true;
}

bool SimDesktop::shell_execute(const std::u16string& verb, const std::u16string& path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    shell_.push_back({verb, path});
    return true;
}

// An unavailable key is reported before the value is looked at. A missing value and one larger
// than max_bytes both count as failed: 6 stored bytes against a limit of 4 fail.
RegistryResult SimDesktop::autostart_read(size_t max_bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!run_key_available_) return RegistryResult::unavailable;
    if (!autostart_.exists || autostart_.data.size() > max_bytes) return RegistryResult::failed;
    return RegistryResult::ok;
}

// The size is in bytes, not characters, so three characters need 6. They are copied as given and
// no terminator is added, so the caller includes one if it wants it stored.
RegistryResult SimDesktop::autostart_write(const char16_t* data, size_t bytes) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!run_key_available_) return RegistryResult::unavailable;
    autostart_.exists = true;
    autostart_.type = 1; // REG_SZ
    autostart_.data.assign(reinterpret_cast<const unsigned char*>(data),
                           reinterpret_cast<const unsigned char*>(data) + bytes);
    return RegistryResult::ok;
}

RegistryResult SimDesktop::autostart_delete() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!run_key_available_) return RegistryResult::unavailable;
    // Deleting a value that is not there is a failure, distinct from an unavailable key.
    if (!autostart_.exists) return RegistryResult::failed;
    autostart_ = RegistryValue{};
    return RegistryResult::ok;
}

uint32_t SimDesktop::tick_ms() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return now_locked();
}

// On a held clock this moves the time and returns at once. Otherwise it sleeps after the inner
// block has released the lock, so the desktop stays usable meanwhile.
void SimDesktop::sleep_ms(uint32_t ms) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (clock_held_) {
            held_now_ += ms;
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SimDesktop::hold_clock(uint32_t start_ms) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    clock_held_ = true;
    held_now_ = start_ms;
}

void SimDesktop::advance_clock(uint32_t ms) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Does nothing while the clock runs by itself.
    if (clock_held_) held_now_ += ms;
}

// Taking the lock means a hook or timer callback on another thread has finished before its entry
// goes. The handle counters go on, and stalling_ is left to the sleeping thread, which lowers it
// itself.
void SimDesktop::reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    hooks_.clear();
    timers_.clear();
    debug_.clear();
    has_input_ = false;
    last_input_ = 0;
    std::fill(std::begin(keys_), std::end(keys_), false);
    seen_.clear();
    seen_ticks_.clear();
    fail_injection_ = false;
    stall_ms_ = 0;
    clock_held_ = false;
    held_now_ = 0;
    foreground_ = 0;
    windows_.clear();
    clipboard_.clear();
    shell_.clear();
    autostart_ = RegistryValue{};
    run_key_available_ = true;
    seen_changed_.notify_all();
}

bool SimDesktop::feed_key(const KeyEvent& event) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Noted before the hooks run, so a withheld event counts as system input too. Injected input
    // goes straight to dispatch and does not count.
    has_input_ = true;
    last_input_ = now_locked();
    return dispatch_key(event);
}

bool SimDesktop::feed_mouse(const MouseEvent& event) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    has_input_ = true;
    last_input_ = now_locked();
    return dispatch_mouse(event);
}

bool SimDesktop::last_input_tick(uint32_t& tick) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A separate flag is needed because 0 is a valid tick, for instance on a clock held at 0. On
    // false, tick is left as it was.
    if (!has_input_) return false;
    tick = last_input_;
    return true;
}

// The period is ignored: callbacks run when run_timers is called. A timer stays in the list after
// it has run, so it repeats until stopped.
TimerHandle SimDesktop::start_timer(uint32_t, TimerCallback callback, void* context) {
    if (!callback) return 0;
    std::lock_guard<std::recursive_mutex> g(lock_);
    timers_.push_back({next_timer_, callback, context});
    return next_timer_++;
}

void SimDesktop::stop_timer(TimerHandle timer) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.handle == timer; }),
                  timers_.end());
}

void SimDesktop::debug_line(const char* utf8) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A null line is stored as an empty one, so it still counts and keeps its place.
    debug_.emplace_back(utf8 ? utf8 : "");
}

int SimDesktop::drop_hooks(bool keyboard) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const size_t before = hooks_.size();
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [&](const Hook& h) { return h.keyboard == keyboard; }),
                 hooks_.end());
    return static_cast<int>(before - hooks_.size());
}

int SimDesktop::timer_count() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return static_cast<int>(timers_.size());
}

// Timers run one at a time with the hooks, as on the one thread that owns both; a callback may
// stop its own timer or others, which are then no longer called this round.
int SimDesktop::run_timers() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // A copy, because callbacks may start or stop timers. One started during the round waits for
    // the next call.
    const std::vector<Timer> round = timers_;
    int ran = 0;
    for (const Timer& t : round) {
        const bool alive = std::any_of(timers_.begin(), timers_.end(),
                                       [&](const Timer& x) { return x.handle == t.handle; });
        if (!alive) continue;
        t.callback(t.context);
        ++ran;
    }
    return ran;
}

std::vector<std::string> SimDesktop::debug_lines() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return debug_;
}

int SimDesktop::hook_count() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return static_cast<int>(hooks_.size());
}

void SimDesktop::set_foreground(WindowHandle window, uint32_t pid, const char16_t* image_path) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Window 0 clears the foreground but leaves the known windows, so their process ids and paths
    // can still be looked up.
    foreground_ = window;
    if (window == 0) return;
    Process p;
    p.pid = pid;
    p.openable = image_path != nullptr;
    if (image_path) p.image = image_path;
    // A pid belongs to one process: a later description of it replaces the earlier one.
    for (auto& [w, q] : windows_)
        if (q.pid == pid && w != window) q = p;
    // Using a known window again replaces its process: window 5 described with pid 10 and then pid
    // 11 belongs to 11.
    windows_[window] = p;
}

size_t SimDesktop::seen_count() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return seen_.size();
}

bool SimDesktop::seen_at(size_t index, vsim_input& out) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index >= seen_.size()) return false;
    out = seen_[index];
    return true;
}

uint32_t SimDesktop::seen_tick(size_t index) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return index < seen_ticks_.size() ? seen_ticks_[index] : 0;
}

void SimDesktop::clear_seen() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Both lists must be cleared together, or the ticks would no longer match the entries by
    // index.
    seen_.clear();
    seen_ticks_.clear();
}

void SimDesktop::set_unseen_key(uint32_t vk, bool down) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Writes the state directly, so there is no hook call, log entry or last-input time. A generic
    // modifier sets the left-hand key: VK_SHIFT marks VK_LSHIFT.
    keys_[specific_vk(vk) & 0xFF] = down;
}

void SimDesktop::stall_next_injection(uint32_t ms) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Replaces a pending stall rather than adding to it.
    stall_ms_ = ms;
}

// Returns at once if a stall is under way. On a held clock stalls do not sleep or raise the flag,
// so there this runs into its time-out.
bool SimDesktop::wait_stalling(uint32_t timeout_ms) {
    std::unique_lock<std::recursive_mutex> g(lock_);
    return stall_changed_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                   [&] { return stalling_; });
}

// The count is the size of the log since it was last cleared, not the number of new entries, and
// the time-out is real time even on a held clock. Do not call it from a hook or timer callback:
// the wait releases one level of the recursive lock, so other threads would stay shut out.
bool SimDesktop::wait_seen(size_t count, uint32_t timeout_ms) {
    std::unique_lock<std::recursive_mutex> g(lock_);
    return seen_changed_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                  [&] { return seen_.size() >= count; });
}

void SimDesktop::set_fail_injection(bool fail) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fail_injection_ = fail;
}

std::u16string SimDesktop::clipboard() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return clipboard_;
}

void SimDesktop::set_clipboard(const std::u16string& text) {
    set_clipboard_text(text);
}

std::vector<SimDesktop::ShellRequest> SimDesktop::shell_requests() {
    // Returned as a copy, so the caller can read it after the lock is released.
    std::lock_guard<std::recursive_mutex> g(lock_);
    return shell_;
}

void SimDesktop::clear_shell_requests() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    shell_.clear();
}

SimDesktop::RegistryValue SimDesktop::autostart() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return autostart_;
}

void SimDesktop::set_autostart(const RegistryValue& value) {
    // Stores the value even while the Run key is unavailable, unlike autostart_write, so a test
    // can prepare any state.
    std::lock_guard<std::recursive_mutex> g(lock_);
    autostart_ = value;
}

void SimDesktop::set_run_key_available(bool available) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // The stored value is kept while the key is unavailable and can be read again afterwards.
    run_key_available_ = available;
}

} // namespace plat
