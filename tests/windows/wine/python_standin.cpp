// A stand-in for python311.dll, for the Windows tests only: every function of
// cmake/python311.def (the link fails when one is missing) with trivial behaviour. Starting,
// running and finalising are logged, one line per call, to "python311-standin.log" in the
// working folder. A text fails (null result, an exception pending) when it starts with
// "raise" or when it runs outside Py_InitializeEx / Py_FinalizeEx; no exception is ever a
// SystemExit. Objects are static placeholders; reference counts are not kept.

#include <cstdio>
#include <cstring>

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

void Py_InitializeEx(int) {
    note(g_initialized ? "init-again" : "init");
    g_initialized = true;
    g_error = false;
}

int Py_FinalizeEx(void) {
    note(g_initialized ? "finalize" : "finalize-uninitialized");
    g_initialized = false;
    return 0;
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
Object* PyModule_GetDict(Object*) {
    return &g_dict;
}
Object* PyEval_GetBuiltins(void) {
    return &g_dict;
}
Object* PyDict_GetItemString(Object*, const char*) {
    return &g_builtin;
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
