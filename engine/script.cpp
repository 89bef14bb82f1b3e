// Python scripts. One CPython interpreter serves every script of the process: it is started
// by the first script and never finalised. Finalising it is not sound while a thread that a
// script left behind still runs (Py_FinalizeEx waits for ordinary threads for good, and a
// daemon thread that wakes later runs in freed or foreign interpreter state), and many
// compiled modules cannot be loaded into a second interpreter after the first one ended.
// Each script runs in a new __main__ module, so no variable of an earlier script is visible;
// imported modules stay imported, as in any long-lived Python program. The functions it
// calls are listed in python_api.h.
//
// The interpreter is started with a configuration whose failure comes back as a status (a
// PYTHONHOME pointing elsewhere, a missing standard library): such a start fails every script
// from then on and the process goes on. Output: prints and tracebacks of scripts go to the
// process's standard error (sys.stdout is pointed at sys.stderr). A script calling os._exit
// still ends the whole process.
#include "python_api.h"

#include "engine.h"
#include "engine_core.h"
#include "platform.h"

#include <string>
#include <system_error>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace engine {

namespace {

using namespace py;

// The process's interpreter, and what every script needs of it. Never destroyed: a worker
// left behind by a stop may still be inside a script while the process exits.
struct Interpreter {
    std::mutex start_lock;
    enum class State { unstarted, running, failed } state = State::unstarted;
    // Taken right after the start, before any script could rebind them; held for good.
    Object* builtins = nullptr; // the builtins module
    Object* system_exit = nullptr;
    Object* keyboard_interrupt = nullptr;
    Object* int_type = nullptr;
};

Interpreter& interpreter() {
    static Interpreter* const it = new Interpreter;
    return *it;
}

// The engine library is loaded with its symbols local, so CPython's symbols, which it brought
// in, are invisible to the extension modules the interpreter loads later ("undefined symbol:
// PyExc_..."). Opening the runtime library again as global makes them visible, as they are
// in python3. Windows resolves an extension's imports from python311.dll itself.
void make_runtime_symbols_global() {
#ifndef _WIN32
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Py_InitializeFromConfig), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD); // kept open for good
#endif
}

Object* take(Object* dict, const char* name) {
    Object* o = PyDict_GetItemString(dict, name);
    Py_IncRef(o);
    return o;
}

// Under it.start_lock, on the first script's thread. On success the GIL is released: every
// script takes it through PyGILState_Ensure, whatever its thread.
bool start(Interpreter& it) {
    make_runtime_symbols_global();
    Config config;
    PyConfig_InitPythonConfig(&config); // environment, site and user site as for python3
    config.install_signal_handlers = 0; // the host's signal handlers stay as they are
    config.parse_argv = 0;              // there is no command line of ours
    config.configure_c_stdio = 0;       // nor do the host's C streams change mode
    const Status status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) return false; // half started: never touched again

    it.builtins = PyImport_AddModule("builtins");
    Py_IncRef(it.builtins);
    if (Object* dict = it.builtins ? PyModule_GetDict(it.builtins) : nullptr) {
        it.system_exit = take(dict, "SystemExit");
        it.keyboard_interrupt = take(dict, "KeyboardInterrupt");
        it.int_type = take(dict, "int");
    }
    PyEval_SaveThread();
    // Threads of scripts may outlive any caller: the library (and with it the runtime) must
    // stay mapped until the process ends.
    plat::desktop().keep_module_loaded();
    return it.system_exit && it.keyboard_interrupt && it.int_type;
}

// The running interpreter, started on the first call; null when it could not be started.
Interpreter* started_interpreter() {
    Interpreter& it = interpreter();
    std::lock_guard<std::mutex> g(it.start_lock);
    if (it.state == Interpreter::State::unstarted)
        it.state = start(it) ? Interpreter::State::running : Interpreter::State::failed;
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

    // On the script's thread, with the GIL held, once the script has ended.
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

// The result of a script that raised. SystemExit with code 0 or None is a normal end, any
// other code a failure; it must not reach PyErr_Print, which would end the process for it.
// Every other exception is printed to standard error.
int outcome_of_exception(const Interpreter& it) {
    if (!PyErr_ExceptionMatches(it.system_exit)) {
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
    } else if (PyObject_IsInstance(code, it.int_type) == 1) {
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

// A new, empty __main__ module, installed in sys.modules in place of the previous script's
// (which lives on for as long as a thread of that script still uses it). New reference.
Object* fresh_main(const Interpreter& it) {
    Object* module = PyModule_New("__main__");
    Object* modules = PySys_GetObject("modules");
    if (!module || !modules || PyDict_SetItemString(modules, "__main__", module) < 0 ||
        PyDict_SetItemString(PyModule_GetDict(module), "__builtins__", it.builtins) < 0) {
        Py_DecRef(module);
        return nullptr;
    }
    return module;
}

// Runs text in a fresh __main__, with the GIL held.
int run_in_interpreter(const Interpreter& it, const std::string& text, Run* run) {
    // An earlier script may have replaced the streams: start again from the process's own.
    if (Object* err = PySys_GetObject("__stderr__")) {
        PySys_SetObject("stderr", err);
        PySys_SetObject("stdout", err);
    }
    Object* main_module = fresh_main(it);
    if (!main_module) {
        PyErr_Print();
        return -1;
    }
    int result = -1;
    if (!run || !run->stop_request.load()) {
        Object* globals = PyModule_GetDict(main_module);
        Watchdog watchdog(run, it.keyboard_interrupt);
        Object* value = PyRun_StringFlags(text.c_str(), kFileInput, globals, globals, nullptr);
        result = value ? 0 : outcome_of_exception(it);
        Py_DecRef(value);
        watchdog.finish();
    }
    Py_DecRef(main_module);
    return result;
}

} // namespace

int run_script(const char* utf8, Run* run) {
    if (!utf8) return -1;
    const std::string text(utf8);
    Interpreter* it = started_interpreter();
    if (!it) return -1;
    // Scripts of several threads (a check, a worker left behind by a stop) take turns at the
    // GIL like any Python threads.
    const GilState gil = PyGILState_Ensure();
    const int result = run_in_interpreter(*it, text, run);
    PyGILState_Release(gil);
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
