#pragma once
// The foreground program on sway and other compositors that speak its IPC (SWAYSOCK): the
// focused window of get_tree and its process. Any thread; one short connection a call.

#include <cstdint>
#include <string>

namespace swayfocus {

// The pid of the focused window; 0 when there is none or no IPC (said once on stderr).
uint32_t focused_pid();

// The pid of the focused node of a get_tree reply; 0 when none is focused or it has no pid.
uint32_t focused_pid_of_tree(const std::string& json);

} // namespace swayfocus
