/*
 * Fallbacks for a desktop that overrides nothing: no timers or last-input time, and key state
 * taken from key_down.
 */
#include "platform.h"

namespace plat {
Desktop::~Desktop() = default;

bool Desktop::async_key_down(uint32_t vk) {
    return key_down(vk);
}

bool Desktop::last_input_tick(uint32_t&) {
    return false;
}

TimerHandle Desktop::start_timer(uint32_t, TimerCallback, void*) {
    return 0;
}

void Desktop::stop_timer(TimerHandle) {}

void Desktop::debug_line(const char*) {}
} // namespace plat
