// Finding the Python runtime. The engine does not link it: only scripts need it, and every
// other action must work on a machine without Python. The first script looks for it, in
// this order, and takes the first library that loads:
//   1. the program folder (beside the executable), where a user may put a runtime;
//   2. a Python 3.11 of the engine's word size registered for the user, then for the machine
//      (the InstallPath key of the registry layout Python's installer writes), which also
//      gives the interpreter its home;
//   3. the system's ordinary search.
// A library that lacks one of the calls of Api counts as no runtime. Whatever came out is
// kept: a button that runs a script costs one look-up per process, not one per press.
#include "python_api.h"

#include "platform.h"
#include "process.h"

#include <mutex>

namespace engine::py {

namespace {

#if defined(_WIN32)
constexpr char16_t kRuntimeFile[] = u"python311.dll";
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kRuntimeFile[] = u"libpython3.11.so.1.0";
constexpr char16_t kSeparator = u'/';
#endif
// A 32-bit Python registers under "3.11-32", a 64-bit one under "3.11".
constexpr const char16_t* kInstallPathKey =
    sizeof(void*) == 4 ? u"Software\\Python\\PythonCore\\3.11-32\\InstallPath"
                       : u"Software\\Python\\PythonCore\\3.11\\InstallPath";

std::u16string in_folder(std::u16string folder) {
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    if (folder.empty()) return {};
    return folder + kSeparator + kRuntimeFile;
}

template <typename Fn> bool resolve(plat::LibraryHandle library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(plat::library_function(library, name));
    return slot != nullptr;
}

bool resolve_all(plat::LibraryHandle library, Api& api) {
    bool ok = true;
#define VORNIK_PY_CALL(name) ok = resolve(library, #name, api.name) && ok
    VORNIK_PY_CALL(PyConfig_InitPythonConfig);
    VORNIK_PY_CALL(PyConfig_Clear);
    VORNIK_PY_CALL(Py_InitializeFromConfig);
    VORNIK_PY_CALL(PyStatus_Exception);
    VORNIK_PY_CALL(PyRun_StringFlags);
    VORNIK_PY_CALL(PyImport_AddModule);
    VORNIK_PY_CALL(PyModule_New);
    VORNIK_PY_CALL(PyModule_GetDict);
    VORNIK_PY_CALL(PyDict_GetItemString);
    VORNIK_PY_CALL(PyDict_SetItemString);
    VORNIK_PY_CALL(PySys_GetObject);
    VORNIK_PY_CALL(PySys_SetObject);
    VORNIK_PY_CALL(PySys_FormatStderr);
    VORNIK_PY_CALL(PyErr_ExceptionMatches);
    VORNIK_PY_CALL(PyErr_Fetch);
    VORNIK_PY_CALL(PyErr_NormalizeException);
    VORNIK_PY_CALL(PyErr_Print);
    VORNIK_PY_CALL(PyErr_Clear);
    VORNIK_PY_CALL(PyObject_GetAttrString);
    VORNIK_PY_CALL(PyObject_IsInstance);
    VORNIK_PY_CALL(PyLong_AsLong);
    VORNIK_PY_CALL(Py_IsNone);
    VORNIK_PY_CALL(Py_IncRef);
    VORNIK_PY_CALL(Py_DecRef);
    VORNIK_PY_CALL(PyGC_Collect);
    VORNIK_PY_CALL(PyEval_SaveThread);
    VORNIK_PY_CALL(PyEval_RestoreThread);
    VORNIK_PY_CALL(PyThread_get_thread_ident);
    VORNIK_PY_CALL(PyGILState_Ensure);
    VORNIK_PY_CALL(PyGILState_Release);
    VORNIK_PY_CALL(PyThreadState_SetAsyncExc);
#undef VORNIK_PY_CALL
    return ok;
}

struct Candidate {
    std::u16string file;
    std::u16string home;
};

// Never destroyed: threads of scripts may call into the runtime while the process exits.
Runtime* load() {
    const std::u16string user =
        plat::registry_default_string(plat::RegistryRoot::user, kInstallPathKey);
    const std::u16string machine =
        plat::registry_default_string(plat::RegistryRoot::machine, kInstallPathKey);
    const Candidate candidates[] = {
        {in_folder(plat::program_folder()), {}},
        {in_folder(user), user},
        {in_folder(machine), machine},
        {kRuntimeFile, {}},
    };
    for (const Candidate& c : candidates) {
        if (c.file.empty()) continue;
        plat::LibraryHandle library = plat::load_library(c.file);
        if (!library) continue;
        auto* runtime = new Runtime;
        if (!resolve_all(library, runtime->api)) {
            delete runtime;
            plat::unload_library(library);
            plat::desktop().debug_line(
                "Python runtime lacks calls of the engine: scripts do not run");
            return nullptr;
        }
        runtime->home = c.home;
        return runtime; // loaded for good
    }
    plat::desktop().debug_line("Python runtime not found: scripts do not run");
    return nullptr;
}

} // namespace

const Runtime* runtime() {
    static std::once_flag once;
    static const Runtime* found = nullptr;
    std::call_once(once, [] { found = load(); });
    return found;
}

} // namespace engine::py
