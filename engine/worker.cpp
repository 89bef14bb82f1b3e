#include "engine_core.h"

#include "event_code.h"
#include "platform.h"
#include "winvalues.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace engine {

namespace {

// A text array of the tables as UTF-16; stops at the NUL or at the end of the array.
std::u16string units_of(const void* array, size_t bytes) {
    std::u16string out;
    const auto* p = static_cast<const unsigned char*>(array);
    for (size_t i = 0; i + 2 <= bytes; i += 2) {
        char16_t unit;
        std::memcpy(&unit, p + i, 2);
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

void shell(plat::Desktop& desk, const char16_t* verb, const std::u16string& file) {
    if (!file.empty()) desk.shell_execute(verb, file);
}

class SteadyClock final : public MacroClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool wait_for_stop(Run& run, time_point deadline) override {
        std::unique_lock<std::mutex> g(run.queue_lock);
        return run.queue_changed.wait_until(g, deadline, [&] { return run.stop_request.load(); });
    }
};

} // namespace

MacroClock& steady_macro_clock() {
    // Never destroyed: a worker left behind by a stop may still wait on it at exit.
    static SteadyClock& clock = *new SteadyClock;
    return clock;
}

bool copy_job(Run& run, const engine_job& job, JobCopy& out) {
    std::lock_guard<std::mutex> g(run.tables_lock);
    if (run.stop_request.load()) return false;
    const engine_binding* binding = job.binding;
    out.time = job.time;
    out.action = binding ? binding->action : 0;
    switch (out.action) {
    case ENGINE_ACTION_RUN:
    case ENGINE_ACTION_EXPLORE:
        out.file = units_of(binding->file, sizeof binding->file);
        break;
    case ENGINE_ACTION_MACRO: {
        size_t n = 0;
        for (const macro_step* s = binding->steps; s; s = s->next) ++n;
        out.steps.reserve(n);
        for (const macro_step* s = binding->steps; s; s = s->next)
            out.steps.push_back({nullptr, s->code, s->delay});
        for (size_t i = 0; i + 1 < out.steps.size(); ++i) out.steps[i].next = &out.steps[i + 1];
        break;
    }
    case ENGINE_ACTION_PASTE:
        out.text = units_of(binding->text, sizeof binding->text);
        break;
    case ENGINE_ACTION_SCRIPT: {
        const char* text = reinterpret_cast<const char*>(binding->text);
        out.script.assign(text, std::find(text, text + sizeof binding->text, '\0'));
        break;
    }
    default:
        break;
    }
    return true;
}

// While idle the worker keeps the current profile in step with the foreground window; a new
// job or the stop request wakes it at once.
void worker_main(std::shared_ptr<Run> run, plat::Desktop& desk, MacroClock& clock) {
    constexpr auto kIdlePause = std::chrono::milliseconds(50);
    while (!run->stop_request.load()) {
        engine_job* job = pop_job(*run);
        if (!job) {
            follow_foreground(*run);
            std::unique_lock<std::mutex> g(run->queue_lock);
            run->queue_changed.wait_for(g, kIdlePause,
                                        [&] { return run->head || run->stop_request.load(); });
            continue;
        }
        try {
            JobCopy copy;
            const bool copied = copy_job(*run, *job, copy);
            free_job(job);
            job = nullptr;
            if (copied) execute_job(*run, desk, clock, copy);
        } catch (const std::exception&) {
            // Out of memory or threads: this job ends, the next one runs.
        }
        free_job(job);
    }
    {
        std::lock_guard<std::mutex> g(run->queue_lock);
        run->worker_ended = true;
    }
    run->worker_ended_changed.notify_all();
}

void execute_job(Run& run, plat::Desktop& desk, MacroClock& clock, const JobCopy& job) {
    switch (job.action) {
    case ENGINE_ACTION_RUN:
        shell(desk, u"open", job.file);
        break;
    case ENGINE_ACTION_MACRO:
        if (!job.steps.empty()) play_macro(run, desk, clock, job.steps.data(), job.time);
        break;
    case ENGINE_ACTION_EXPLORE:
        shell(desk, u"explore", job.file);
        break;
    case ENGINE_ACTION_PASTE:
        paste_text(desk, job.text);
        break;
    case ENGINE_ACTION_SCRIPT:
        if (!job.script.empty()) run_script(job.script.c_str(), &run);
        break;
    default:
        break;
    }
}

namespace {

// One kind of mouse step: the low 16 bits of its code and what is sent for it.
struct MouseKind {
    uint32_t low;
    uint32_t down_flags;
    uint32_t up_flags;
    uint32_t mouse_data;
};

constexpr MouseKind kMouseKinds[] = {
    {codes::kLeftButton, win::MOUSEEVENTF_LEFTDOWN, win::MOUSEEVENTF_LEFTUP, 0},
    {codes::kRightButton, win::MOUSEEVENTF_RIGHTDOWN, win::MOUSEEVENTF_RIGHTUP, 0},
    {codes::kMiddleButton, win::MOUSEEVENTF_MIDDLEDOWN, win::MOUSEEVENTF_MIDDLEUP, 0},
    {codes::kXButton1, win::MOUSEEVENTF_XDOWN, win::MOUSEEVENTF_XUP, win::XBUTTON1},
    {codes::kXButton2, win::MOUSEEVENTF_XDOWN, win::MOUSEEVENTF_XUP, win::XBUTTON2},
    {codes::kWheelForward, win::MOUSEEVENTF_WHEEL, win::MOUSEEVENTF_WHEEL,
     uint32_t(win::WHEEL_DELTA)},
    {codes::kWheelBackward, win::MOUSEEVENTF_WHEEL, win::MOUSEEVENTF_WHEEL,
     uint32_t(-win::WHEEL_DELTA)},
};

// The macro player's state for one macro: the time stamp, the modifiers it holds, and the
// keys and buttons it pressed and has not released (released at the macro's end).
class Player {
public:
    Player(plat::Desktop& desk, uint32_t t) : desk_(desk), t_(t) {}

    void play(uint32_t code) {
        if (codes::is_mouse_code(code))
            mouse(code);
        else
            key(code);
    }

    void advance(uint32_t ms) { t_ += ms; }

    // Releases the keys and buttons the macro left down, newest first.
    void release_pressed() {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
            send_scan(*it & 0xFF, (*it & kExtendedTag) != 0, true);
        keys_.clear();
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            const MouseKind& kind = kMouseKinds[*it];
            desk_.send_mouse({kind.mouse_data, kind.up_flags, t_});
        }
        buttons_.clear();
    }

    // After the last step: no modifier the player pressed stays down.
    void release_modifiers() { align_modifiers(0); }

private:
    static constexpr uint32_t kExtendedTag = 0x100;

    // Right Ctrl, right Alt and the Windows keys are extended keys: sent without the flag,
    // the system takes the first two for their left-hand keys.
    static bool extended_modifier(uint32_t vk) {
        return vk == win::VK_RCONTROL || vk == win::VK_RMENU || vk == win::VK_LWIN ||
               vk == win::VK_RWIN;
    }

    void mouse(uint32_t code) {
        const uint32_t low = code & codes::kMouseMask;
        const bool release = codes::is_release(code);
        for (size_t i = 0; i < std::size(kMouseKinds); ++i) {
            const MouseKind& kind = kMouseKinds[i];
            if (kind.low != low) continue;
            desk_.send_mouse({kind.mouse_data, release ? kind.up_flags : kind.down_flags, t_});
            if (kind.down_flags != kind.up_flags) track(buttons_, i, !release);
            return;
        }
        // Any other mouse code synthesises nothing.
    }

    void key(uint32_t code) {
        align_modifiers(code & codes::kModifierMask);
        const bool release = codes::is_release(code);
        const bool extended = (code & codes::kExtended) != 0;
        const uint32_t scan = code & 0xFFFF;
        send_scan(scan, extended, release);
        track(keys_, (scan & 0xFF) | (extended ? kExtendedTag : 0), !release);
    }

    void send_scan(uint32_t scan, bool extended, bool release) {
        uint32_t flags = win::KEYEVENTF_SCANCODE;
        if (release) flags |= win::KEYEVENTF_KEYUP;
        if (extended) flags |= win::KEYEVENTF_EXTENDEDKEY;
        desk_.send_key({0, static_cast<uint16_t>(scan), flags, t_});
    }

    // Presses and releases modifiers, bit 16 first, until the held set equals wanted.
    void align_modifiers(uint32_t wanted) {
        for (int bit = codes::kFirstModifierBit; bit <= codes::kLastModifierBit; ++bit) {
            const uint32_t mask = 1u << bit;
            if ((held_ & mask) == (wanted & mask)) continue;
            const bool press = (wanted & mask) != 0;
            const uint32_t vk = codes::modifier_vk(bit);
            uint32_t flags = press ? 0 : win::KEYEVENTF_KEYUP;
            if (extended_modifier(vk)) flags |= win::KEYEVENTF_EXTENDEDKEY;
            desk_.send_key({static_cast<uint16_t>(vk), 0, flags, t_});
            held_ ^= mask;
        }
    }

    template <typename T> static void track(std::vector<T>& down, size_t id, bool pressed) {
        const auto it = std::find(down.begin(), down.end(), static_cast<T>(id));
        if (pressed && it == down.end()) down.push_back(static_cast<T>(id));
        if (!pressed && it != down.end()) down.erase(it);
    }

    plat::Desktop& desk_;
    uint32_t t_;
    uint32_t held_ = 0;
    std::vector<uint16_t> keys_;  // scan byte, kExtendedTag for extended keys
    std::vector<size_t> buttons_; // index into kMouseKinds
};

} // namespace

void play_macro(Run& run, plat::Desktop& desk, MacroClock& clock, const macro_step* first,
                uint32_t t) {
    Player player(desk, t);
    for (const macro_step* step = first; step; step = step->next) {
        if (run.stop_request.load()) break;
        if (step->code) player.play(step->code);
        if (step->delay) {
            // Counted from when the step's input has gone out: however long the send took or
            // however late the last wake-up came, the applications never see a delay
            // shorter than the one recorded.
            const MacroClock::time_point due = clock.now() + std::chrono::milliseconds(step->delay);
            player.advance(step->delay);
            if (clock.wait_for_stop(run, due)) break;
        }
    }
    // Whether it ended or was cut short, the macro leaves nothing down: keys and buttons
    // first, the modifiers last.
    player.release_pressed();
    player.release_modifiers();
}

void paste_text(plat::Desktop& desk, const std::u16string& text) {
    if (text.empty()) return;
    if (!desk.set_clipboard_text(text)) return; // nothing of ours to paste
    const uint16_t ctrl = win::VK_CONTROL, v = win::VK_V;
    desk.send_key({ctrl, 0, 0, 0});
    desk.send_key({v, 0, 0, 0});
    desk.send_key({v, 0, win::KEYEVENTF_KEYUP, 0});
    desk.send_key({ctrl, 0, win::KEYEVENTF_KEYUP, 0});
}

} // namespace engine
