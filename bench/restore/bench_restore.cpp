// Restores a few files into a fresh program folder and prints how long each took and how far
// the process's peak resident memory rose: a file at every bound at once, and files far over
// them (100,000 key map rows each naming a 16 KB script, a megabyte text), which are refused.

#include "backup_restore.h"
#include "config_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process and never falls, so
// callers can only measure how far it rises between two calls.
long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs the statements in order on a connection of its own and returns false if the open or a
// statement fails. The inner block destroys the database handle and the query before
// removeDatabase, which Qt requires: a connection still referenced there is reported as in use.
bool makeFile(const QString& file, const QStringList& statements) {
    bool ok = true;
    {
        QSqlDatabase c =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        c.setDatabaseName(file);
        ok = c.open();
        QSqlQuery q(c);
        // Once ok is false the && skips exec, so nothing after the first failure runs.
        for (const QString& sql : statements) ok = ok && q.exec(sql);
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return ok;
}

const char kProfiles[] = "CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT, exe "
                         "TEXT, type INT, keymap TEXT)";
const char kMacros[] =
    "CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, data TEXT, script TEXT)";

// Rows 1 to n of a table, made by SQLite itself.
QString rows(const QString& insertHead, const QString& select, int n) {
    // The recursion starts at 1 and adds rows while n is below the bound, so 3 gives 1, 2, 3; a
    // bound under 1 still gives one row. The column list in select can use n as the row number.
    return QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM r WHERE "
                          "n<%1) INSERT INTO %2 SELECT %3 FROM r")
        .arg(n)
        .arg(insertHead, select);
}

// Every bound reached: 100 profiles with nine paste texts of 8,191 units, 500 macros with a
// 16,382-byte script, one macro with 10,000 steps.
QStringList atTheBounds() {
    // hex turns 8,191 zero bytes into 16,382 digits, and swapping each '00' for 'ab' keeps that
    // length. Swapping it for 'x', as the key maps below do, halves it to 8,191.
    QStringList s{QLatin1String(kProfiles), QLatin1String(kMacros),
                  rows(QStringLiteral("profiles"), QStringLiteral("n,'p'||n,'',0,'keymap_'||n"),
                       backup::limits::kProfiles),
                  rows(QStringLiteral("macros"),
                       QStringLiteral("n,'m'||n,'',replace(hex(zeroblob(8191)),'00','ab')"),
                       backup::limits::kMacros)};
    // The table numbers must match the 'keymap_'||n names written into the profiles rows above.
    for (int p = 1; p <= backup::limits::kProfiles; ++p) {
        s << QStringLiteral("CREATE TABLE keymap_%1(id INTEGER PRIMARY KEY NOT NULL, code INT, "
                            "action INT, macro TEXT, exe TEXT, txt TEXT)")
                 .arg(p)
          << rows(QStringLiteral("keymap_%1").arg(p),
                  QStringLiteral("n,524,9,NULL,NULL,replace(hex(zeroblob(8191)),'00','x')"), 9);
    }
    // This must follow the insert of the macros: an UPDATE that matches no row succeeds without
    // changing anything.
    s << QStringLiteral("UPDATE macros SET script='', data='macro_data_1' WHERE id=1")
      << QStringLiteral("CREATE TABLE macro_data_1(id INTEGER PRIMARY KEY NOT NULL, type INT, "
                        "code INT)")
      << rows(QStringLiteral("macro_data_1"), QStringLiteral("n,1,30"),
              backup::limits::kStepsPerMacro);
    return s;
}

// The script is stored once and named by each row, so the file stays small while a copy per row
// would take 100,000 x 16,382 bytes, about 1.6 GB.
QStringList manyScriptRows() {
    return {QLatin1String(kProfiles),
            QStringLiteral("INSERT INTO profiles VALUES(1,'p','',1,'keymap_1')"),
            QLatin1String(kMacros),
            QStringLiteral("INSERT INTO macros VALUES(1,'big','',hex(zeroblob(8191)))"),
            QStringLiteral("CREATE TABLE keymap_1(id INT, code INT, action INT, macro TEXT, exe "
                           "TEXT, txt TEXT)"),
            rows(QStringLiteral("keymap_1"), QStringLiteral("n,524,8,'big','',''"), 100000)};
}

// hex writes two digits per byte, so the name is 2,000,000 characters long.
QStringList megabyteTexts() {
    return {QLatin1String(kProfiles),
            QStringLiteral("INSERT INTO profiles VALUES(1,hex(zeroblob(1000000)),'',1,'')")};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    ConfigDatabase db;
    if (db.initDatabase(dir.path()) != 0) return 1;

    struct Case {
        const char* name;
        QStringList statements;
    };
    // The cases share one process and one open database, so their order matters: a later case
    // shows a rise only where it passes the peak of those before it.
    const Case cases[] = {{"every bound reached", atTheBounds()},
                          {"100,000 key map rows naming a 16 KB script", manyScriptRows()},
                          {"a megabyte profile name", megabyteTexts()}};
    std::printf("%-44s %10s %8s %10s %10s\n", "file", "size MiB", "result", "time ms", "peak +MiB");
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("chosen.nuv"));
        // The cases reuse one file name, and CREATE TABLE would fail on the tables of the previous
        // case.
        QFile::remove(file);
        if (!makeFile(file, c.statements)) {
            std::printf("%-44s could not be made\n", c.name);
            continue;
        }
        // Read after the file is made, so memory used in building it counts towards the baseline
        // and not the restore.
        const long before = peakKiB();
        QElapsedTimer t;
        t.start();
        const bool ok = backup::restore(db, dir.path(), file);
        const qint64 ms = t.elapsed();
        std::printf("%-44s %10.1f %8s %10lld %10.1f\n", c.name, QFileInfo(file).size() / 1048576.0,
                    ok ? "ok" : "error", static_cast<long long>(ms), (peakKiB() - before) / 1024.0);
    }
    return 0;
}
