// Arbitrary hook fields through the engine's and the recorder's hooks on the simulated
// desktop: nothing crashes, a release goes where its press went, and the recorder's end
// report (0) comes only with its hooks gone.
#include "capta.h"
#include "engine.h"
#include "event_code.h"
#include "fuzz_require.h"
#include "platform.h"
#include "sim.h"
#include "winvalues.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// Tables with a few bindings, every action 0 so that the worker's jobs do nothing.
struct Tables {
    // standard links to game by address, so a copied Tables would still point into the first one.
    // The test keeps a single static object.
    engine_profile standard{};
    engine_profile game{};
    std::vector<engine_binding*> bindings;

    Tables() {
        standard.fallback = 1;
        standard.next = &game;
        const char16_t exe[] = u"game.exe";
        // The loop stops before the NUL; game was zeroed on construction, so the name is still
        // terminated.
        for (size_t i = 0; exe[i]; ++i) game.exe[i] = exe[i];
        for (uint32_t code : {0x1Eu, 0x1Eu | 0x10000u, 0x20Cu, 0x201u, 0x282u, 0x04000049u})
            add(standard, code);
        for (uint32_t code : {0x2Eu, 0x20Du, 0x204u}) add(game, code);
    }
    ~Tables() {
        for (engine_binding* b : bindings) std::free(b);
    }
    // Links the binding in at the front, so the profile's list runs opposite to the order of the
    // calls. The vector holds the same pointer only so that the destructor can free it.
    void add(engine_profile& p, uint32_t code) {
        auto* b = static_cast<engine_binding*>(std::calloc(1, sizeof(engine_binding)));
        b->code = code;
        b->next = p.bindings;
        p.bindings = b;
        bindings.push_back(b);
    }
};

struct RecorderWatch {
    int ends = 0;
};

// A report of 0 marks the end of recording, any other value is a recorded code. The hook count is
// taken inside the callback, so hooks removed only after the report would fail the check.
void CAPTA_CALL on_report(uint32_t report, void* context) {
    auto* watch = static_cast<RecorderWatch*>(context);
    if (report == 0) {
        require(vsim_hook_count() == 0, "end of recording reported with hooks installed");
        ++watch->ends;
        return;
    }
    require(report != codes::kNoCode, "the no-code value reported");
}

const uint32_t kKeyMessages[] = {win::WM_KEYDOWN, win::WM_KEYUP, win::WM_SYSKEYDOWN,
                                 win::WM_SYSKEYUP};
const uint32_t kMouseMessages[] = {win::WM_MOUSEMOVE,   win::WM_LBUTTONDOWN, win::WM_LBUTTONUP,
                                   win::WM_RBUTTONDOWN, win::WM_RBUTTONUP,   win::WM_MBUTTONDOWN,
                                   win::WM_MBUTTONUP,   win::WM_MOUSEWHEEL,  win::WM_XBUTTONDOWN,
                                   win::WM_XBUTTONUP,   win::WM_MOUSEHWHEEL};

// n must be at least 1: it is unsigned, and n - 1 would wrap to a huge index for an empty list.
uint32_t pick(FuzzedDataProvider& in, const uint32_t* list, size_t n) {
    // Mostly the messages a hook is handed; now and then any number at all.
    if (in.ConsumeIntegralInRange<int>(0, 9) == 0) return in.ConsumeIntegral<uint32_t>();
    return list[in.ConsumeIntegralInRange<size_t>(0, n - 1)];
}

// Any other message counts as a press in the checks below, the arbitrary numbers from pick()
// included.
bool is_key_release(uint32_t message) {
    return message == win::WM_KEYUP || message == win::WM_SYSKEYUP;
}

// VORNIK_FUZZ_TRACE=1 prints every event of a run, to turn a crash into a regular test.
const bool kTrace = std::getenv("VORNIK_FUZZ_TRACE") != nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, because each run hands the same tables to start_engine and they have to outlive
    // every engine started on them.
    static Tables tables;
    FuzzedDataProvider in(data, size);
    vsim_reset();
    const bool engine = in.ConsumeBool();
    RecorderWatch watch;
    if (engine) {
        require(start_engine(&tables.standard) != 0, "engine started");
    } else {
        // The recorder gets the address of watch, which stays valid until remove_hook at the end
        // of the run.
        set_hook(in.ConsumeBool(), on_report, &watch);
    }

    // Which presses the engine withheld, by key (scan and extended bit) or button.
    std::map<uint32_t, bool> press_withheld;
    // Ends when the input is used up as well: from then on the provider returns the lowest value
    // of each range, which would only repeat case 0.
    for (int n = 0; n < 96 && in.remaining_bytes() > 0; ++n) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: {
            const uint8_t vk = in.ConsumeIntegral<uint8_t>();
            const bool down = in.ConsumeBool();
            if (kTrace) std::fprintf(stderr, "unseen vk=%02X %s\n", vk, down ? "down" : "up");
            vsim_unseen_key(vk, down);
            break;
        }
        case 1: {
            const uintptr_t window = in.ConsumeIntegralInRange<uintptr_t>(0, 3);
            const bool game = in.ConsumeBool();
            if (kTrace)
                std::fprintf(stderr, "foreground %u %s\n", unsigned(window),
                             game ? "game" : "other");
            // The running engine follows the foreground on its worker thread, at a moment the
            // input does not decide; a switch between two runs gives each run its profile from
            // the start. Presses withheld before it are forgotten: their releases pass.
            if (engine) stop_engine();
            // The path differs from the profile's "game.exe" in folder and letter case, so the
            // game profile is found only by a match that ignores both.
            vsim_set_foreground(window, 7, game ? "C:\\games\\GAME.EXE" : "C:\\x\\other.exe");
            if (engine) {
                require(start_engine(&tables.standard) != 0, "engine started again");
                press_withheld.clear();
            }
            break;
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            const uint32_t message = pick(in, kKeyMessages, 4);
            const uint32_t vk = in.ConsumeIntegralInRange<int>(0, 3)
                                    ? in.ConsumeIntegral<uint8_t>()
                                    : in.ConsumeIntegral<uint32_t>();
            const uint32_t scan =
                in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegral<uint32_t>();
            // Half of the events keep at most the extended bit and so count as real input; the
            // rest may carry any flags, the injected ones among them.
            const uint32_t flags = in.ConsumeIntegral<uint32_t>() &
                                   (in.ConsumeBool() ? win::LLKHF_EXTENDED : 0xFFFFFFFFu);
            const int withheld = vsim_key(message, vk, scan, flags, in.ConsumeIntegral<uint32_t>());
            if (kTrace)
                std::fprintf(stderr, "key msg=%X vk=%X scan=%X flags=%X -> %s\n", message, vk, scan,
                             flags, withheld ? "withheld" : "passed");
            // The pairing of press and release is checked for the engine alone, and not for
            // injected events or modifier keys.
            if (!engine || (flags & win::LLKHF_ANY_INJECTED) || codes::modifier_mask_for_vk(vk))
                break;
            // The mask drops the release bit and any modifiers, so a press and its release get the
            // same id; the extended bit stays, as it tells apart two keys with one scan code.
            const uint32_t id =
                codes::form_key_code(message, vk, scan, flags, 0,
                                     [](uint32_t v) { return plat::desktop().vk_to_scan(v); }) &
                (codes::kKeyMask | codes::kExtended);
            if (is_key_release(message)) {
                // A key not in the map reads as false, so a release without a known press has to
                // pass. Clearing the entry afterwards demands the same of a second release.
                require(withheld == (press_withheld[id] ? 1 : 0),
                        "key release goes where its press went");
                press_withheld[id] = false;
            } else {
                // A repeated press overwrites the entry: the release is measured against the
                // latest one.
                press_withheld[id] = withheld == 1;
            }
            break;
        }
        default: {
            const uint32_t message = pick(in, kMouseMessages, sizeof kMouseMessages / 4);
            const uint32_t mouse_data = in.ConsumeIntegral<uint32_t>();
            const uint32_t flags = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>();
            const int withheld =
                vsim_mouse(message, mouse_data, flags, in.ConsumeIntegral<uint32_t>());
            if (kTrace)
                std::fprintf(stderr, "mouse msg=%X data=%X flags=%X -> %s\n", message, mouse_data,
                             flags, withheld ? "withheld" : "passed");
            const uint32_t code = codes::form_mouse_code(message, mouse_data);
            // Checked ahead of the filter below, so it holds for the recorder and for injected
            // events too.
            if (message == win::WM_MOUSEWHEEL) {
                const uint32_t low = code & codes::kMouseMask;
                require(code == codes::kNoCode || (low != 0x20C && low != 0x20D),
                        "a wheel forms an X button code");
            }
            // pick() may return a number outside the mouse messages; such events, like plain
            // moves, are sent to the hook but not paired.
            if (!engine || message == win::WM_MOUSEMOVE || (flags & win::LLMHF_ANY_INJECTED) ||
                code == codes::kNoCode || message < win::WM_LBUTTONDOWN ||
                message > win::WM_MOUSEHWHEEL)
                break;
            const uint32_t id = code & codes::kMouseMask;
            if (codes::is_release(code)) {
                require(withheld == (press_withheld[id] ? 1 : 0),
                        "button release goes where its press went");
                press_withheld[id] = false;
            } else {
                press_withheld[id] = withheld == 1;
            }
            break;
        }
        }
    }

    if (engine)
        stop_engine();
    else
        remove_hook();
    require(vsim_hook_count() == 0, "no hook left after the stop");
    // No report at all is fine too: with the engine running, on_report is never registered and the
    // count stays 0.
    require(watch.ends <= 1, "one end of recording at most");
    return 0;
}
