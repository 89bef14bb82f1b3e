#include "autostart_command.h"

QString autostartCommandLine(const QString& executablePath, PathStyle style) {
    QString path = executablePath;
    if (style == PathStyle::Windows) {
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else {
        path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        path.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    }
    return QLatin1Char('"') + path + QStringLiteral("\" /min");
}

QString autostartCommandLine(const QString& executablePath) {
#ifdef Q_OS_WIN
    return autostartCommandLine(executablePath, PathStyle::Windows);
#else
    return autostartCommandLine(executablePath, PathStyle::Native);
#endif
}
