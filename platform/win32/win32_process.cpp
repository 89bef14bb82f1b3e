/*
 * Wraps the Windows calls for loading libraries, finding the program's folder, reading a registry
 * string and ending the process. Text crosses the interface as UTF-16 strings and is converted to
 * and from wide strings here. Failures come back as null or an empty string, so a caller cannot
 * tell a missing registry value from an empty one.
 */
#include "process.h"

#include <windows.h>

#include <vector>

namespace plat {

namespace {

std::wstring wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string narrow16(const wchar_t* text, size_t units) {
    return std::u16string(text, text + units);
}

} // namespace

LibraryHandle load_library(const std::u16string& file) {
    const std::wstring name = wide(file);
    // A full path: the libraries it needs are looked for in its own folder first (a Python
    // installation keeps its C runtime beside python311.dll).
    const bool has_folder = name.find_first_of(L"\\/") != std::wstring::npos;
    // The error mode belongs to the whole process, so it is changed only around the load and then
    // put back. Meanwhile a missing library makes the call return null instead of opening a system
    // dialog.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = has_folder
                         ? LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                         : LoadLibraryW(name.c_str());
    SetErrorMode(old_mode);
    return reinterpret_cast<LibraryHandle>(module);
}

void* library_function(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload_library(LibraryHandle library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::u16string program_folder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off, so only a shorter one is
        // used. The buffer doubles from 260 units and the search gives up once a buffer of 33280
        // is also too small.
        if (n < path.size()) {
            std::wstring text(path.data(), n);
            const size_t slash = text.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            return narrow16(text.data(), slash);
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::u16string registry_default_string(RegistryRoot root, const std::u16string& key) {
    HKEY opened = nullptr;
    const HKEY base = root == RegistryRoot::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(base, wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return {};
    std::u16string value;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(opened, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t) && bytes <= 65536) {
        // One zeroed unit more than the value needs, since registry strings may be stored without
        // a terminator: 8 bytes give 5 units.
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, 0);
        if (RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                             &bytes) == ERROR_SUCCESS) {
            size_t units = 0;
            while (units < data.size() && data[units]) ++units;
            value = narrow16(data.data(), units);
        }
    }
    RegCloseKey(opened);
    return value;
}

uint32_t current_process_id() {
    return GetCurrentProcessId();
}

void end_process_now(int code) {
    // Ends the process at once, without running static destructors or telling loaded libraries to
    // detach.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code)); // not reached
}

} // namespace plat
