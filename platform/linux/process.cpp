#include "process.h"

#include "utf.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace plat {

LibraryHandle load_library(const std::u16string& file) {
    // Global, so that a runtime's extension modules, loaded later with their symbols
    // unresolved, find the runtime's (as they do in its own interpreter program).
    return dlopen(utf::to_utf8(file).c_str(), RTLD_NOW | RTLD_GLOBAL);
}

void* library_function(LibraryHandle library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void unload_library(LibraryHandle library) {
    if (library) dlclose(library);
}

std::u16string program_folder() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    std::string text(path.data(), static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return {};
    text.resize(slash == 0 ? 1 : slash);
    return utf::to_utf16(text);
}

std::u16string registry_default_string(RegistryRoot, const std::u16string&) {
    return {};
}

uint32_t current_process_id() {
    return static_cast<uint32_t>(getpid());
}

void end_process_now(int code) {
    _exit(code);
}

} // namespace plat
