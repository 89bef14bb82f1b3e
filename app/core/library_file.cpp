/*
 * Picks the library's file ending at compile time, by target system.
 */
#include "library_file.h"

QString libraryFile(const QString& baseName) {
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#else
    return baseName + QStringLiteral(".so");
#endif
}
