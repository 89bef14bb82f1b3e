#pragma once
// The settings file "config/nuv.ini": four lines (language code, model name, hint level,
// spare value), UTF-8 without a BOM, CR LF written. Nothing else is in it.

#include <QString>

struct SettingsValues {
    QString language = QStringLiteral("rus");
    QString model = QStringLiteral("default");
    int hintLevel = 1; // the first-run hint shows while this is below 4
    int spare = 0;     // read and written back unchanged
};

// programDir + "/config/nuv.ini"
QString settingsFilePath(const QString& programDir);

// The defaults, then whatever the file holds: a missing line reads as empty, an empty or
// non-numeric number line gives 0, an empty language or model name falls back to its default.
// LF and CR LF line ends and a leading BOM are accepted. An unreadable file gives the defaults.
// The values come out as the file can hold them (below), so writing them back and reading
// again gives the same values.
SettingsValues readSettingsFile(const QString& fileName);

// Truncates and rewrites the file with the values as the file can hold them: a line cannot
// carry a line break (and the reader drops every CR), UTF-8 cannot carry a lone surrogate
// (it becomes "?"), and a U+FEFF at the start of the language would be read as a BOM, so
// these go; an empty language or model is its default. What the reader then gives back
// equals the values written. False when the file cannot be opened; the caller says nothing.
bool writeSettingsFile(const QString& fileName, const SettingsValues& values);
