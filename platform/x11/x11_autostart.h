#pragma once
// The autostart entry of an X desktop: an XDG autostart file whose Exec line is the program's
// command line, written by the desktop-entry quoting rules.

#include <string>
#include <vector>

namespace x11autostart {

// The arguments of a command line as the program builds it: blanks separate arguments,
// double quotes group blanks into one argument and are removed, and a backslash before a
// double quote or a backslash makes that character part of the argument (any other
// backslash is itself).
std::vector<std::string> split_command_line(const std::string& command_line);
// The reverse: arguments joined by blanks, each double quote and backslash after a backslash,
// an argument with a blank (or an empty one) in double quotes.
std::string join_command_line(const std::vector<std::string>& args);

// The value of an Exec key for these arguments: quoted by the desktop-entry rules, "%"
// doubled, then escaped as a string value.
std::string exec_value(const std::vector<std::string>& args);
// The arguments of an Exec value; false when its quoting is broken.
bool parse_exec_value(const std::string& value, std::vector<std::string>& args);

// The file: $XDG_CONFIG_HOME/autostart/pellox_mouse.desktop, ~/.config when XDG_CONFIG_HOME
// is unset, empty or not absolute. Empty when neither that nor HOME is known.
std::string entry_path();

// The whole file for a command line.
std::string entry_text(const std::string& command_line);
// The command line of an entry file's text; false when it has no usable Exec line.
bool command_line_of_entry(const std::string& text, std::string& command_line);

} // namespace x11autostart
