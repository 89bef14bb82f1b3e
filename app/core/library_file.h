#pragma once
// The file name of one of the program's own libraries, as it lies in the program folder.

#include <QString>

// "engine" gives "engine.dll" on Windows and "engine.so" elsewhere.
QString libraryFile(const QString& baseName);
