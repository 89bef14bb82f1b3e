// The recorder's hooks. On Windows the hooks run on the thread that installs them (the GUI's);
// the Linux desktops run them on their own backend thread, so F12 can end a recording while
// set_hook is still installing its hooks. The hook handles, the running flag and the
// generation are therefore shared under one lock, never held across a desktop call or the
// callback; the callback may re-enter set_hook and remove_hook, which the generation count
// makes safe.

#include "capta.h"
#include "event_code.h"
#include "hook_watch.h"
#include "platform.h"
#include "winvalues.h"

#include <atomic>
#include <mutex>

namespace {

struct Recorder {
    capta_callback callback = nullptr;
    void* context = nullptr;
    bool delays_off = false;
    uint32_t held_modifiers = 0;
    // What this recording withheld: presses of keys and buttons, and modifier presses (bits
    // 16-23). Only their releases are withheld and reported; a key or button that was down
    // before the recording (the left button whose press started it, a held modifier)
    // reached the system pressed, so its release passes.
    codes::WithheldPresses withheld;
    uint32_t withheld_modifiers = 0;
    // Time stamp of the last reported event; meaningful only once has_last is set, since
    // the system's millisecond counter does read 0 now and then.
    uint32_t last_time = 0;
    bool has_last = false;
    uint32_t last_code = 0; // kept for reference only
    plat::HookWatch hook_watch;

    // Guards the handles and the changes of recording and generation.
    std::mutex lock;
    plat::HookHandle key_hook = 0;
    plat::HookHandle mouse_hook = 0;
    plat::TimerHandle watchdog = 0;
    std::atomic<bool> recording{false};
    // Changes whenever a recording starts or ends, so that a hook whose callback ended the
    // recording stops reporting, and set_hook sees an end that came during its start.
    std::atomic<uint32_t> generation{0};
};
Recorder g_recorder;

struct Handles {
    plat::HookHandle key = 0;
    plat::HookHandle mouse = 0;
    plat::TimerHandle watchdog = 0;
};

void release(const Handles& h) {
    plat::Desktop& desk = plat::desktop();
    if (h.key) desk.remove_hook(h.key);
    if (h.mouse) desk.remove_hook(h.mouse);
    if (h.watchdog) desk.stop_timer(h.watchdog);
}

void end_recording(Recorder& r) {
    plat::desktop().capture_all_input(false);
    Handles h;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        h = {r.key_hook, r.mouse_hook, r.watchdog};
        r.key_hook = r.mouse_hook = 0;
        r.watchdog = 0;
        r.recording = false;
        ++r.generation;
    }
    release(h);
}

// Reports the delay since the previous reported event (if any), then the event.
void report(Recorder& r, uint32_t code, uint32_t time) {
    const uint32_t generation = r.generation;
    const uint32_t previous = r.last_time;
    const bool had_previous = r.has_last;
    r.last_time = time;
    r.has_last = true;

    if (had_previous && time != previous && !r.delays_off) {
        if (!r.callback) return;
        r.callback(codes::kDelay | ((time - previous) & 0xFFFFu), r.context);
        if (r.generation != generation) return;
    }
    if (r.callback) r.callback(code, r.context);
}

// Marks a press as this recording's; a release is the recording's only when its press was.
bool claim(Recorder& r, uint32_t code) {
    if (!codes::is_release(code)) {
        r.withheld.mark(code);
        return true;
    }
    return r.withheld.take(code);
}

plat::Verdict keyboard_hook(void* context, const plat::KeyEvent& e) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.hook_watch.seen();
    if (!r.recording) return plat::Verdict::pass;
    // Synthesised input is never recorded.
    if (e.flags & win::LLKHF_ANY_INJECTED) return plat::Verdict::pass;

    const bool release = e.message == win::WM_KEYUP || e.message == win::WM_SYSKEYUP;
    if (const uint32_t mask = codes::modifier_mask_for_vk(e.vk)) {
        const bool was_held = (r.held_modifiers & mask) != 0;
        codes::track_modifier(r.held_modifiers, e.vk, release);
        if (release) {
            if (!(r.withheld_modifiers & mask)) return plat::Verdict::pass;
            r.withheld_modifiers &= ~mask;
            return plat::Verdict::withhold;
        }
        // A repeat of a press that reached the system before the recording stays the
        // system's; a fresh press is ours.
        if (!was_held) r.withheld_modifiers |= mask;
        return plat::Verdict::withhold;
    }

    const uint32_t code =
        codes::form_key_code(e.message, e.vk, e.scan, e.flags, r.held_modifiers,
                             [](uint32_t vk) { return plat::desktop().vk_to_scan(vk); });
    r.last_code = code;

    if ((code & codes::kKeyMask) == win::SCAN_F12) {
        const capta_callback callback = r.callback;
        void* const callback_context = r.context;
        end_recording(r);
        if (callback) callback(0, callback_context);
        // F12's press ends the recording at once, so a release seen here had its press
        // reach the system.
        return release ? plat::Verdict::pass : plat::Verdict::withhold;
    }
    // A key without a scan code (none in the event, none for its virtual key) names no key,
    // and its code could be 0, the end-of-recording report: withheld, not reported.
    if ((code & codes::kKeyMask) == 0) return plat::Verdict::withhold;
    if (!claim(r, code)) return plat::Verdict::pass;
    report(r, code, e.time);
    return plat::Verdict::withhold;
}

plat::Verdict mouse_hook(void* context, const plat::MouseEvent& e) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.hook_watch.seen();
    if (!r.recording) return plat::Verdict::pass;
    // The pointer stands still while recording.
    if (e.message == win::WM_MOUSEMOVE) return plat::Verdict::withhold;
    if (e.flags & win::LLMHF_ANY_INJECTED) return plat::Verdict::pass;

    // Only the button and wheel messages form mouse codes; any other number is withheld like
    // all input, but reported as nothing (it would read as a key).
    if (e.message < win::WM_LBUTTONDOWN || e.message > win::WM_MOUSEHWHEEL)
        return plat::Verdict::withhold;
    const uint32_t code = codes::form_mouse_code(e.message, e.mouse_data);
    // A wheel event that names no transition is withheld like all input, but not reported.
    if (code == codes::kNoCode) return plat::Verdict::withhold;
    r.last_code = code;
    if (!claim(r, code)) return plat::Verdict::pass; // the button was down before the recording
    report(r, code, e.time);
    return plat::Verdict::withhold;
}

// Hooks the system dropped during a recording are installed again (new ones first), so that
// input goes on being withheld and recorded instead of reaching the desktop.
void watchdog_tick(void* context) {
    Recorder& r = *static_cast<Recorder*>(context);
    Handles h;
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.recording) return;
        h = {r.key_hook, r.mouse_hook, 0};
        generation = r.generation;
    }
    const Handles before = h;
    r.hook_watch.reinstall(keyboard_hook, mouse_hook, &r, h.key, h.mouse,
                           "vornik recorder: input hooks lost, installed again");
    if (h.key == before.key && h.mouse == before.mouse) return;
    bool ended = false;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        ended = r.generation != generation;
        if (!ended) {
            r.key_hook = h.key;
            r.mouse_hook = h.mouse;
        }
    }
    // The recording ended while its hooks were put back: the new ones are nobody's.
    if (ended) release({h.key != before.key ? h.key : 0, h.mouse != before.mouse ? h.mouse : 0, 0});
}

} // namespace

extern "C" CAPTA_API int32_t CAPTA_CALL set_hook(int32_t record_delays, capta_callback callback,
                                                 void* context) {
    Recorder& r = g_recorder;
    // Hooks of a recording still running would otherwise be lost with their handles and
    // withhold all input for good. Taking the lock also orders what the hooks of the last
    // recording wrote before what follows.
    bool running = false;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        running = r.recording;
    }
    if (running) end_recording(r);

    r.last_code = 0;
    r.last_time = 0;
    r.has_last = false;
    r.delays_off = record_delays == 0;
    r.withheld.clear_all();
    r.withheld_modifiers = 0;
    r.callback = callback;
    r.context = context;

    plat::Desktop& desk = plat::desktop();
    r.held_modifiers =
        codes::held_modifiers_from([](uint32_t vk) { return plat::desktop().key_down(vk); });

    uint32_t started = 0;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        started = ++r.generation;
        r.recording = true;
    }
    // Some desktops withhold only input that is grabbed as a whole: grabbed before the hooks
    // see anything, so nothing is reported that was not withheld.
    desk.capture_all_input(true);
    r.hook_watch.arm();
    Handles h;
    h.key = desk.install_key_hook(keyboard_hook, &r);
    h.mouse = desk.install_mouse_hook(mouse_hook, &r);
    if (h.key || h.mouse)
        h.watchdog = desk.start_timer(plat::HookWatch::kPeriodMs, watchdog_tick, &r);

    bool ended = false;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        ended = r.generation != started;
        if (!ended && !h.key && !h.mouse) {
            r.recording = false;
        } else if (!ended) {
            r.key_hook = h.key;
            r.mouse_hook = h.mouse;
            r.watchdog = h.watchdog;
        }
    }
    if (!h.key && !h.mouse) {
        if (!ended) desk.capture_all_input(false);
    } else if (ended) {
        // F12 (or remove_hook) ended the recording before its handles were known here: the
        // end removed nothing, so the hooks and the timer go now. The recording did start,
        // and its end was reported.
        release(h);
    }
    return static_cast<int32_t>(h.mouse);
}

extern "C" CAPTA_API void CAPTA_CALL remove_hook(void) {
    Recorder& r = g_recorder;
    if (r.recording) end_recording(r);
}
