/*
 * Quotes an executable path for the autostart entry and, separately, chooses between that path and
 * a launcher leading to the same file.
 */
#include "autostart_command.h"

#include <QDir>
#include <QFileInfo>

QString autostartCommandLine(const QString& executablePath, PathStyle style) {
    QString path = executablePath;
    if (style == PathStyle::Windows) {
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else {
        // Backslashes go first; doubling them after the quotes would also double the one added
        // before a quote.
        path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        path.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    }
    return QLatin1Char('"') + path + QStringLiteral("\" /min");
}

QString autostartCommandLine(const QString& executablePath) {
    return autostartCommandLine(executablePath, sys::pathStyle());
}

QString autostartProgram(const QString& executablePath) {
    const QFileInfo program(executablePath);
    const QDir folder = program.absoluteDir();
    if (folder.dirName() != QLatin1String("vornik")) return executablePath;
    QDir lib = folder;
    if (!lib.cdUp() || lib.dirName() != QLatin1String("lib")) return executablePath;
    const QString launcher = QDir::cleanPath(lib.absoluteFilePath(QStringLiteral("../bin/vornik")));
    const QString target = QFileInfo(launcher).canonicalFilePath();
    // The canonical path resolves symbolic links and is empty for a missing launcher, so a
    // different program under that name is refused.
    if (target.isEmpty() || target != program.canonicalFilePath()) return executablePath;
    return launcher;
}
