#include "settings_file.h"

#include <QFile>
#include <QTextStream>

QString settingsFilePath(const QString& programDir) {
    return programDir + QStringLiteral("/config/nuv.ini");
}

namespace {
// Base 10 only: "010" is ten, "0x10" is not a number.
int decimalOrZero(const QString& line) {
    bool ok = false;
    const int value = line.toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

SettingsValues readSettingsFile(const QString& fileName) {
    SettingsValues values;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8"); // the default; a BOM is still honoured
        in.setAutoDetectUnicode(true);
        // readLine() yields a null string past the end: a missing line reads as empty.
        values.language = in.readLine();
        values.model = in.readLine();
        values.hintLevel = decimalOrZero(in.readLine());
        values.spare = decimalOrZero(in.readLine());
        file.close();
    }
    if (values.language.isEmpty()) values.language = QStringLiteral("rus");
    if (values.model.isEmpty()) values.model = QStringLiteral("default");
    return values;
}

bool writeSettingsFile(const QString& fileName, const SettingsValues& values) {
    QFile file(fileName);
    // Binary mode with explicit CR LF, so the file is the same on every system.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QString crlf = QStringLiteral("\r\n");
    const QString content = values.language + crlf + values.model + crlf +
                            QString::number(values.hintLevel) + crlf +
                            QString::number(values.spare) + crlf;
    const QByteArray bytes = content.toUtf8(); // toUtf8 never adds a BOM
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}
