#pragma once
// Process services that do not belong to a desktop backend: loading a library found only at
// run time (an optional runtime the program may or may not find), where the program lives,
// a string of the registry, and the process's identity. The same functions on every
// backend of a system.

#include "platform.h"

#include <cstdint>
#include <string>

namespace plat {

using LibraryHandle = void*; // null: not loaded

// Loads a library from a full path or, for a bare file name, through the system's ordinary
// search. A library loaded from a folder finds the libraries it needs in that folder too
// (Windows); its symbols are visible to libraries loaded after it, as for a program linked
// against it (Linux), so the extension modules of a runtime find the runtime. Null when it
// does not load.
VORNIK_PLATFORM_API LibraryHandle load_library(const std::u16string& file);
// A function of a loaded library by name; null when it has none.
VORNIK_PLATFORM_API void* library_function(LibraryHandle library, const char* name);
VORNIK_PLATFORM_API void unload_library(LibraryHandle library);

// The folder of the running program's executable, without a trailing separator; empty when
// the system cannot tell.
VORNIK_PLATFORM_API std::u16string program_folder();

enum class RegistryRoot { user, machine };
// The default value of a registry key under the user's or the machine's software root, when
// it is a string; empty when the key or value is absent, or the system has no registry.
VORNIK_PLATFORM_API std::u16string registry_default_string(RegistryRoot root,
                                                           const std::u16string& key);

VORNIK_PLATFORM_API uint32_t current_process_id();
// Ends the calling process at once with code: no exit handlers, no buffers flushed, nothing
// of the program's state touched.
[[noreturn]] VORNIK_PLATFORM_API void end_process_now(int code);

} // namespace plat
