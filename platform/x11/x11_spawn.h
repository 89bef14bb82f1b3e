#pragma once
// Starting programs for the shell verbs: an argument vector, never a shell command line.

#include <string>
#include <vector>

namespace x11spawn {

// Starts argv[0] (a path, or a name looked up in PATH) with these arguments, detached: in a
// session of its own, standard input from /dev/null, never waited for. True when the
// program was started.
bool start_detached(const std::vector<std::string>& argv);

// Whether path names a regular file that we may execute.
bool is_executable_file(const std::string& path);

} // namespace x11spawn
