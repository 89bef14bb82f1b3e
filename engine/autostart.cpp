// The autostart entry: one string value that the platform keeps (on Windows "pellox_mouse"
// under the per-user Run key).
#include "engine.h"
#include "platform.h"
#include "utf.h"

#include <exception>
#include <string>
#include <vector>

namespace {

// A value whose data is longer than this counts as absent.
constexpr size_t kReadBytes = 4092;

} // namespace

extern "C" ENGINE_API int32_t get_run(void) {
    return plat::desktop().autostart_read(kReadBytes) == plat::RegistryResult::ok ? 1 : 0;
}

extern "C" ENGINE_API int32_t set_run(const char* command_line) {
    plat::Desktop& desk = plat::desktop();
    if (!command_line) return desk.autostart_delete() == plat::RegistryResult::ok ? 0 : -1;
    try {
        const std::u16string text = utf::to_utf16(command_line);
        // n units including the NUL, written as 2n + 2 bytes: the data ends with two zero units.
        const size_t n = text.size() + 1;
        std::vector<char16_t> data(n + 1, u'\0');
        text.copy(data.data(), text.size());
        return desk.autostart_write(data.data(), 2 * n + 2) == plat::RegistryResult::ok ? 0 : -1;
    } catch (const std::exception&) {
        return -1; // out of memory
    }
}
