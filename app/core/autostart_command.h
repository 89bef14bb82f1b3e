#pragma once
// The command line that the autostart entry runs: the executable's full path in double
// quotes, then " /min".

#include "system.h" // PathStyle

#include <QString>

QString autostartCommandLine(const QString& executablePath, PathStyle style);
// The style of the system the program was built for.
QString autostartCommandLine(const QString& executablePath);

// The program the autostart entry starts. An installed program (its folder <prefix>/lib/vornik
// and the launcher <prefix>/bin/vornik leading to this same executable) is started through the
// launcher, the name that stays valid when the package moves its folder; any other is started
// as it is.
QString autostartProgram(const QString& executablePath);
