// A stand-in for python311.dll, for the Windows tests only: every function of
// cmake/python311.def (the link fails when one is missing) with trivial behaviour. Starting
// and running are logged, one line per call, to "python311-standin.log" in the working
// folder ("init", "init-again" for a second start, each followed by " home <folder>" when
// the start names the interpreter's home, "run <text>"). A text fails (null result,
// an exception pending) when it starts with "raise" or when it runs before a start; no
// exception is ever a SystemExit. Objects are static placeholders; reference counts are not
// kept. The start-up structures are the engine's own declarations of them.

#include "python_config.h"

#include <cstdio>
#include <cstring>
#include <string>

using engine::py::Config;
using engine::py::Status;

namespace {

struct Object {
    const char* what;
};
Object g_none{"None"}, g_result{"result"}, g_dict{"dict"}, g_module{"module"}, g_stream{"stream"},
    g_builtin{"builtin"};
int g_thread_state;

bool g_initialized = false;
bool g_error = false;

void note(const char* what, const char* text = nullptr) {
    FILE* f = std::fopen("python311-standin.log", "ab");
    if (!f) return;
    if (text)
        std::fprintf(f, "%s %s\n", what, text);
    else
        std::fprintf(f, "%s\n", what);
    std::fclose(f);
}

} // namespace

extern "C" {

// The defaults of a normal start, as far as the engine looks at them.
void PyConfig_InitPythonConfig(Config* config) {
    std::memset(config, 0, sizeof *config);
    config->_config_init = 2;
    config->install_signal_handlers = 1;
    config->parse_argv = 1;
    config->configure_c_stdio = 1;
    config->site_import = 1;
    config->user_site_directory = 1;
}
void PyConfig_Clear(Config*) {}

Status Py_InitializeFromConfig(const Config* config) {
    const char* what = g_initialized ? "init-again" : "init";
    if (config->home) {
        // The home as ASCII: enough to tell the test's folders apart.
        std::string home = " home ";
        for (const wchar_t* c = config->home; *c; ++c)
            home.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        note(what, home.c_str() + 1);
    } else {
        note(what);
    }
    g_initialized = true;
    g_error = false;
    return Status{Status::kOk, nullptr, nullptr, 0};
}
int PyStatus_Exception(Status status) {
    return status.type != Status::kOk;
}

Object* PyRun_StringFlags(const char* text, int, Object*, Object*, void*) {
    if (!g_initialized) {
        note("run-uninitialized", text);
        g_error = true;
        return nullptr;
    }
    note("run", text);
    g_error = std::strncmp(text, "raise", 5) == 0;
    return g_error ? nullptr : &g_result;
}

Object* PyImport_AddModule(const char*) {
    return &g_module;
}
Object* PyModule_New(const char*) {
    return &g_module;
}
Object* PyModule_GetDict(Object*) {
    return &g_dict;
}
Object* PyDict_GetItemString(Object*, const char*) {
    return &g_builtin;
}
int PyDict_SetItemString(Object*, const char*, Object*) {
    return 0;
}
Object* PySys_GetObject(const char*) {
    return &g_stream;
}
int PySys_SetObject(const char*, Object*) {
    return 0;
}
void PySys_FormatStderr(const char*, ...) {}

int PyErr_ExceptionMatches(Object*) {
    return 0;
}
void PyErr_Fetch(Object** type, Object** value, Object** traceback) {
    *type = *value = *traceback = nullptr;
    g_error = false;
}
void PyErr_NormalizeException(Object**, Object**, Object**) {}
void PyErr_Print(void) {
    g_error = false;
}
void PyErr_Clear(void) {
    g_error = false;
}

Object* PyObject_GetAttrString(Object*, const char*) {
    g_error = true;
    return nullptr;
}
int PyObject_IsInstance(Object*, Object*) {
    return 0;
}
long PyLong_AsLong(Object*) {
    return 0;
}
int Py_IsNone(Object* object) {
    return object == &g_none;
}
void Py_IncRef(Object*) {}
void Py_DecRef(Object*) {}
long PyGC_Collect(void) {
    return 0;
}

void* PyEval_SaveThread(void) {
    return &g_thread_state;
}
void PyEval_RestoreThread(void*) {}
unsigned long PyThread_get_thread_ident(void) {
    return 1;
}
int PyGILState_Ensure(void) {
    return 1;
}
void PyGILState_Release(int) {}
int PyThreadState_SetAsyncExc(unsigned long, Object*) {
    return 1;
}
}
