#include "engine_core.h"

#include "engine.h"
#include "event_code.h"
#include "platform.h"
#include "winvalues.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <system_error>
#include <vector>

namespace engine {

namespace {

// Simple case folding of one UTF-16 unit: ASCII, Latin-1, Greek and Cyrillic letters, the
// scripts that appear in executable names in practice.
uint32_t fold(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

} // namespace

Run::~Run() {
    while (head) {
        engine_job* next = head->next;
        free_job(head);
        head = next;
    }
}

bool same_file_name(const engine_char* a, const engine_char* b) {
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == 0) return true;
    }
}

const engine_binding* find_binding(const engine_profile* profile, uint32_t code) {
    if (!profile) return nullptr;
    for (const engine_binding* b = profile->bindings; b; b = b->next)
        if (codes::codes_match(b->code, code)) return b;
    return nullptr;
}

const engine_profile* select_profile_for(const engine_profile* list, const engine_char* exe_name) {
    const engine_profile* result = list;
    const bool named = exe_name && exe_name[0];
    for (const engine_profile* p = list; p; p = p->next) {
        if (p->fallback == 1) result = p;
        if (named && p->exe[0] && same_file_name(exe_name, p->exe)) return p;
    }
    return result;
}

int offer_trigger(Run& run, uint32_t code, uint32_t time, uint32_t key_flags) {
    // A release goes where its press went: withheld when the press was, passed otherwise
    // (also when the press came before the start, or under another profile or modifiers).
    if (codes::is_release(code)) return run.withheld.take(code) ? 1 : 0;

    const engine_profile* current = run.current.load(std::memory_order_acquire);
    const engine_binding* binding = current ? find_binding(current, code) : nullptr;
    if (!binding) {
        run.withheld.clear(code); // the system has this key down now
        return 0;
    }
    run.withheld.mark(code);

    auto* job = static_cast<engine_job*>(std::calloc(1, sizeof(engine_job)));
    if (!job) return 1; // the press is withheld and lost
    job->code = code;
    job->time = time;
    job->key_flags = key_flags;
    job->binding = binding;
    push_job(run, job);
    return 1;
}

void follow_foreground(Run& run) {
    plat::Desktop& desk = plat::desktop();
    const plat::WindowHandle window = desk.foreground_window();
    if (run.seen_foreground && window == run.last_foreground) return;
    run.seen_foreground = true;
    run.last_foreground = window;

    const engine_char* name = nullptr;
    char16_t path[4096];
    path[0] = 0;
    if (desk.process_image_path(desk.window_process_id(window), path, 4096)) {
        path[4095] = 0;
        const char16_t separator = desk.path_separator();
        const char16_t* last = nullptr;
        for (const char16_t* p = path; *p; ++p)
            if (*p == separator) last = p;
        if (last) name = reinterpret_cast<const engine_char*>(last + 1);
    }
    // The process queries above may be slow; the tables are read only while they are alive.
    std::lock_guard<std::mutex> g(run.tables_lock);
    if (run.stop_request.load()) return;
    run.current.store(select_profile_for(run.profiles, name), std::memory_order_release);
}

void push_job(Run& run, engine_job* job) {
    {
        std::lock_guard<std::mutex> g(run.queue_lock);
        if (run.tail)
            run.tail->next = job;
        else
            run.head = job;
        run.tail = job;
    }
    run.queue_changed.notify_one();
}

engine_job* pop_job(Run& run) {
    std::lock_guard<std::mutex> g(run.queue_lock);
    engine_job* job = run.head;
    if (job) {
        run.head = job->next;
        if (!run.head) run.tail = nullptr;
        job->next = nullptr;
    }
    return job;
}

void free_job(engine_job* job) {
    std::free(job);
}

namespace {

// The one engine of this process. Only the thread that starts and stops the engine (the
// GUI's) touches these; the hooks reach their run through the hook context.
struct Engine {
    bool running = false;
    std::shared_ptr<Run> run;
    std::thread worker;
    plat::HookHandle key_hook = 0;
    plat::HookHandle mouse_hook = 0;
    plat::TimerHandle watchdog = 0;
};
Engine g_engine;

// How long stop_engine waits for the worker to end.
constexpr std::chrono::milliseconds kStopWait{1000};

// Drops every tracked modifier that is up for the system: its release may have happened
// where the hook cannot see it (the secure desktop of Win+L, Ctrl+Alt+Del or an elevation
// prompt), and a modifier wrongly held would keep every plain binding from matching.
void drop_released_modifiers(Run& run) {
    uint32_t held = run.held_modifiers;
    if (!held) return;
    plat::Desktop& desk = plat::desktop();
    for (int bit = codes::kFirstModifierBit; bit <= codes::kLastModifierBit; ++bit) {
        const uint32_t mask = 1u << bit;
        if ((held & mask) && !desk.async_key_down(codes::modifier_vk(bit))) held &= ~mask;
    }
    run.held_modifiers = held;
}

plat::Verdict keyboard_hook(void* context, const plat::KeyEvent& e) {
    Run& run = *static_cast<Run*>(context);
    run.hook_watch.seen();
    // Synthesised input, our own playback included, never fires a binding.
    if (e.flags & win::LLKHF_ANY_INJECTED) return plat::Verdict::pass;
    const bool release = e.message == win::WM_KEYUP || e.message == win::WM_SYSKEYUP;
    if (codes::track_modifier(run.held_modifiers, e.vk, release)) return plat::Verdict::pass;
    drop_released_modifiers(run);
    const uint32_t code =
        codes::form_key_code(e.message, e.vk, e.scan, e.flags, run.held_modifiers,
                             [](uint32_t vk) { return plat::desktop().vk_to_scan(vk); });
    return offer_trigger(run, code, e.time, e.flags) ? plat::Verdict::withhold
                                                     : plat::Verdict::pass;
}

plat::Verdict mouse_hook(void* context, const plat::MouseEvent& e) {
    Run& run = *static_cast<Run*>(context);
    run.hook_watch.seen();
    if (e.message == win::WM_MOUSEMOVE || (e.flags & win::LLMHF_ANY_INJECTED))
        return plat::Verdict::pass;
    // Only the button and wheel messages form mouse codes; any other number would form a
    // code without the mouse bits and match, or mark, a key.
    if (e.message < win::WM_LBUTTONDOWN || e.message > win::WM_MOUSEHWHEEL)
        return plat::Verdict::pass;
    const uint32_t code = codes::form_mouse_code(e.message, e.mouse_data);
    if (code == codes::kNoCode) return plat::Verdict::pass;
    return offer_trigger(run, code, e.time, 0) ? plat::Verdict::withhold : plat::Verdict::pass;
}

// The hook watchdog, on the thread that installed the hooks: hooks the system dropped are
// installed again, the new ones first so that no event slips between. The run and its
// withheld presses stay, so releases still go where their presses went.
void watchdog_tick(void*) {
    Engine& e = g_engine;
    if (!e.running || !e.run) return;
    e.run->hook_watch.reinstall(keyboard_hook, mouse_hook, e.run.get(), e.key_hook, e.mouse_hook,
                                "vornik engine: input hooks lost, installed again");
}

// Some desktops withhold only what is claimed in advance: every trigger of every profile,
// since the current profile follows the foreground window.
void claim_triggers(plat::Desktop& desk, const engine_profile* head) {
    std::vector<uint32_t> triggers;
    try {
        for (const engine_profile* p = head; p; p = p->next)
            for (const engine_binding* b = p->bindings; b; b = b->next) triggers.push_back(b->code);
    } catch (const std::bad_alloc&) {
    }
    desk.set_interest(triggers.data(), triggers.size());
}

} // namespace

} // namespace engine

using namespace engine;

extern "C" ENGINE_API int32_t start_engine(engine_profile* head) {
    Engine& e = g_engine;
    if (e.running) return 1;
    plat::Desktop& desk = plat::desktop();

    auto run = std::make_shared<Run>();
    run->profiles = head;
    const engine_profile* first_fallback = nullptr;
    for (const engine_profile* p = head; p && !first_fallback; p = p->next)
        if (p->fallback == 1) first_fallback = p;
    run->current.store(first_fallback);
    follow_foreground(*run);
    run->held_modifiers =
        codes::held_modifiers_from([](uint32_t vk) { return plat::desktop().key_down(vk); });

    e.run = run;
    try {
        e.worker = std::thread(worker_main, run, std::ref(desk), std::ref(steady_macro_clock()));
    } catch (const std::system_error&) {
        // No worker: presses are still captured and queued, and stop frees them.
    }
    claim_triggers(desk, head);
    run->hook_watch.arm();
    e.key_hook = desk.install_key_hook(keyboard_hook, run.get());
    e.mouse_hook = desk.install_mouse_hook(mouse_hook, run.get());
    e.watchdog = desk.start_timer(plat::HookWatch::kPeriodMs, watchdog_tick, nullptr);
    e.running = true;
    return static_cast<int32_t>(e.mouse_hook);
}

extern "C" ENGINE_API void stop_engine(void) {
    Engine& e = g_engine;
    if (!e.running) return;
    plat::Desktop& desk = plat::desktop();
    if (e.watchdog) desk.stop_timer(e.watchdog);
    e.watchdog = 0;
    if (e.key_hook) desk.remove_hook(e.key_hook);
    if (e.mouse_hook) desk.remove_hook(e.mouse_hook);
    e.key_hook = e.mouse_hook = 0;
    desk.set_interest(nullptr, 0);

    // The stop request ends every wait of the worker: the idle pause and a macro's delays;
    // a running script is interrupted through its watchdog.
    Run& run = *e.run;
    {
        std::lock_guard<std::mutex> g(run.queue_lock);
        run.stop_request.store(true);
        // Jobs never executed are dropped.
        while (engine_job* job = run.head) {
            run.head = job->next;
            free_job(job);
        }
        run.tail = nullptr;
    }
    run.queue_changed.notify_all();
    // A worker copying a job out of the tables finishes that copy (no blocking call in it);
    // from here on it sees the stop request before it reads them again.
    { std::lock_guard<std::mutex> tables(run.tables_lock); }

    if (e.worker.joinable()) {
        bool ended;
        {
            std::unique_lock<std::mutex> g(run.queue_lock);
            ended =
                run.worker_ended_changed.wait_for(g, kStopWait, [&] { return run.worker_ended; });
        }
        // A worker stuck in a blocking call (a slow input, a script) is left to finish on its
        // own. It keeps its run alive through its own reference and shares nothing with a
        // later start. The GUI frees the tables once we return; the worker does not read them
        // again: its job runs from the job's own copy, and everything else it does with the
        // tables waits for tables_lock and then finds the stop request set.
        if (ended) {
            e.worker.join();
        } else {
            e.worker.detach();
            // The GUI may unload the library now; the thread still runs its code.
            desk.keep_module_loaded();
        }
    }

    e.run.reset();
    e.running = false;
}
