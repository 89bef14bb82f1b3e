/*
 * Builds test databases from raw SQL and turns compiled engine tables back into Qt values.
 * Everything written goes through exec on Qt's default connection, so a database must be open
 * there first. Key map and step tables have to be created before rows are added to them, while
 * profile and macro create their tables when needed. The readers at the end walk the linked lists
 * and decode the fixed-size text arrays.
 */
#pragma once
// Fills a database by hand, with plain statements, the way a foreign or old file may look,
// and reads engine-table texts back for comparisons.

#include "engine_tables.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtTest>

namespace hand {

// QVERIFY2 returns from this function only: a failed statement marks the test as failed, but the
// caller runs on.
inline void exec(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database());
    QVERIFY2(q.prepare(statement), qPrintable(statement));
    // Values bind by position, and an invalid QVariant is stored as NULL.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    QVERIFY2(q.exec(), qPrintable(statement));
}

// Doubles inner quotes, so a"b becomes "a""b" and stays one SQL identifier.
inline QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

inline void profilesTable() {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS profiles(id INTEGER PRIMARY KEY NOT NULL, "
                        "name TEXT, exe TEXT, type INT, keymap TEXT)"));
}

// No id is given, so in a new table the first profile gets 1, the next 2. Tests rely on this when
// they name keymap_1 or keymap_2.
inline void profile(const QVariant& type, const QString& exe, const QString& keymap) {
    profilesTable();
    exec(QStringLiteral("INSERT INTO profiles(name,exe,type,keymap) VALUES('p',?,?,?)"),
         {exe, type, keymap});
}

inline void keymapTable(const QString& table) {
    exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY NOT NULL, code INT, action INT, "
                        "macro TEXT, exe TEXT, txt TEXT)")
             .arg(quoted(table)));
}

// Columns left out are stored as NULL.
inline void key(const QString& table, const QVariant& code, const QVariant& action,
                const QVariant& macro = QVariant(), const QVariant& exe = QVariant(),
                const QVariant& txt = QVariant()) {
    exec(QStringLiteral("INSERT INTO %1(code,action,macro,exe,txt) VALUES(?,?,?,?,?)")
             .arg(quoted(table)),
         {code, action, macro, exe, txt});
}

inline void macro(const QString& name, const QVariant& data, const QVariant& script = QVariant()) {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS macros(id INTEGER PRIMARY KEY NOT NULL, "
                        "name TEXT, data TEXT, script TEXT)"));
    exec(QStringLiteral("INSERT INTO macros(name,data,script) VALUES(?,?,?)"),
         {name, data, script});
}

inline void stepsTable(const QString& table) {
    exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY NOT NULL, type INT, code INT)")
             .arg(quoted(table)));
}

// The caller picks the id, so the order of writing and the order of ids can differ.
inline void step(const QString& table, qint64 id, int type, qint64 code) {
    exec(QStringLiteral("INSERT INTO %1(id,type,code) VALUES(?,?,?)").arg(quoted(table)),
         {id, type, code});
}

// A text array of the engine tables as a string, up to its first NUL or its capacity.
inline QString units(const engine_char* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return QString(reinterpret_cast<const QChar*>(text), static_cast<int>(n));
}

// Takes the capacity from the array type, so it accepts an array and not a bare pointer.
template <size_t N> QString units(const engine_char (&text)[N]) {
    return units(text, N);
}

// The bytes are read as 16-bit units, hence half the capacity.
inline QString pasteText(const engine_binding& b) {
    return units(reinterpret_cast<const engine_char*>(b.text), ENGINE_TEXT_BYTES / 2);
}

// Scripts are kept as bytes; the length is bounded in case no NUL is found.
inline QByteArray scriptText(const engine_binding& b) {
    return QByteArray(
        reinterpret_cast<const char*>(b.text),
        static_cast<int>(qstrnlen(reinterpret_cast<const char*>(b.text), ENGINE_TEXT_BYTES)));
}

inline int countProfiles(const engine_profile* p) {
    int n = 0;
    for (; p; p = p->next) ++n;
    return n;
}

// Accepts a null profile and counts 0.
inline int countBindings(const engine_profile* p) {
    int n = 0;
    for (const engine_binding* b = p ? p->bindings : nullptr; b; b = b->next) ++n;
    return n;
}

} // namespace hand
