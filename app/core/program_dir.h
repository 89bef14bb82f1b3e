#pragma once

#include "system.h" // PathStyle

#include <QString>

// The program directory of an executable path, cut before its last "/" (no trailing
// separator); a path without "/" is returned whole. In the Windows style every backslash
// becomes "/" first; on Linux a backslash is a character of a folder name and stays.
QString programDirectoryOf(const QString& executablePath, PathStyle style);
// The style of the system the program was built for.
QString programDirectoryOf(const QString& executablePath);
