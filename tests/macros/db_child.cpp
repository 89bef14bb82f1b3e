// Another process on the configuration database, for the tests:
//   db_child restore <program dir> <chosen file> <step>  restores, killed after step (0, 1, 2;
//                                                          -1: runs to the end)
//   db_child touch <file>                                 opens the file, reads, closes it
//   db_child hold <file> [macro]                          holds it in an exclusive
//                                                          transaction until stdin closes;
//                                                          with a macro name, adds that
//                                                          macro and commits
#include "backup_restore.h"
#include "config_database.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("restore")) {
        ConfigDatabase db;
        if (db.initDatabase(args[2]) != 0) return 2;
        const int stop = args[4].toInt();
        backup::Seams seams = backup::Seams::standard();
        seams.after = [stop](backup::Step step) {
            if (static_cast<int>(step) == stop) ::kill(::getpid(), SIGKILL);
        };
        return backup::restore(db, args[2], args[3], seams) ? 0 : 1;
    }
    if (args.size() >= 3 &&
        (args[1] == QLatin1String("touch") || args[1] == QLatin1String("hold"))) {
        bool ok;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            db.setDatabaseName(args[2]);
            ok = db.open();
            QSqlQuery q(db);
            if (args[1] == QLatin1String("touch")) {
                ok = ok && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            } else {
                ok = ok && q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
                const bool adds = args.size() >= 4;
                if (adds) {
                    ok = ok && q.prepare(QStringLiteral("INSERT INTO macros(name) VALUES(?)"));
                    q.addBindValue(args[3]);
                    ok = ok && q.exec();
                }
                std::printf(ok ? "held\n" : "failed\n");
                std::fflush(stdout);
                char buffer[64];
                while (::read(0, buffer, sizeof buffer) > 0) {
                }
                q.exec(adds ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "usage: db_child restore|touch|hold ...\n");
    return 2;
}
