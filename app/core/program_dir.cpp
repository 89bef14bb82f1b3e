#include "program_dir.h"

QString programDirectoryOf(const QString& executablePath) {
    QString path = executablePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int last = path.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? path : path.left(last);
}
