#pragma once
// A throw-away program directory with its "config" folder, for tests that open a database.

#include "modules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ProgramDirFixture {
public:
    ProgramDirFixture() { QDir(dir_.path()).mkpath(QStringLiteral("config")); }
    bool valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString dbFile() const { return dir_.path() + QStringLiteral("/config/db.sqlite"); }
    // A copy of the database the build installs; the original is never opened.
    bool copyInstalledDb() const {
        const QString installed =
            testing_support::programDir() + QStringLiteral("/config/db.sqlite");
        QFile::remove(dbFile());
        return QFile::copy(installed, dbFile()) &&
               QFile::setPermissions(dbFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    QTemporaryDir dir_;
};
