#pragma once
// The CPython 3.11 functions the engine calls, declared in our own terms: the engine is built
// without the interpreter's headers, and the Windows build imports exactly these names from
// python311.dll (through the .def file of the cross build). Objects and thread states stay
// opaque and only functions are used, no data symbols (no exception objects, no None); the
// only structures whose layout matters are those of python_config.h.
// Adding a function here means adding it to that .def file and to the Windows tests' stand-in
// python311.dll as well.
//
//   PyConfig_InitPythonConfig  PyConfig_Clear  Py_InitializeFromConfig  PyStatus_Exception
//   PyRun_StringFlags  PyImport_AddModule  PyModule_New  PyModule_GetDict  PyDict_GetItemString
//   PyDict_SetItemString  PySys_GetObject  PySys_SetObject  PySys_FormatStderr
//   PyErr_ExceptionMatches  PyErr_Fetch  PyErr_NormalizeException  PyErr_Print  PyErr_Clear
//   PyObject_GetAttrString  PyObject_IsInstance  PyLong_AsLong  Py_IsNone  Py_IncRef  Py_DecRef
//   PyEval_SaveThread  PyEval_RestoreThread  PyThread_get_thread_ident  PyGILState_Ensure
//   PyGILState_Release  PyThreadState_SetAsyncExc

#include "python_config.h"

namespace engine::py {

struct Object;      // a Python object (PyObject)
struct ThreadState; // an interpreter thread state (PyThreadState)

// The start symbol of PyRun_StringFlags for a sequence of statements (Py_file_input).
constexpr int kFileInput = 257;

// Whether the calling thread held the GIL before PyGILState_Ensure (PyGILState_STATE).
enum GilState { kGilLocked, kGilUnlocked };

extern "C" {
// Starting. Py_InitializeFromConfig reports a failure in its status instead of ending the
// process; PyStatus_Exception is non-zero for an error or exit status.
void PyConfig_InitPythonConfig(Config* config);
void PyConfig_Clear(Config* config);
Status Py_InitializeFromConfig(const Config* config);
int PyStatus_Exception(Status status);

// Running text. Borrowed results: PyImport_AddModule, PyModule_GetDict, PyDict_GetItemString,
// PySys_GetObject. New references: PyRun_StringFlags, PyModule_New, PyObject_GetAttrString.
Object* PyRun_StringFlags(const char* text, int start, Object* globals, Object* locals,
                          void* compiler_flags);
Object* PyImport_AddModule(const char* name);
Object* PyModule_New(const char* name);
Object* PyModule_GetDict(Object* module);
Object* PyDict_GetItemString(Object* dict, const char* key);
int PyDict_SetItemString(Object* dict, const char* key, Object* value);
Object* PySys_GetObject(const char* name);
int PySys_SetObject(const char* name, Object* value);
void PySys_FormatStderr(const char* format, ...);

// Exceptions.
int PyErr_ExceptionMatches(Object* type);
void PyErr_Fetch(Object** type, Object** value, Object** traceback);
void PyErr_NormalizeException(Object** type, Object** value, Object** traceback);
void PyErr_Print(void);
void PyErr_Clear(void);

// Objects. Py_IncRef and Py_DecRef accept null.
Object* PyObject_GetAttrString(Object* object, const char* name);
int PyObject_IsInstance(Object* object, Object* type);
long PyLong_AsLong(Object* number);
int Py_IsNone(Object* object);
void Py_IncRef(Object* object);
void Py_DecRef(Object* object);

// Threads.
ThreadState* PyEval_SaveThread(void);
void PyEval_RestoreThread(ThreadState* state);
unsigned long PyThread_get_thread_ident(void);
GilState PyGILState_Ensure(void);
void PyGILState_Release(GilState state);
int PyThreadState_SetAsyncExc(unsigned long thread_ident, Object* exception);
}

} // namespace engine::py
