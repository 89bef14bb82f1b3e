#pragma once
// The engine's inner parts, as plain functions over the tables, so that matching, profile
// choice and queueing can be tested without hooks.

#include "engine.h"
#include "engine_tables.h"
#include "event_code.h"
#include "hook_watch.h"
#include "platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// One captured press, waiting for the worker.
struct engine_job {
    engine_job* next;
    uint32_t code;
    uint32_t time;
    uint32_t key_flags; // kept for reference, unused by the worker
    const engine_binding* binding;
};

// Everything one run of the engine shares between the hooks and the worker. Each start makes
// a new one, so a worker that outlives its stop never touches the state of the next run.
struct Run {
    const engine_profile* profiles = nullptr;
    // Written by the worker, read by the hooks without a lock.
    std::atomic<const engine_profile*> current{nullptr};
    std::atomic<bool> stop_request{false};

    // Stamped by the hooks, checked by the hook watchdog.
    plat::HookWatch hook_watch;

    // Touched only by the hook thread.
    uint32_t held_modifiers = 0;
    codes::WithheldPresses withheld;

    // The worker reads the tables only while it holds this lock and the stop request is not
    // set; stop_engine sets the request and then takes the lock once, so that after it no
    // worker, not even one left behind, reads the tables again.
    std::mutex tables_lock;

    // Touched only by the worker (and by start before the worker runs).
    bool seen_foreground = false;
    uintptr_t last_foreground = 0;

    std::mutex queue_lock;
    std::condition_variable queue_changed; // a job arrived, or stop was requested
    engine_job* head = nullptr;
    engine_job* tail = nullptr;

    // Set under queue_lock by the worker as its last act; stop_engine waits for it.
    bool worker_ended = false;
    std::condition_variable worker_ended_changed;

    ~Run();
};

// The macro player's time: the worker's is the steady clock; a test's may jump to each
// deadline, so that timing is checked without waiting.
class MacroClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~MacroClock() = default;
    virtual time_point now() = 0;
    // Waits until deadline unless run's stop request comes first; true when it did.
    virtual bool wait_for_stop(Run& run, time_point deadline) = 0;
};

// The steady clock, waiting on run's queue_changed.
MacroClock& steady_macro_clock();

const engine_binding* find_binding(const engine_profile* profile, uint32_t code);

// The profile for an executable file name (null: no name). First exact-name match, else the
// last fallback profile, else the first profile; null only for an empty list.
const engine_profile* select_profile_for(const engine_profile* list, const engine_char* exe_name);

// 1: the event is captured and must be withheld; 0: it passes.
int offer_trigger(Run& run, uint32_t code, uint32_t time, uint32_t key_flags);

// Re-chooses the current profile when the foreground window has changed.
void follow_foreground(Run& run);

// Appends a job under the queue lock and wakes the worker; the queue owns the job.
void push_job(Run& run, engine_job* job);

// Oldest job or null, under the queue lock. The caller owns the job.
engine_job* pop_job(Run& run);
void free_job(engine_job* job);

// The worker thread's body; returns when the stop request is set. Jobs act through desk and
// macros wait on clock.
void worker_main(std::shared_ptr<Run> run, plat::Desktop& desk, MacroClock& clock);

// Everything one job reads of the tables, copied out of them. The GUI frees the tables once
// stop_engine has returned, and a worker that stop_engine had to leave behind (stalled in a
// slow input) goes on with its own copy.
struct JobCopy {
    int32_t action = 0;
    uint32_t time = 0;
    std::vector<macro_step> steps; // linked in order; the last one's next is null
    std::u16string file;           // run, explore
    std::u16string text;           // paste
    std::string script;            // script, UTF-8
};

// Copies what the job's binding needs; false (nothing copied) once the stop request is set.
bool copy_job(Run& run, const engine_job& job, JobCopy& out);

// Carries out one job's binding from its copy (action worker), through desk.
void execute_job(Run& run, plat::Desktop& desk, MacroClock& clock, const JobCopy& job);

// Replays macro steps from first through desk, every input stamped with t plus the delays
// played so far, waiting on clock.
// Each delay is waited from the moment its step's input has been sent, so no delay comes out
// shorter than asked, whether a send was held up or a wake-up came late. When the macro
// ends, or a stop request cuts it short, every key and button the player pressed and has not
// released is released, the modifiers last.
void play_macro(Run& run, plat::Desktop& desk, MacroClock& clock, const macro_step* first,
                uint32_t t);

// Puts text on the clipboard and sends Ctrl+V; nothing for an empty text.
void paste_text(plat::Desktop& desk, const std::u16string& text);

// Runs a UTF-8 Python program once in a fresh __main__ of the process's one interpreter: 0
// when it ran to its end (a SystemExit with code 0 or None counts as an end),
// kNoPythonRuntime without a runtime, -1 otherwise, also when the interpreter could not be
// started. With a run, that run's stop request
// interrupts the script. Scripts of several threads may run at once; they share the GIL.
int run_script(const char* utf8, Run* run);
constexpr int kNoPythonRuntime = ENGINE_SCRIPT_NO_RUNTIME;

// Compares executable names as the file system does: case-insensitively.
bool same_file_name(const engine_char* a, const engine_char* b);

} // namespace engine
