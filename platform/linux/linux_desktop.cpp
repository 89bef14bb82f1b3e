#include "linux_desktop.h"

#include "linux_services.h"
#include "x11_codes.h"

#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace plat {

namespace {

// Any function of this library names it to dladdr.
void this_library() {}

} // namespace

// Both desktops carry the Windows scan codes of the X key table.
uint32_t LinuxDesktop::vk_to_scan(uint32_t vk) {
    return x11codes::scan_of_keycode(x11codes::keycode_of_vk(vk)).scan;
}

bool LinuxDesktop::process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) {
    return linuxservices::process_image_path(pid, buffer, capacity);
}

bool LinuxDesktop::shell_execute(const std::u16string& verb, const std::u16string& path) {
    return linuxservices::shell_execute(verb, path);
}

RegistryResult LinuxDesktop::autostart_read(size_t max_bytes) {
    return linuxservices::autostart_read(max_bytes);
}

RegistryResult LinuxDesktop::autostart_write(const char16_t* data, size_t bytes) {
    return linuxservices::autostart_write(data, bytes);
}

RegistryResult LinuxDesktop::autostart_delete() {
    return linuxservices::autostart_delete();
}

uint32_t LinuxDesktop::tick_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void LinuxDesktop::sleep_ms(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void LinuxDesktop::keep_module_loaded() {
    // The backend thread runs code of this library: pin it for the life of the process.
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&this_library), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
}

} // namespace plat
