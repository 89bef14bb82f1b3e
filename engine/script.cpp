// Python scripts. One CPython interpreter serves every script of the process: it is started
// by the first script and never finalised. Finalising it is not sound while a thread that a
// script left behind still runs (Py_FinalizeEx waits for ordinary threads for good, and a
// daemon thread that wakes later runs in freed or foreign interpreter state), and many
// compiled modules cannot be loaded into a second interpreter after the first one ended.
// Each script runs in a new __main__ module, so no variable of an earlier script is visible;
// imported modules stay imported, as in any long-lived Python program. The runtime is found
// by the first script (python_runtime.cpp); without one every script fails at once.
//
// The interpreter is started with a configuration whose failure comes back as a status (a
// PYTHONHOME pointing elsewhere, a missing standard library): such a start fails every script
// from then on and the process goes on. Output: prints and tracebacks of scripts go to the
// process's standard error (sys.stdout is pointed at sys.stderr). A script calling os._exit
// still ends the whole process; a copy of the process that a script forked ends when the
// script ends in it, and never returns into the engine.
#include "python_api.h"

#include "engine.h"
#include "engine_core.h"
#include "platform.h"
#include "process.h"

#include <string>
#include <system_error>

namespace engine {

namespace {

using namespace py;

// The process's interpreter, and what every script needs of it. Never destroyed: a worker
// left behind by a stop may still be inside a script while the process exits.
struct Interpreter {
    std::mutex start_lock;
    enum class State { unstarted, running, failed, no_runtime } state = State::unstarted;
    const Api* py = nullptr; // set before the start, under start_lock
    // Taken right after the start, before any script could rebind them; held for good.
    Object* builtins = nullptr; // the builtins module
    Object* system_exit = nullptr;
    Object* keyboard_interrupt = nullptr;
    Object* int_type = nullptr;
    Object* first_main = nullptr; // the interpreter's own __main__, put back after each script
};

Interpreter& interpreter() {
    static Interpreter* const it = new Interpreter;
    return *it;
}

Object* take(const Api& py, Object* dict, const char* name) {
    Object* o = py.PyDict_GetItemString(dict, name);
    py.Py_IncRef(o);
    return o;
}

// Under it.start_lock, on the first script's thread. On success the GIL is released: every
// script takes it through PyGILState_Ensure, whatever its thread.
bool start(Interpreter& it, const Runtime& runtime) {
    const Api& py = *it.py;
    Config config;
    py.PyConfig_InitPythonConfig(&config); // environment, site and user site as for python3
    config.install_signal_handlers = 0;    // the host's signal handlers stay as they are
    config.parse_argv = 0;                 // there is no command line of ours
    config.configure_c_stdio = 0;          // nor do the host's C streams change mode
    // A registered installation is the interpreter's home. The start copies the string; it is
    // taken back before PyConfig_Clear, which would free it as the runtime's own.
    std::wstring home(runtime.home.begin(), runtime.home.end());
    if (!home.empty()) config.home = home.data();
    const Status status = py.Py_InitializeFromConfig(&config);
    config.home = nullptr;
    py.PyConfig_Clear(&config);
    if (py.PyStatus_Exception(status)) return false; // half started: never touched again

    it.builtins = py.PyImport_AddModule("builtins");
    py.Py_IncRef(it.builtins);
    it.first_main = py.PyImport_AddModule("__main__");
    py.Py_IncRef(it.first_main);
    if (Object* dict = it.builtins ? py.PyModule_GetDict(it.builtins) : nullptr) {
        it.system_exit = take(py, dict, "SystemExit");
        it.keyboard_interrupt = take(py, dict, "KeyboardInterrupt");
        it.int_type = take(py, dict, "int");
    }
    py.PyEval_SaveThread();
    // Threads of scripts may outlive any caller: the library (and with it the runtime) must
    // stay mapped until the process ends.
    plat::desktop().keep_module_loaded();
    return it.system_exit && it.keyboard_interrupt && it.int_type && it.first_main;
}

// The running interpreter, started on the first call; null when it could not be started or
// there is no runtime (missing_runtime then says which).
Interpreter* started_interpreter(bool& missing_runtime) {
    Interpreter& it = interpreter();
    std::lock_guard<std::mutex> g(it.start_lock);
    if (it.state == Interpreter::State::unstarted) {
        const Runtime* runtime = py::runtime();
        if (!runtime) {
            it.state = Interpreter::State::no_runtime;
        } else {
            it.py = &runtime->api;
            it.state =
                start(it, *runtime) ? Interpreter::State::running : Interpreter::State::failed;
        }
    }
    missing_runtime = it.state == Interpreter::State::no_runtime;
    return it.state == Interpreter::State::running ? &it : nullptr;
}

// Interrupts a worker's script once its run is stopped: KeyboardInterrupt is raised in the
// script's thread, and again every kRepeat while the script goes on (it may catch one).
// It calls into the interpreter only under live_lock_ while live_ is set; the script's thread
// clears live_ when the script has ended and never waits for live_lock_ while it holds the
// GIL, so the interrupt can neither reach the thread's next script nor deadlock.
class Watchdog {
public:
    // On the script's thread, with the GIL held. Without a run nothing is watched.
    Watchdog(const Api& py, Run* run, Object* interrupt)
        : py_(py), run_(run), interrupt_(interrupt), thread_ident_(py.PyThread_get_thread_ident()) {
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

    // On the script's thread, with the GIL held, once the script has ended.
    void finish() {
        if (!run_) return;
        ThreadState* state = py_.PyEval_SaveThread();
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
        py_.PyEval_RestoreThread(state);
        py_.PyThreadState_SetAsyncExc(thread_ident_, nullptr); // drop one that came too late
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
        const GilState gil = py_.PyGILState_Ensure();
        py_.PyThreadState_SetAsyncExc(thread_ident_, interrupt_);
        py_.PyGILState_Release(gil);
    }

    const Api& py_;
    Run* const run_;
    Object* const interrupt_;
    const unsigned long thread_ident_;
    std::mutex live_lock_;
    bool live_ = false;
    bool over_ = false; // under run_->queue_lock
    std::thread thread_;
};

// The result of a script that raised. SystemExit with code 0 or None is a normal end, any
// other code a failure; it must not reach PyErr_Print, which would end the process for it.
// Every other exception is printed to standard error.
int outcome_of_exception(const Interpreter& it) {
    const Api& py = *it.py;
    if (!py.PyErr_ExceptionMatches(it.system_exit)) {
        py.PyErr_Print();
        return -1;
    }
    Object *type = nullptr, *value = nullptr, *traceback = nullptr;
    py.PyErr_Fetch(&type, &value, &traceback);
    py.PyErr_NormalizeException(&type, &value, &traceback);
    int result = -1;
    Object* code = value ? py.PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        py.PyErr_Clear();
    } else if (py.Py_IsNone(code)) {
        result = 0;
    } else if (py.PyObject_IsInstance(code, it.int_type) == 1) {
        result = py.PyLong_AsLong(code) == 0 ? 0 : -1;
        py.PyErr_Clear(); // an overflow counts as a non-zero code
    } else {
        py.PyErr_Clear();
        py.PySys_FormatStderr("%S\n", code); // sys.exit("message") shows its message
    }
    py.Py_DecRef(code);
    py.Py_DecRef(type);
    py.Py_DecRef(value);
    py.Py_DecRef(traceback);
    return result;
}

// A new, empty __main__ module, installed in sys.modules in place of the interpreter's own.
// New reference.
Object* fresh_main(const Interpreter& it) {
    const Api& py = *it.py;
    Object* module = py.PyModule_New("__main__");
    Object* modules = py.PySys_GetObject("modules");
    if (!module || !modules || py.PyDict_SetItemString(modules, "__main__", module) < 0 ||
        py.PyDict_SetItemString(py.PyModule_GetDict(module), "__builtins__", it.builtins) < 0) {
        py.Py_DecRef(module);
        return nullptr;
    }
    return module;
}

// Drops a script's __main__ once it has ended. Its namespace usually lives in a cycle (each
// function it defined refers to it as its globals) that only the cycle collector frees: run
// it now, or every run's globals would pile up until the collector happens to run. What a
// thread left behind still uses stays alive.
void release_main(const Interpreter& it, Object* main_module) {
    const Api& py = *it.py;
    if (Object* modules = py.PySys_GetObject("modules")) {
        if (py.PyDict_GetItemString(modules, "__main__") == main_module)
            py.PyDict_SetItemString(modules, "__main__", it.first_main);
    }
    py.Py_DecRef(main_module);
    py.PyGC_Collect();
    py.PyErr_Clear(); // a finaliser that raised leaves nothing for the next script
}

// Runs text in a fresh __main__, with the GIL held.
int run_in_interpreter(const Interpreter& it, const std::string& text, Run* run) {
    const Api& py = *it.py;
    // An earlier script may have replaced the streams: start again from the process's own.
    if (Object* err = py.PySys_GetObject("__stderr__")) {
        py.PySys_SetObject("stderr", err);
        py.PySys_SetObject("stdout", err);
    }
    Object* main_module = fresh_main(it);
    if (!main_module) {
        py.PyErr_Print();
        return -1;
    }
    int result = -1;
    if (!run || !run->stop_request.load()) {
        Object* globals = py.PyModule_GetDict(main_module);
        const uint32_t process = plat::current_process_id();
        Watchdog watchdog(py, run, it.keyboard_interrupt);
        Object* value = py.PyRun_StringFlags(text.c_str(), kFileInput, globals, globals, nullptr);
        result = value ? 0 : outcome_of_exception(it);
        // A copy of the process that the script forked (os.fork) shares the display
        // connection, the database and the instance lock with the program, and has neither
        // the watchdog's thread nor any other: it ends here, before it touches any of them.
        if (plat::current_process_id() != process) plat::end_process_now(result == 0 ? 0 : 1);
        py.Py_DecRef(value);
        watchdog.finish();
    }
    release_main(it, main_module);
    return result;
}

} // namespace

int run_script(const char* utf8, Run* run) {
    if (!utf8) return -1;
    const std::string text(utf8);
    bool missing_runtime = false;
    Interpreter* it = started_interpreter(missing_runtime);
    if (!it) return missing_runtime ? kNoPythonRuntime : -1;
    // Scripts of several threads (a check, a worker left behind by a stop) take turns at the
    // GIL like any Python threads.
    const GilState gil = it->py->PyGILState_Ensure();
    const int result = run_in_interpreter(*it, text, run);
    it->py->PyGILState_Release(gil);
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
