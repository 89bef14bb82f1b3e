// Restoring from a chosen file that holds anything: afterwards a database is always open, a
// refused or failed restore leaves the previous database as it was, and a restored one holds
// nothing but the program's tables, within the restore's bounds.
#include "backup_restore.h"
#include "config_database.h"
#include "fuzz_require.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QTemporaryDir* g_dir = nullptr;
QByteArray g_previous; // the live database every run starts from

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir();
    QDir(g_dir->path()).mkpath(QStringLiteral("config"));
    ConfigDatabase db;
    require(db.initDatabase(g_dir->path()) == 0, "first database opens");
    db.insertProfile(QStringLiteral("kept"), QStringLiteral("game.exe"));
    db.closeDatabase();
    g_previous = readAll(g_dir->path() + QStringLiteral("/config/db.sqlite"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString dir = g_dir->path();
    const QString live = dir + QStringLiteral("/config/db.sqlite");
    const QString chosen = dir + QStringLiteral("/chosen.nuv");
    QFile::remove(dir + QStringLiteral("/config/db.bak"));
    {
        QFile f(live);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "live database reset");
        f.write(g_previous);
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QFile f(chosen);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "chosen file written");
        f.write(bytes);
    }
    ConfigDatabase db;
    require(db.initDatabase(dir) == 0, "live database opens");
    const bool restored = backup::restore(db, dir, chosen);
    require(db.isOpen(), "a database is open after the restore");
    if (restored) {
        QSqlQuery q(db.handle());
        require(q.exec(QStringLiteral("SELECT type,name FROM sqlite_master")), "schema readable");
        while (q.next()) {
            const QString type = q.value(0).toString(), name = q.value(1).toString();
            require(type == QLatin1String("table") || type == QLatin1String("index"),
                    "only tables (and their key indexes) come over");
            require(type != QLatin1String("table") || name == QLatin1String("profiles") ||
                        name == QLatin1String("macros") ||
                        name.startsWith(QLatin1String("keymap_")) ||
                        name.startsWith(QLatin1String("macro_data_")),
                    "only the program's tables come over");
        }
        require(db.selectProfiles().size() <= backup::limits::kProfiles, "profiles bounded");
        require(db.selectMacros().size() <= backup::limits::kMacros + 5, "macros bounded");
        q.finish();
        db.closeDatabase();
    } else {
        // Reading through the connection may not change a byte of the file.
        db.selectProfiles();
        db.closeDatabase();
        require(readAll(live) == g_previous, "a refused restore keeps the previous database");
    }
    return 0;
}
