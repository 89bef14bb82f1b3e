#pragma once

#include <QString>

// The program directory of an executable path: backslashes become "/", and the path is cut
// before its last "/" (no trailing separator). A path without "/" is returned whole.
QString programDirectoryOf(const QString& executablePath);
