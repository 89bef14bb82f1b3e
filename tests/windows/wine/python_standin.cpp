// A stand-in for python311.dll, for the Windows tests only: the functions of
// cmake/python311.def with trivial behaviour, each call logged as one line of
// "python311-standin.log" in the working folder. A script fails (-1) when it starts with
// "raise", or when it runs outside Py_Initialize / Py_FinalizeEx.

#include <cstdio>
#include <cstring>

namespace {

bool g_initialized = false;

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

void Py_Initialize(void) {
    note(g_initialized ? "init-again" : "init");
    g_initialized = true;
}

int PyRun_SimpleStringFlags(const char* command, void* /* compiler flags */) {
    if (!g_initialized) {
        note("run-uninitialized", command);
        return -1;
    }
    note("run", command);
    return std::strncmp(command, "raise", 5) == 0 ? -1 : 0;
}

int Py_FinalizeEx(void) {
    note(g_initialized ? "finalize" : "finalize-uninitialized");
    g_initialized = false;
    return 0;
}
}
