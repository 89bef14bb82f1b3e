// The recorder's hooks. Everything here runs on the one thread that installs the hooks and
// feeds them (the GUI's), so the state needs no lock; the callback may re-enter set_hook and
// remove_hook, which the generation count makes safe.

#include "capta.h"
#include "event_code.h"
#include "hook_watch.h"
#include "platform.h"
#include "winvalues.h"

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
    plat::HookHandle key_hook = 0;
    plat::HookHandle mouse_hook = 0;
    plat::TimerHandle watchdog = 0;
    plat::HookWatch hook_watch;
    bool recording = false;
    // Changes whenever a recording starts or ends, so that a hook whose callback ended the
    // recording stops reporting.
    uint32_t generation = 0;
};
Recorder g_recorder;

void end_recording(Recorder& r) {
    plat::Desktop& desk = plat::desktop();
    desk.capture_all_input(false);
    if (r.key_hook) desk.remove_hook(r.key_hook);
    if (r.mouse_hook) desk.remove_hook(r.mouse_hook);
    if (r.watchdog) desk.stop_timer(r.watchdog);
    r.key_hook = r.mouse_hook = 0;
    r.watchdog = 0;
    r.recording = false;
    ++r.generation;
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
    if (!r.recording) return;
    r.hook_watch.reinstall(keyboard_hook, mouse_hook, &r, r.key_hook, r.mouse_hook,
                           "vornik recorder: input hooks lost, installed again");
}

} // namespace

extern "C" CAPTA_API int32_t CAPTA_CALL set_hook(int32_t record_delays, capta_callback callback,
                                                 void* context) {
    Recorder& r = g_recorder;
    // Hooks of a recording still running would otherwise be lost with their handles and
    // withhold all input for good.
    if (r.recording) end_recording(r);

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

    ++r.generation;
    r.recording = true;
    // Some desktops withhold only input that is grabbed as a whole: grabbed before the hooks
    // see anything, so nothing is reported that was not withheld.
    desk.capture_all_input(true);
    r.hook_watch.arm();
    r.key_hook = desk.install_key_hook(keyboard_hook, &r);
    r.mouse_hook = desk.install_mouse_hook(mouse_hook, &r);
    if (!r.key_hook && !r.mouse_hook) {
        r.recording = false;
        desk.capture_all_input(false);
    } else {
        r.watchdog = desk.start_timer(plat::HookWatch::kPeriodMs, watchdog_tick, &r);
    }
    return static_cast<int32_t>(r.mouse_hook);
}

extern "C" CAPTA_API void CAPTA_CALL remove_hook(void) {
    Recorder& r = g_recorder;
    if (r.recording) end_recording(r);
}
