#pragma once
// Reading a database file apart from the program's connection.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// The macro names a database file holds, in name order, through a connection of its own.
inline QStringList macrosIn(const QString& file) {
    QStringList out;
    {
        QSqlDatabase c =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        c.setDatabaseName(file);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (c.open()) {
            QSqlQuery q(QStringLiteral("SELECT name FROM macros ORDER BY name"), c);
            while (q.next()) out << q.value(0).toString();
        } else {
            out << QStringLiteral("<unreadable>");
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return out;
}
