// Python scripts: each run starts a fresh CPython interpreter and ends it. The functions it
// calls are listed in python_api.h.
//
// Output: prints and tracebacks of scripts go to the process's standard error (sys.stdout is
// pointed at sys.stderr). A script calling os._exit still ends the whole process, and so does
// an interpreter that cannot start at all (for example without its standard library): the
// embedding call that starts it has no way to report failure.
#include "python_api.h"

#include "engine.h"
#include "engine_core.h"

#include <string>
#include <system_error>

namespace engine {

namespace {

using namespace py;

using Clock = std::chrono::steady_clock;

// Only one interpreter can exist in a process. Whoever runs a script owns it from start to
// finalisation; a worker of an earlier run that is still stuck in a script keeps it, and a
// later caller waits for it or gives up with -1.
class InterpreterSlot {
public:
    bool acquire(Run* run) {
        std::unique_lock<std::mutex> g(lock_);
        const auto give_up = Clock::now() + std::chrono::milliseconds(kInterpreterWaitMs);
        while (busy_) {
            if (run) {
                // The wait for a stray script can be long: keep an eye on our own stop.
                if (run->stop_request.load()) return false;
                freed_.wait_for(g, std::chrono::milliseconds(20));
            } else if (freed_.wait_until(g, give_up) == std::cv_status::timeout && busy_) {
                return false;
            }
        }
        busy_ = true;
        return true;
    }

    void release() {
        {
            std::lock_guard<std::mutex> g(lock_);
            busy_ = false;
        }
        freed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    bool busy_ = false;
};

InterpreterSlot& interpreter_slot() {
    static InterpreterSlot slot;
    return slot;
}

// Interrupts a worker's script once its run is stopped: KeyboardInterrupt is raised in the
// script's thread, and again every kRepeat while the script goes on (it may catch one).
// It calls into the interpreter only under live_lock_ while live_ is set; the script's thread
// clears live_ before the interpreter is finalised and never waits for live_lock_ while it
// holds the GIL, so the interrupt can neither reach a finalised interpreter nor deadlock.
class Watchdog {
public:
    // On the script's thread, with the GIL held. Without a run nothing is watched.
    Watchdog(Run* run, Object* interrupt)
        : run_(run), interrupt_(interrupt), thread_ident_(PyThread_get_thread_ident()) {
        if (!run_) return;
        live_ = true;
        try {
            thread_ = std::thread(&Watchdog::watch, this);
        } catch (const std::system_error&) {
            // Not interruptible then: a stop waits its second and leaves the script running.
        }
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // On the script's thread, with the GIL held, before the interpreter is finalised.
    void finish() {
        if (!run_) return;
        ThreadState* state = PyEval_SaveThread();
        {
            std::lock_guard<std::mutex> g(live_lock_);
            live_ = false;
        }
        {
            std::lock_guard<std::mutex> g(run_->queue_lock);
            over_ = true;
        }
        run_->queue_changed.notify_all();
        if (thread_.joinable()) thread_.join();
        PyEval_RestoreThread(state);
        PyThreadState_SetAsyncExc(thread_ident_, nullptr); // drop one that came too late
    }

private:
    static constexpr std::chrono::milliseconds kRepeat{50};

    void watch() {
        std::unique_lock<std::mutex> g(run_->queue_lock);
        run_->queue_changed.wait(g, [&] { return over_ || run_->stop_request.load(); });
        while (!over_) {
            g.unlock();
            interrupt_once();
            g.lock();
            run_->queue_changed.wait_for(g, kRepeat, [&] { return over_; });
        }
    }

    void interrupt_once() {
        std::lock_guard<std::mutex> g(live_lock_);
        if (!live_) return;
        const GilState gil = PyGILState_Ensure();
        PyThreadState_SetAsyncExc(thread_ident_, interrupt_);
        PyGILState_Release(gil);
    }

    Run* const run_;
    Object* const interrupt_;
    const unsigned long thread_ident_;
    std::mutex live_lock_;
    bool live_ = false;
    bool over_ = false; // under run_->queue_lock
    std::thread thread_;
};

// The builtins the runner needs, held from before the script runs: it may rebind them.
struct Builtins {
    Object* system_exit = nullptr;
    Object* keyboard_interrupt = nullptr;
    Object* int_type = nullptr;

    Builtins() {
        Object* dict = PyEval_GetBuiltins();
        if (!dict) return;
        system_exit = take(dict, "SystemExit");
        keyboard_interrupt = take(dict, "KeyboardInterrupt");
        int_type = take(dict, "int");
    }
    ~Builtins() {
        Py_DecRef(system_exit);
        Py_DecRef(keyboard_interrupt);
        Py_DecRef(int_type);
    }
    Builtins(const Builtins&) = delete;
    Builtins& operator=(const Builtins&) = delete;

    bool complete() const { return system_exit && keyboard_interrupt && int_type; }

private:
    static Object* take(Object* dict, const char* name) {
        Object* o = PyDict_GetItemString(dict, name);
        Py_IncRef(o);
        return o;
    }
};

// The result of a script that raised. SystemExit with code 0 or None is a normal end, any
// other code a failure; it must not reach PyErr_Print, which would end the process for it.
// Every other exception is printed to standard error.
int outcome_of_exception(const Builtins& builtins) {
    if (!PyErr_ExceptionMatches(builtins.system_exit)) {
        PyErr_Print();
        return -1;
    }
    Object *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    int result = -1;
    Object* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        PyErr_Clear();
    } else if (Py_IsNone(code)) {
        result = 0;
    } else if (PyObject_IsInstance(code, builtins.int_type) == 1) {
        result = PyLong_AsLong(code) == 0 ? 0 : -1;
        PyErr_Clear(); // an overflow counts as a non-zero code
    } else {
        PyErr_Clear();
        PySys_FormatStderr("%S\n", code); // sys.exit("message") shows its message
    }
    Py_DecRef(code);
    Py_DecRef(type);
    Py_DecRef(value);
    Py_DecRef(traceback);
    return result;
}

// Runs text in the started interpreter's __main__, with the GIL held.
int run_in_interpreter(const std::string& text, Run* run) {
    const Builtins builtins;
    if (Object* err = PySys_GetObject("stderr")) PySys_SetObject("stdout", err);
    Object* main_module = PyImport_AddModule("__main__");
    Object* globals = main_module ? PyModule_GetDict(main_module) : nullptr;
    if (!globals || !builtins.complete()) {
        PyErr_Print();
        return -1;
    }
    if (run && run->stop_request.load()) return -1;

    Watchdog watchdog(run, builtins.keyboard_interrupt);
    Object* value = PyRun_StringFlags(text.c_str(), kFileInput, globals, globals, nullptr);
    const int result = value ? 0 : outcome_of_exception(builtins);
    Py_DecRef(value);
    watchdog.finish();
    return result;
}

} // namespace

int run_script(const char* utf8, Run* run) {
    if (!utf8) return -1;
    const std::string text(utf8);
    InterpreterSlot& slot = interpreter_slot();
    if (!slot.acquire(run)) return -1;
    Py_InitializeEx(0); // the host's signal handlers stay as they are
    const int result = run_in_interpreter(text, run);
    Py_FinalizeEx();
    slot.release();
    return result;
}

} // namespace engine

extern "C" ENGINE_API int32_t check_script(const char* script) {
    try {
        return engine::run_script(script, nullptr);
    } catch (const std::exception&) {
        return -1;
    }
}
