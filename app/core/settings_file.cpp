#include "settings_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <limits>

QString settingsFilePath(const QString& programDir) {
    return programDir + QStringLiteral("/config/nuv.ini");
}

namespace {
// Base 10 only: "010" is ten, "0x10" is not a number. A number too large for an int is still
// a large number (a hint level of 99999999999 is above 4): it is held at the int's limit.
int decimalOrZero(const QString& line) {
    static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?)[0-9]+\\s*$"));
    const QRegularExpressionMatch number = digits.match(line);
    if (!number.hasMatch()) return 0;
    bool ok = false;
    const qlonglong value = line.trimmed().toLongLong(&ok, 10);
    if (!ok) // beyond even 64 bits
        return number.captured(1) == QLatin1String("-") ? std::numeric_limits<int>::min()
                                                        : std::numeric_limits<int>::max();
    return int(
        qBound<qlonglong>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

// One line's value as it reads back from the file: UTF-8 writes a lone surrogate as "?",
// and the line ends at a line break. (QString::fromUtf8 would also drop a leading U+FEFF,
// which the line reader keeps after the first line.)
QString heldInLine(const QString& value) {
    QString held;
    held.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            held += c;
            held += value.at(++i);
        } else if (c.isSurrogate()) {
            held += QLatin1Char('?');
        } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            held += c;
        }
    }
    return held;
}

// The values as the file holds them; applying it twice changes nothing more.
SettingsValues heldInFile(SettingsValues values) {
    values.language = heldInLine(values.language);
    // A zero-width no-break space in front of a language code means nothing, and written
    // first in the file it reads back as a BOM.
    int bom = 0;
    while (bom < values.language.size() && values.language.at(bom) == QChar(0xFEFF)) ++bom;
    values.language.remove(0, bom);
    values.model = heldInLine(values.model);
    if (values.language.isEmpty()) values.language = QStringLiteral("rus");
    if (values.model.isEmpty()) values.model = QStringLiteral("default");
    return values;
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
    return heldInFile(values);
}

bool writeSettingsFile(const QString& fileName, const SettingsValues& given) {
    const SettingsValues values = heldInFile(given);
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
