#pragma once
// What the program's core does differently on Windows and on Linux: the names of its own
// files, how a path is written, where the user's data lives, the texts that name the system's
// own things, and the file operations a restore relies on. One implementation per system
// (system_win.cpp, system_linux.cpp), chosen by CMake.

#include <QString>

enum class PathStyle {
    Windows, // every "/" becomes a backslash
    // Linux: a backslash is a character of a name like a double quote, so inside the quotes
    // each of the two is written after a backslash.
    Native,
};

namespace sys {

// The style of the system the program was built for.
PathStyle pathStyle();

// One of the program's own libraries as it lies in the program folder: "engine" gives
// "engine.dll" on Windows and "engine.so" on Linux.
QString libraryFile(const QString& baseName);
// One of the program's own executables: "vornik_check" gives "vornik_check.exe" on Windows
// and "vornik_check" on Linux.
QString programFile(const QString& baseName);

// $XDG_DATA_HOME when it is an absolute path, otherwise $HOME/.local/share (Windows: the
// user's local application data folder).
QString userDataHome();

// The filter of the file dialog that picks a program (context "Nuv").
QString programFileFilter();
// The script editor's example of a script that uses the system (a UTF-8 text ending in a
// line break).
extern const char osScriptExample[];
// What the script editor tells when no Python runtime was found (context "Script").
QString noRuntimeReason();

// Flushes a written file to disk.
bool flushFile(const QString& file);
// Renames from over to in one step, the target replaced if it exists, then flushes the folder
// where the system allows it.
bool replaceFile(const QString& from, const QString& to);

} // namespace sys
