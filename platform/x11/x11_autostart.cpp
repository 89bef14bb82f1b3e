/*
 * Converts between a command line and the text of a desktop autostart entry, and works out where
 * that entry belongs; it does not touch the file itself. Writing goes from entry_text through
 * split_command_line to exec_value, which quotes each argument and then escapes the whole value.
 * Reading undoes this in reverse: command_line_of_entry finds the Exec line, parse_exec_value
 * unescapes and then unquotes it, and join_command_line rebuilds the command line. The two
 * directions must stay in step, or an entry written here would read back differently.
 */
#include "x11_autostart.h"

#include <cstdlib>
#include <sstream>

namespace x11autostart {

namespace {

// Characters that make an argument need quotes in an Exec value.
bool reserved(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '"':
    case '\'':
    case '\\':
    case '>':
    case '<':
    case '~':
    case '|':
    case '&':
    case ';':
    case '$':
    case '*':
    case '?':
    case '#':
    case '(':
    case ')':
    case '`':
        return true;
    default:
        return false;
    }
}

// Inside double quotes these four take a backslash.
bool escaped_in_quotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The string-value escapes of a desktop entry, applied to the whole value.
std::string escape_string(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // A leading space is written as \s because command_line_of_entry skips plain spaces after the
    // equals sign.
    if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
    return out;
}

// Undoes escape_string. A lone backslash at the end is kept as it is.
std::string unescape_string(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not a string escape: left for the quoting rules
            out += '\\';
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::vector<std::string> split_command_line(const std::string& command_line) {
    std::vector<std::string> args;
    std::string current;
    // in_arg is kept apart from the text in current so that a quoted empty argument survives: a ""
    // b gives three arguments, while repeated spaces add none.
    bool in_arg = false, quoted = false;
    for (size_t i = 0; i < command_line.size(); ++i) {
        const char c = command_line[i];
        if (c == '\\' && i + 1 < command_line.size() &&
            (command_line[i + 1] == '"' || command_line[i + 1] == '\\')) {
            current += command_line[++i];
            in_arg = true;
        } else if (c == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_arg) args.push_back(current);
            current.clear();
            in_arg = false;
        } else {
            current += c;
            in_arg = true;
        }
    }
    if (in_arg) args.push_back(current);
    return args;
}

// The inverse of split_command_line: splitting the result gives the same arguments again, though
// the original quoting may be spelled differently. Quotes and backslashes are escaped in every
// argument, quoted or not, because the splitter honours those escapes in both places.
std::string join_command_line(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        if (!out.empty()) out += ' ';
        std::string arg;
        for (char c : a) {
            if (c == '"' || c == '\\') arg += '\\';
            arg += c;
        }
        if (a.empty() || a.find_first_of(" \t") != std::string::npos)
            out += '"' + arg + '"';
        else
            out += arg;
    }
    return out;
}

std::string exec_value(const std::vector<std::string>& args) {
    std::string value;
    for (const std::string& a : args) {
        if (!value.empty()) value += ' ';
        // An empty argument must be quoted or it would vanish between the separating spaces.
        bool quote = a.empty();
        for (char c : a) quote = quote || reserved(c);
        std::string arg;
        for (char c : a) {
            if (quote && escaped_in_quotes(c)) arg += '\\';
            arg += c;
            if (c == '%') arg += '%'; // a literal percent sign, not a field code
        }
        value += quote ? '"' + arg + '"' : arg;
    }
    // The second layer of escaping goes over the finished quoting, so one backslash in an argument
    // ends up as four: a\b is quoted as "a\\b" and stored as "a\\\\b".
    return escape_string(value);
}

// Returns false for an unclosed quote or for a backslash inside quotes before a character that
// takes none; args may then hold the arguments read so far. Outside quotes a backslash is an
// ordinary character.
bool parse_exec_value(const std::string& value, std::vector<std::string>& args) {
    args.clear();
    // The string escapes come off before the quotes are read, the reverse of the order in
    // exec_value.
    const std::string s = unescape_string(value);
    std::string current;
    bool in_arg = false, quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == s.size() || !escaped_in_quotes(s[i + 1])) return false;
                current += s[++i];
            } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
                current += '%'; // a literal percent sign is doubled inside quotes too
                ++i;
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = in_arg = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_arg) args.push_back(current);
            current.clear();
            in_arg = false;
        } else if (c == '%') {
            if (i + 1 < s.size() && s[i + 1] == '%') {
                current += '%';
                ++i;
                in_arg = true;
            } // field codes stand for nothing here
        } else {
            current += c;
            in_arg = true;
        }
    }
    if (quoted) return false;
    if (in_arg) args.push_back(current);
    return true;
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is used instead. The
// result is empty when neither gives an absolute path.
std::string entry_path() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/autostart/pellox_mouse.desktop";
}

std::string entry_text(const std::string& command_line) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=pellox_mouse\n"
           "Exec=" +
           exec_value(split_command_line(command_line)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Only the first Exec key in the main group counts: if its value is malformed the result is false,
// with no search for a later one. command_line is changed only on success.
bool command_line_of_entry(const std::string& text, std::string& command_line) {
    std::istringstream lines(text);
    std::string line;
    bool in_main_group = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other group header switches this off, so the Exec line of an extra action group
            // is not taken for the main one.
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group || line.compare(0, 4, "Exec") != 0) continue;
        size_t i = 4;
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size() || line[i] != '=') continue; // Exec[...] or another key
        ++i;
        while (i < line.size() && line[i] == ' ') ++i;
        std::vector<std::string> args;
        if (!parse_exec_value(line.substr(i), args)) return false;
        command_line = join_command_line(args);
        return true;
    }
    return false;
}

} // namespace x11autostart
