#pragma once
// The desktop services that every real Linux backend gives the same way: the image path of a
// process, the shell verbs and the autostart entry. No state; any thread.

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace linuxservices {

// /proc/<pid>/exe into buffer (capacity units, NUL-terminated); false when it cannot be read.
bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity);
// "open" starts an executable file itself and gives anything else to xdg-open; "explore"
// gives the folder to xdg-open; always an argument vector.
bool shell_execute(const std::u16string& verb, const std::u16string& path);

// The XDG autostart entry as the Windows Run value.
plat::RegistryResult autostart_read(size_t max_bytes);
plat::RegistryResult autostart_write(const char16_t* data, size_t bytes);
plat::RegistryResult autostart_delete();

} // namespace linuxservices
