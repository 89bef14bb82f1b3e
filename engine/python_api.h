#pragma once
// The CPython 3.11 functions the engine calls, declared in our own terms: the engine is built
// without the interpreter's headers and without linking it. The runtime is loaded by the
// first script (python_runtime.cpp) and each function below is resolved in it by name; a
// runtime that lacks one counts as no runtime. Objects and thread states stay opaque and
// only functions are used, no data symbols (no exception objects, no None); the only
// structures whose layout matters are those of python_config.h.
// Adding a function here means adding it to the list of python_runtime.cpp, to
// cmake/python311.def and so to the Windows tests' stand-in python311.dll as well.

#include "python_config.h"

#include <cstddef>
#include <string>

namespace engine::py {

struct Object;      // a Python object (PyObject)
struct ThreadState; // an interpreter thread state (PyThreadState)

// The start symbol of PyRun_StringFlags for a sequence of statements (Py_file_input).
constexpr int kFileInput = 257;

// Whether the calling thread held the GIL before PyGILState_Ensure (PyGILState_STATE).
enum GilState { kGilLocked, kGilUnlocked };

struct Api {
    // Starting. Py_InitializeFromConfig reports a failure in its status instead of ending the
    // process; PyStatus_Exception is non-zero for an error or exit status.
    void (*PyConfig_InitPythonConfig)(Config* config);
    void (*PyConfig_Clear)(Config* config);
    Status (*Py_InitializeFromConfig)(const Config* config);
    int (*PyStatus_Exception)(Status status);

    // Running text. Borrowed results: PyImport_AddModule, PyModule_GetDict,
    // PyDict_GetItemString, PySys_GetObject. New references: PyRun_StringFlags, PyModule_New,
    // PyObject_GetAttrString.
    Object* (*PyRun_StringFlags)(const char* text, int start, Object* globals, Object* locals,
                                 void* compiler_flags);
    Object* (*PyImport_AddModule)(const char* name);
    Object* (*PyModule_New)(const char* name);
    Object* (*PyModule_GetDict)(Object* module);
    Object* (*PyDict_GetItemString)(Object* dict, const char* key);
    int (*PyDict_SetItemString)(Object* dict, const char* key, Object* value);
    Object* (*PySys_GetObject)(const char* name);
    int (*PySys_SetObject)(const char* name, Object* value);
    void (*PySys_FormatStderr)(const char* format, ...);

    // Exceptions.
    int (*PyErr_ExceptionMatches)(Object* type);
    void (*PyErr_Fetch)(Object** type, Object** value, Object** traceback);
    void (*PyErr_NormalizeException)(Object** type, Object** value, Object** traceback);
    void (*PyErr_Print)(void);
    void (*PyErr_Clear)(void);

    // Objects. Py_IncRef and Py_DecRef accept null. PyGC_Collect runs a full collection.
    Object* (*PyObject_GetAttrString)(Object* object, const char* name);
    int (*PyObject_IsInstance)(Object* object, Object* type);
    long (*PyLong_AsLong)(Object* number);
    int (*Py_IsNone)(Object* object);
    void (*Py_IncRef)(Object* object);
    void (*Py_DecRef)(Object* object);
    std::ptrdiff_t (*PyGC_Collect)(void);

    // Threads.
    ThreadState* (*PyEval_SaveThread)(void);
    void (*PyEval_RestoreThread)(ThreadState* state);
    unsigned long (*PyThread_get_thread_ident)(void);
    GilState (*PyGILState_Ensure)(void);
    void (*PyGILState_Release)(GilState state);
    int (*PyThreadState_SetAsyncExc)(unsigned long thread_ident, Object* exception);
};

// The Python runtime of the process, with every function of Api resolved.
struct Runtime {
    Api api;
    // The installation the runtime was found through, which is the interpreter's home (its
    // standard library); empty for a runtime beside the program or found by the system.
    std::u16string home;
};

// Loads the runtime on the first call; null when none was found or the one found lacks a
// call. The outcome, either way, stays for the life of the process. Thread-safe.
const Runtime* runtime();

} // namespace engine::py
