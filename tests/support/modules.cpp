/*
 * Builds a library's path from the program directory, the base name and the platform's suffix, and
 * loads it.
 */
#include "modules.h"

namespace testing_support {

QString programDir() {
    const QByteArray dir = qgetenv("VORNIK_BIN_DIR");
    return dir.isEmpty() ? QStringLiteral(VORNIK_DEFAULT_BIN_DIR) : QString::fromLocal8Bit(dir);
}

Module::Module(const QString& baseName) {
#if defined(Q_OS_WIN)
    library_.setFileName(programDir() + QLatin1Char('/') + baseName + QStringLiteral(".dll"));
#else
    library_.setFileName(programDir() + QLatin1Char('/') + baseName + QStringLiteral(".so"));
#endif
    // A failed load does not throw; callers learn of it from loaded() and error().
    library_.load();
}

} // namespace testing_support
