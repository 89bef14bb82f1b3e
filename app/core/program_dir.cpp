/*
 * Cuts an executable path down to its folder by text alone, without asking the file system.
 */
#include "program_dir.h"

QString programDirectoryOf(const QString& executablePath, PathStyle style) {
    QString path = executablePath;
    if (style == PathStyle::Windows) path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int last = path.lastIndexOf(QLatin1Char('/'));
    // A path such as "/vornik" gives an empty string.
    return last < 0 ? path : path.left(last);
}

QString programDirectoryOf(const QString& executablePath) {
    return programDirectoryOf(executablePath, sys::pathStyle());
}
