// The C face of the simulated desktop.
#include "sim.h"

#include "sim_desktop.h"
#include "utf.h"

#include <algorithm>
#include <cstring>

using plat::SimDesktop;

namespace {

SimDesktop& sim() {
    return SimDesktop::instance();
}

// Returning the size of the whole text lets a caller spot a cut copy or ask for the length first
// with a null buffer or capacity 0, when nothing is written. For example, "hello" with capacity 3
// leaves "he" plus a NUL in the buffer and returns 5.
size_t copy_out(const std::string& text, char* buffer, size_t capacity) {
    if (buffer && capacity > 0) {
        const size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size();
}

} // namespace

extern "C" {

void vsim_reset(void) {
    sim().reset();
}

int vsim_key(uint32_t message, uint32_t vk, uint32_t scan, uint32_t flags, uint32_t time) {
    return sim().feed_key({message, vk, scan, flags, time}) ? 1 : 0;
}

int vsim_mouse(uint32_t message, uint32_t mouse_data, uint32_t flags, uint32_t time) {
    return sim().feed_mouse({message, mouse_data, flags, time}) ? 1 : 0;
}

int vsim_hook_count(void) {
    return sim().hook_count();
}

void vsim_set_foreground(uintptr_t window, uint32_t pid, const char* image_path) {
    // The null has to reach the desktop as null, because that is what marks the process as one
    // that cannot be opened. An empty string would describe an openable process with an empty
    // path.
    if (!image_path) {
        sim().set_foreground(window, pid, nullptr);
        return;
    }
    const std::u16string path = utf::to_utf16(image_path);
    sim().set_foreground(window, pid, path.c_str());
}

size_t vsim_seen_count(void) {
    return sim().seen_count();
}

int vsim_seen_get(size_t index, vsim_input* out) {
    // The pointer is tested first because seen_at takes a reference, so a null out gives 0 without
    // a lookup.
    return out && sim().seen_at(index, *out) ? 1 : 0;
}

void vsim_seen_clear(void) {
    sim().clear_seen();
}

int vsim_wait_seen(size_t count, uint32_t timeout_ms) {
    return sim().wait_seen(count, timeout_ms) ? 1 : 0;
}

uint32_t vsim_seen_tick(size_t index) {
    return sim().seen_tick(index);
}

int vsim_key_down(uint32_t vk) {
    return sim().key_down(vk) ? 1 : 0;
}

void vsim_unseen_key(uint32_t vk, int down) {
    sim().set_unseen_key(vk, down != 0);
}

void vsim_stall_next_injection(uint32_t ms) {
    sim().stall_next_injection(ms);
}

int vsim_wait_stalling(uint32_t timeout_ms) {
    return sim().wait_stalling(timeout_ms) ? 1 : 0;
}

void vsim_fail_injection(int fail) {
    sim().set_fail_injection(fail != 0);
}

size_t vsim_clipboard(char* buffer, size_t capacity) {
    return copy_out(utf::to_utf8(sim().clipboard()), buffer, capacity);
}

void vsim_set_clipboard(const char* text) {
    sim().set_clipboard(utf::to_utf16(text));
}

size_t vsim_shell_count(void) {
    return sim().shell_requests().size();
}

int vsim_shell_get(size_t index, char* verb, size_t verb_capacity, char* path,
                   size_t path_capacity) {
    // Both strings and the bounds check use one copy of the list, so a clear on another thread
    // cannot invalidate the index halfway.
    const auto requests = sim().shell_requests();
    if (index >= requests.size()) return 0;
    copy_out(utf::to_utf8(requests[index].verb), verb, verb_capacity);
    copy_out(utf::to_utf8(requests[index].path), path, path_capacity);
    return 1;
}

void vsim_shell_clear(void) {
    sim().clear_shell_requests();
}

int vsim_autostart_get(uint32_t* type, void* data, size_t capacity, size_t* length) {
    const auto value = sim().autostart();
    if (!value.exists) return 0;
    if (type) *type = value.type;
    // The length is that of the whole value even when less is copied: 10 stored bytes with
    // capacity 4 copy 4 and report 10. No NUL is added, as the data is raw.
    if (length) *length = value.data.size();
    // A value without data has no buffer to copy from.
    const size_t n = std::min(capacity, value.data.size());
    if (data && n) std::memcpy(data, value.data.data(), n);
    return 1;
}

void vsim_autostart_set(uint32_t type, const void* data, size_t length) {
    SimDesktop::RegistryValue value;
    value.exists = true;
    value.type = type;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data stores a value that exists but is empty, whatever length says.
    if (bytes) value.data.assign(bytes, bytes + length);
    sim().set_autostart(value);
}

void vsim_autostart_remove(void) {
    sim().set_autostart({});
}

long vsim_autostart_text(char* buffer, size_t capacity) {
    const auto value = sim().autostart();
    // A missing value and one of another type both give -1, which keeps them apart from an empty
    // string, whose length is 0.
    if (!value.exists || value.type != 1) return -1;
    // The bytes are read as UTF-16 units, and an odd last byte is dropped: 7 bytes give 3 units.
    std::u16string text(value.data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], value.data.data(), text.size() * 2);
    // Cuts the text at its first NUL, so a stored terminator does not count: "ab" stored with its
    // NUL is 6 bytes, 3 units, and ends as 2. Data without a terminator is kept whole, since c_str
    // supplies one.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return static_cast<long>(copy_out(utf::to_utf8(text), buffer, capacity));
}

void vsim_set_run_key_available(int available) {
    sim().set_run_key_available(available != 0);
}

int vsim_drop_hooks(uint32_t device) {
    // The desktop takes a bool, so without this check an unknown device would drop the mouse
    // hooks.
    if (device != VSIM_KEYBOARD && device != VSIM_MOUSE) return 0;
    return sim().drop_hooks(device == VSIM_KEYBOARD);
}

int vsim_timer_count(void) {
    return sim().timer_count();
}

int vsim_run_timers(void) {
    return sim().run_timers();
}

size_t vsim_debug_count(void) {
    return sim().debug_lines().size();
}

size_t vsim_debug_get(size_t index, char* buffer, size_t capacity) {
    const auto lines = sim().debug_lines();
    if (index >= lines.size()) {
        // An index past the end still leaves a terminated, empty string in the buffer. The result
        // 0 is the same as for an empty line; vsim_debug_count tells the two apart.
        copy_out(std::string(), buffer, capacity);
        return 0;
    }
    return copy_out(lines[index], buffer, capacity);
}

uint32_t vsim_tick(void) {
    return sim().tick_ms();
}

void vsim_hold_clock(uint32_t start_ms) {
    sim().hold_clock(start_ms);
}

void vsim_advance_clock(uint32_t ms) {
    sim().advance_clock(ms);
}

} // extern "C"
