#pragma once
// What every real Linux desktop gives the same way, written once for the X and the evdev
// desktops that derive from it: the scan code of a key, the image path of a process, the
// shell verbs, the autostart entry, the clock and keeping the library loaded. No state of
// its own; any thread.

#include "platform.h"

namespace plat {

class LinuxDesktop : public Desktop {
public:
    bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) override;
    uint32_t vk_to_scan(uint32_t vk) override;
    char16_t path_separator() const override { return u'/'; }
    bool shell_execute(const std::u16string& verb, const std::u16string& path) override;
    RegistryResult autostart_read(size_t max_bytes) override;
    RegistryResult autostart_write(const char16_t* data, size_t bytes) override;
    RegistryResult autostart_delete() override;
    uint32_t tick_ms() override;
    void sleep_ms(uint32_t ms) override;
    void keep_module_loaded() override;
};

} // namespace plat
