// The sway IPC's get_tree reply as the evdev desktop reads it, over arbitrary bytes: never a
// crash or a hang, and the answer is always 0 or a pid that the text holds.
#include "sway_focus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint32_t pid = swayfocus::focused_pid_of_tree(text);
    if (pid != 0 && text.find(std::to_string(pid)) == std::string::npos) {
        std::fprintf(stderr, "broken: pid %u is not in the text\n", pid);
        std::abort();
    }
    return 0;
}
