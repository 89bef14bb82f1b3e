#pragma once
// The command line that the autostart entry runs: the executable's full path in double
// quotes, then " /min".

#include <QString>

enum class PathStyle {
    Windows, // every "/" becomes a backslash
    Native,  // the path stays as it is (Linux: a backslash has no meaning in a path)
};

QString autostartCommandLine(const QString& executablePath, PathStyle style);
// The style of the system the program was built for.
QString autostartCommandLine(const QString& executablePath);
