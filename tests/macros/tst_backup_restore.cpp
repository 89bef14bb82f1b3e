// Saving the configuration to a file and putting a file back in its place.

#include "action_kind.h"
#include "backup_restore.h"
#include "config_database.h"
#include "db_peek.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A program directory with a live database holding one macro per given name.
class Setup {
public:
    // SQLite creates a missing file but not a missing folder, so config has to exist before the
    // database is opened in it.
    explicit Setup(const QStringList& names) {
        QDir(dir_.path()).mkpath(QStringLiteral("config"));
        QVERIFY(db.initDatabase(dir_.path()) == 0);
        for (const QString& n : names) QVERIFY(db.insertMacro(n));
    }
    QString path() const { return dir_.path(); }
    QString live() const { return dir_.path() + QStringLiteral("/config/db.sqlite"); }
    QString spare() const { return dir_.path() + QStringLiteral("/config/db.bak"); }
    // Chosen files land beside config, not in it, so a listing of config shows only what restore
    // left there. A relative path works too: file("config/db.bak") equals spare().
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // The user's macros; the built-in ones apart.
    QStringList names() const {
        // A restored database can also hold built-in macros, which would upset comparisons with
        // exact lists. macrosIn has no such filter and returns them as well.
        QStringList out;
        for (const MacroRow& r : db.selectMacros())
            if (!isBuiltinMacroName(r.name)) out << r.name;
        return out;
    }
    // A backup of a database holding the given macros, made from a connection of its own.
    QString backupOf(const QStringList& macros, const QString& name) {
        // The folder is declared before the database and so outlives it. The local db hides the
        // member of the same name, which keeps the live database out of this.
        QTemporaryDir other;
        ConfigDatabase db;
        if (!db.openFile(other.filePath(QStringLiteral("db.sqlite")), QStringLiteral("other")))
            return QString();
        for (const QString& n : macros)
            if (!db.insertMacro(n)) return QString();
        // The name must be new within the test, because save refuses a file that exists. Any
        // failure gives an empty string instead of a path.
        const QString target = file(name);
        if (!backup::save(db, target)) return QString();
        return target;
    }

    ConfigDatabase db;

private:
    QTemporaryDir dir_;
};

// A file that cannot be opened gives "<missing>", so it never compares equal to an empty file.
QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held; empty content leaves a file of zero bytes.
void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), qint64(content.size()));
}

// Writes a database file by running statements on it; "<truncate>" cuts the file written so
// far to half its size.
void makeFile(const QString& file, const QStringList& statements) {
    {
        // The inner block ends the life of the connection and the query before removeDatabase,
        // which Qt requires: a connection must not be removed while objects still use it.
        QSqlDatabase c =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        c.setDatabaseName(file);
        QVERIFY(c.open());
        QSqlQuery q(c);
        for (const QString& sql : statements) {
            // The marker is not SQL. It is acted on after the loop, so its place in the list does
            // not matter.
            if (sql == QLatin1String("<truncate>")) continue;
            QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        }
        q.finish();
        // Closing the last connection to a WAL file moves the log into the file itself, so the
        // chosen file is complete without a "-wal" beside it.
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    // The cut waits until the connection is closed; before that, SQLite could still write to the
    // file.
    if (statements.contains(QStringLiteral("<truncate>"))) {
        QFile f(file);
        QVERIFY(f.resize(f.size() / 2));
    }
}

// A file of the program's schema: profile 1 "game" with one paste binding on button 1, macro 1
// "mine" with one step.
QStringList programSchema() {
    // Each entry holds one statement, because the SQLite driver runs a single statement per exec.
    // Tables come before the rows that go into them.
    return {QStringLiteral("CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                           "exe TEXT, type INT, keymap TEXT)"),
            QStringLiteral("INSERT INTO profiles VALUES(1,'game','game.exe',1,'keymap_1')"),
            QStringLiteral("CREATE TABLE keymap_1(id INTEGER PRIMARY KEY NOT NULL, code INT, "
                           "action INT, macro TEXT, exe TEXT, txt TEXT)"),
            QStringLiteral("INSERT INTO keymap_1 VALUES(1,524,9,NULL,NULL,'hello')"),
            QStringLiteral("CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                           "data TEXT, script TEXT)"),
            QStringLiteral("INSERT INTO macros VALUES(1,'mine','macro_data_1','')"),
            QStringLiteral("CREATE TABLE macro_data_1(id INTEGER PRIMARY KEY NOT NULL, type INT, "
                           "code INT)"),
            QStringLiteral("INSERT INTO macro_data_1 VALUES(1,1,30)")};
}

// Rows 2 to n+1 of a table, made by SQLite itself.
QString manyRows(const QString& insertHead, const QString& select, int n) {
    // Counting starts at 2 because row 1 is already in the tables of programSchema. With n =
    // 100000 the condition is n<100001, so the last value is 100001 and 100,000 rows are added.
    // insertHead and select go in through one arg call, so a percent sign in one is not taken for
    // a placeholder of the other.
    return QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 2 UNION ALL SELECT n+1 FROM r WHERE "
                          "n<%1) INSERT INTO %2 SELECT %3 FROM r")
        .arg(n + 1)
        .arg(insertHead, select);
}

// The recursion has no end condition, so reading the view to its end never finishes, while
// creating it costs nothing. A restore that read such a view in place of a table would hang the
// test instead of failing it.
QString recursiveView(const QString& name, const QString& columns) {
    return QStringLiteral("CREATE VIEW %1 AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT "
                          "n+1 FROM r) SELECT %2 FROM r")
        .arg(name, columns);
}

} // namespace

// The tests that work on files each build a Setup of their own in a new temporary folder, so they
// share no state and can run alone or in any order. A slot ending in _data supplies the rows for
// the slot of the same name without that ending, which then runs once per row.
class TestBackupRestore : public QObject {
    Q_OBJECT
private slots:
    void defaultName();
    void saveMakesACompleteCopy();
    void saveNeverOverwrites();
    void restoreKeepsTheSpareCopy();
    void refusedFilesTouchNothing_data();
    void refusedFilesTouchNothing();
    void emptyFileRestoresAsEmptyDatabase();
    void readOnlyBackupStaysEditable();
    void restoringTheLiveOrSpareFileItself_data();
    void restoringTheLiveOrSpareFileItself();
    void failedStepPutsThePreviousDatabaseBack_data();
    void failedStepPutsThePreviousDatabaseBack();
    void killedRestoreLeavesOldOrNew_data();
    void killedRestoreLeavesOldOrNew();
    void startRecoversFromTheSpare_data();
    void startRecoversFromTheSpare();
    void restoredWalFileBacksUpItsEdits();
    void hostileFiles_data();
    void hostileFiles();
};

void TestBackupRestore::defaultName() {
    // The name is day, month and year, an underscore, then hours, minutes and seconds. The
    // single-digit values of both dates show that each part is padded with zeros: 2 January 2027
    // at 3:04:05 gives 02012027_030405.
    const QDateTime when(QDate(2026, 12, 21), QTime(14, 5, 9));
    QCOMPARE(backup::defaultName(when), QStringLiteral("21122026_140509"));
    QCOMPARE(backup::defaultName(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))),
             QStringLiteral("02012027_030405"));
}

void TestBackupRestore::saveMakesACompleteCopy() {
    Setup s({QStringLiteral("one")});
    const QString target = s.file(QStringLiteral("copy.nuv"));
    QVERIFY(backup::save(s.db, target));
    QCOMPARE(macrosIn(target), QStringList{QStringLiteral("one")});
    // One file in rollback-journal mode (header bytes 18 and 19 are 1; WAL has 2).
    QCOMPARE(bytes(target).mid(18, 2), QByteArray("\x01\x01", 2));
    // Saving must leave the live connection open and its macros as they were, since the program
    // goes on working with it.
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("one")});
}

void TestBackupRestore::saveNeverOverwrites() {
    Setup s({QStringLiteral("one")});
    const QString target = s.file(QStringLiteral("taken.nuv"));
    // The content is not a database, so any write to the file, even a failed attempt at a copy,
    // would show in the byte comparison.
    writeFile(target, "someone else's file");
    QVERIFY(!backup::save(s.db, target));
    QCOMPARE(bytes(target), QByteArray("someone else's file"));
}

void TestBackupRestore::restoreKeepsTheSpareCopy() {
    Setup s({QStringLiteral("original")});
    const QString first = s.backupOf({QStringLiteral("first")}, QStringLiteral("first.nuv"));
    const QString second = s.backupOf({QStringLiteral("second")}, QStringLiteral("second.nuv"));
    // Kept for the last check, since two restores and an edit happen in between.
    const QByteArray firstBytes = bytes(first);

    QVERIFY(backup::restore(s.db, s.path(), first));
    QCOMPARE(s.names(), QStringList{QStringLiteral("first")});
    // The spare is the database as it was just before the restore, not a copy of the chosen file.
    QCOMPARE(macrosIn(s.spare()), QStringList{QStringLiteral("original")});
    // The edit makes the live database differ from first.nuv. Only a spare taken from the live
    // file can then match afterFirst.
    QVERIFY(s.db.insertMacro(QStringLiteral("added after the first")));
    const QStringList afterFirst = macrosIn(s.live());

    QVERIFY(backup::restore(s.db, s.path(), second));
    QCOMPARE(s.names(), QStringList{QStringLiteral("second")});
    // There is one spare, and each restore replaces it: "original" is gone by now.
    QCOMPARE(macrosIn(s.spare()), afterFirst);
    QCOMPARE(bytes(first), firstBytes); // the chosen files are only read
}

void TestBackupRestore::refusedFilesTouchNothing_data() {
    QTest::addColumn<QByteArray>("content"); // "<none>": no such file, "<dir>": a folder
    QTest::newRow("text file") << QByteArray("profiles and macros, honestly\n");
    // These are 11 bytes, fewer than the 16 bytes of the string that opens a SQLite file, so a
    // check must cope with a read that comes up short.
    QTest::newRow("header cut short") << QByteArray("SQLite form");
    // The length is given because the text holds a zero byte, where a plain string would end: 15
    // characters, the zero and 8 fillers make 24.
    QTest::newRow("header of another format") << QByteArray("SQLite format 2\0xxxxxxxx", 24);
    QTest::newRow("missing file") << QByteArray("<none>");
    QTest::newRow("folder") << QByteArray("<dir>");
}

void TestBackupRestore::refusedFilesTouchNothing() {
    QFETCH(QByteArray, content);
    Setup s({QStringLiteral("kept")});
    const QString chosen = s.file(QStringLiteral("chosen.nuv"));
    if (content == "<dir>")
        QVERIFY(QDir().mkpath(chosen));
    else if (content != "<none>")
        writeFile(chosen, content);
    // An existing spare shows when the refusal comes. If restore replaced the spare first and
    // looked at the chosen file afterwards, the earlier copy would be lost for nothing.
    writeFile(s.spare(), "the spare of an earlier restore");
    const QByteArray live = bytes(s.live());

    QVERIFY(!backup::restore(s.db, s.path(), chosen));
    QCOMPARE(bytes(s.live()), live);
    QCOMPARE(bytes(s.spare()), QByteArray("the spare of an earlier restore"));
    // The refusal must also leave a working connection, whether or not restore closed it on the
    // way.
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("kept")});
}

void TestBackupRestore::emptyFileRestoresAsEmptyDatabase() {
    Setup s({QStringLiteral("old")});
    const QString chosen = s.file(QStringLiteral("never-written.nuv"));
    // SQLite takes a file of zero bytes for an empty database, so this one is accepted, unlike the
    // 11-byte header among the refused files.
    writeFile(chosen, QByteArray());
    QVERIFY(backup::restore(s.db, s.path(), chosen));
    QVERIFY(s.db.isOpen());
    QVERIFY(s.names().isEmpty());
    // Usable: the first macro creates its table.
    QVERIFY(s.db.insertMacro(QStringLiteral("new")));
    QCOMPARE(s.names(), QStringList{QStringLiteral("new")});
}

void TestBackupRestore::readOnlyBackupStaysEditable() {
    Setup s({QStringLiteral("old")});
    const QString chosen = s.backupOf({QStringLiteral("from backup")}, QStringLiteral("ro.nuv"));
    QVERIFY(QFile::setPermissions(chosen, QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(backup::restore(s.db, s.path(), chosen));
    // A plain file copy would carry the read-only permissions over to the live file, and every
    // later edit would fail.
    QVERIFY(QFile::permissions(s.live()) & QFile::WriteOwner);
    QVERIFY(s.db.insertMacro(QStringLiteral("edited")));

    // The edit is in the file, not only in the open connection.
    s.db.closeDatabase();
    QCOMPARE(s.db.initDatabase(s.path()), 0);
    // The macros come in name order and not in the order they were added: "edited" was inserted
    // last.
    QCOMPARE(s.names(), (QStringList{QStringLiteral("edited"), QStringLiteral("from backup")}));
}

void TestBackupRestore::restoringTheLiveOrSpareFileItself_data() {
    QTest::addColumn<bool>("spare");
    QTest::newRow("live file") << false;
    QTest::newRow("spare file") << true;
}

void TestBackupRestore::restoringTheLiveOrSpareFileItself() {
    QFETCH(bool, spare);
    Setup s({QStringLiteral("before")});
    const QString first = s.backupOf({QStringLiteral("restored")}, QStringLiteral("a.nuv"));
    // Without this first restore there would be no spare to choose, and both cases need files with
    // different content to tell them apart.
    QVERIFY(backup::restore(s.db, s.path(), first));
    // Now db.bak holds "before" and db.sqlite holds "restored".
    const QString chosen = spare ? s.spare() : s.live();
    const QStringList expected{spare ? QStringLiteral("before") : QStringLiteral("restored")};

    // The chosen file is one that restore itself replaces. With the spare chosen, "before" must be
    // read before the live database, "restored", is put over it; otherwise the restore would bring
    // back "restored".
    QVERIFY(backup::restore(s.db, s.path(), chosen));
    QCOMPARE(s.names(), expected);
}

void TestBackupRestore::failedStepPutsThePreviousDatabaseBack_data() {
    QTest::addColumn<QString>("failing"); // the file whose rename fails
    QTest::newRow("spare cannot be put in place") << "config/db.bak";
    QTest::newRow("live file cannot be replaced") << "config/db.sqlite";
}

void TestBackupRestore::failedStepPutsThePreviousDatabaseBack() {
    QFETCH(QString, failing);
    Setup s({QStringLiteral("precious")});
    const QString chosen = s.backupOf({QStringLiteral("incoming")}, QStringLiteral("in.nuv"));
    writeFile(s.spare(), "the spare of an earlier restore");
    const QByteArray live = bytes(s.live());

    backup::Seams seams = backup::Seams::standard();
    // The standard function is copied out first, because the lambda assigned next calls it.
    // Calling seams.replace from inside would call the lambda again without end.
    const auto replace = seams.replace;
    seams.replace = [&](const QString& from, const QString& to) {
        // Only the rename onto the failing file is refused; the others really happen. The target
        // is compared as text, so it must be spelled the way file() builds it.
        return to == s.file(failing) ? false : replace(from, to);
    };

    QVERIFY(!backup::restore(s.db, s.path(), chosen, seams));
    // After the failure the previous database must be open again, with the same bytes on disk.
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("precious")});
    QCOMPARE(bytes(s.live()), live);
    // Only this case still expects the earlier spare. When the live file fails, the step for the
    // spare has already gone through, so its content is not checked.
    if (failing == QLatin1String("config/db.bak"))
        QCOMPARE(bytes(s.spare()), QByteArray("the spare of an earlier restore"));
    // No work file stays behind.
    QCOMPARE(QDir(s.file(QStringLiteral("config"))).entryList(QDir::Files),
             (QStringList{QStringLiteral("db.bak"), QStringLiteral("db.sqlite")}));
}

void TestBackupRestore::killedRestoreLeavesOldOrNew_data() {
    QTest::addColumn<int>("step"); // after which the child is killed; -1: not at all
    QTest::addColumn<QString>("expected");
    // The rename onto the live file divides the outcomes: a kill after step 0 or 1 leaves the old
    // database, a kill after step 2 the new one.
    QTest::newRow("killed with the new file written beside") << 0 << "old";
    QTest::newRow("killed with the spare in place") << 1 << "old";
    QTest::newRow("killed right after the rename") << 2 << "new";
    QTest::newRow("not killed") << -1 << "new";
}

void TestBackupRestore::killedRestoreLeavesOldOrNew() {
    QFETCH(int, step);
    QFETCH(QString, expected);
    Setup s({QStringLiteral("old")});
    const QString chosen = s.backupOf({QStringLiteral("new")}, QStringLiteral("in.nuv"));
    // Closed so that the child is the only process working on the live database.
    s.db.closeDatabase();

    QProcess child;
    // The child kills itself with SIGKILL from the hook that runs after each step. No destructor
    // or other cleanup runs, so the files stay just as that step left them.
    child.start(QStringLiteral(VORNIK_DB_CHILD),
                {QStringLiteral("restore"), s.path(), chosen, QString::number(step)});
    QVERIFY(child.waitForFinished(60000));
    // Qt reports a process ended by a signal as CrashExit. The check proves that the step was
    // reached; a child that ran to its end would otherwise pass for a killed one.
    if (step >= 0)
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    else
        QCOMPARE(child.exitCode(), 0);

    // The next start.
    backup::recoverInterrupted(s.path());
    // Checked before initDatabase, because opening a missing or empty file would just start a new
    // database and hide the loss.
    QVERIFY(QFileInfo(s.live()).size() > 0);
    QCOMPARE(s.db.initDatabase(s.path()), 0);
    QCOMPARE(s.names(), QStringList{expected});
}

void TestBackupRestore::startRecoversFromTheSpare_data() {
    QTest::addColumn<QString>("live");     // "<none>", "<empty>" or "valid"
    QTest::addColumn<QString>("spare");    // "<none>", "garbage" or "valid"
    QTest::addColumn<QString>("expected"); // the macros after the start
    QTest::addColumn<bool>("recovered");
    QTest::newRow("live missing, spare valid") << "<none>"
                                               << "valid"
                                               << "spare" << true;
    QTest::newRow("live empty, spare valid") << "<empty>"
                                             << "valid"
                                             << "spare" << true;
    // Both files are valid here, and the live one wins. A spare is used only when the live file is
    // missing or empty.
    QTest::newRow("live valid: the spare stays unread") << "valid"
                                                        << "valid"
                                                        << "live" << false;
    // A spare that is no database is not put in place; the program then starts with no user
    // macros, just as it does without a spare.
    QTest::newRow("live missing, spare not a database") << "<none>"
                                                        << "garbage"
                                                        << "" << false;
    QTest::newRow("live missing, no spare") << "<none>"
                                            << "<none>"
                                            << "" << false;
}

void TestBackupRestore::startRecoversFromTheSpare() {
    QFETCH(QString, live);
    QFETCH(QString, spare);
    QFETCH(QString, expected);
    QFETCH(bool, recovered);
    Setup s({QStringLiteral("live")});
    if (spare == QLatin1String("valid")) {
        QVERIFY(backup::save(s.db, s.spare()));
        // The copy holds the same macro as the live file. Renaming it to "spare" lets the final
        // list tell which of the two files was opened.
        makeFile(s.spare(), {QStringLiteral("UPDATE macros SET name='spare'")});
    } else if (spare == QLatin1String("garbage"))
        writeFile(s.spare(), "SQLite format 3\0 and then nothing of a database");
    s.db.closeDatabase();
    if (live == QLatin1String("<none>")) QVERIFY(QFile::remove(s.live()));
    if (live == QLatin1String("<empty>")) writeFile(s.live(), QByteArray());

    // Set up before the call, so that its message is caught. The message is expected exactly when
    // something was recovered.
    LogCapture log;
    QCOMPARE(backup::recoverInterrupted(s.path()), recovered);
    QCOMPARE(log.texts(QtInfoMsg),
             recovered ? QStringList{QStringLiteral("db recovered from db.bak")} : QStringList{});
    QCOMPARE(s.db.initDatabase(s.path()), 0);
    // An empty expected value means no macros at all, so it becomes an empty list and not a list
    // with one empty name.
    QCOMPARE(s.names(), expected.isEmpty() ? QStringList{} : QStringList{expected});
}

void TestBackupRestore::restoredWalFileBacksUpItsEdits() {
    Setup s({QStringLiteral("old")});
    const QString chosen = s.file(QStringLiteral("wal.nuv"));
    makeFile(chosen, programSchema() << QStringLiteral("PRAGMA journal_mode=WAL"));
    // Confirms that the file really is in WAL mode; without that the checks below would prove
    // nothing.
    QCOMPARE(bytes(chosen).mid(18, 2), QByteArray("\x02\x02", 2));

    QVERIFY(backup::restore(s.db, s.path(), chosen));
    QCOMPARE(bytes(s.live()).mid(18, 2), QByteArray("\x01\x01", 2));
    QVERIFY(s.db.insertMacro(QStringLiteral("edited after the restore")));
    // An edit was just made and the connection is still open, so a database in WAL mode would have
    // its log here. With no log, the edit is in the main file.
    QVERIFY(!QFile::exists(s.live() + QStringLiteral("-wal")));

    const QString backupFile = s.file(QStringLiteral("after.nuv"));
    QVERIFY(backup::save(s.db, backupFile));
    // Another program opens and closes the live database meanwhile.
    QCOMPARE(
        QProcess::execute(QStringLiteral(VORNIK_DB_CHILD), {QStringLiteral("touch"), s.live()}), 0);
    QVERIFY(s.db.insertMacro(QStringLiteral("edited after the backup")));

    // contains is used because the unfiltered list also has "mine" and can have built-in macros.
    QVERIFY(macrosIn(backupFile).contains(QStringLiteral("edited after the restore")));
    // Reopening reads the macros from disk, so an edit known only to the old connection would be
    // missing.
    s.db.closeDatabase();
    QCOMPARE(s.db.initDatabase(s.path()), 0);
    QCOMPARE(s.names(),
             (QStringList{QStringLiteral("edited after the backup"),
                          QStringLiteral("edited after the restore"), QStringLiteral("mine")}));
}

void TestBackupRestore::hostileFiles_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("accepted");
    // What the restored database holds: profiles, user macros, rows of keymap_1.
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QStringList>("macros");
    QTest::addColumn<int>("keymapRows");
    // The rows below cut this list by position: entries 0 and 1 make profiles, 2 and 3 keymap_1, 4
    // and 5 macros, 6 and 7 macro_data_1. A statement added to programSchema in between shifts all
    // these cuts.
    const QStringList base = programSchema();
    const QStringList game{QStringLiteral("game")};
    const QStringList mine{QStringLiteral("mine")};

    QTest::newRow("the program's own file") << base << true << game << mine << 1;
    // A database without any of the program's tables is accepted and counts as empty; its own
    // table is not carried over.
    QTest::newRow("none of the tables") << QStringList{QStringLiteral("CREATE TABLE notes(t TEXT)")}
                                        << true << QStringList{} << QStringList{} << 0;
    // Each trigger would delete the macros on an insert into its table, during the restore or
    // later. The file is accepted, but the trigger must stay behind.
    for (const char* table : {"profiles", "macros", "keymap_1", "macro_data_1"}) {
        const QString t = QLatin1String(table);
        QTest::newRow(qPrintable(QStringLiteral("trigger on ") + t))
            << (QStringList(base) << QStringLiteral("CREATE TRIGGER t_%1 AFTER INSERT ON %1 "
                                                    "BEGIN DELETE FROM macros; END")
                                         .arg(t))
            << true << game << mine << 1;
    }
    // mid(2) leaves out the real profiles table, so the view can take its name. The view is
    // skipped, and without a profile the key map gives 0 rows, although the file holds one.
    QTest::newRow("recursive view named profiles")
        << (QStringList(base.mid(2)) << recursiveView(
                QStringLiteral("profiles"), QStringLiteral("n AS id,'x' AS name,'' AS exe,0 AS "
                                                           "type,'keymap_1' AS keymap")))
        << true << QStringList{} << mine << 0;
    QTest::newRow("recursive view named macros")
        << (QStringList(base.mid(0, 4))
            << base.mid(6)
            << recursiveView(QStringLiteral("macros"),
                             QStringLiteral("n AS id,'x' AS name,'' AS data,'' AS "
                                            "script")))
        << true << game << QStringList{} << 1;
    // The profile still names keymap_1, but only a view stands there, so the profile arrives with
    // an empty key map.
    QTest::newRow("recursive view shadowing keymap_1")
        << (QStringList(base.mid(0, 2))
            << base.mid(4)
            << recursiveView(QStringLiteral("keymap_1"),
                             QStringLiteral("n AS id,524 AS code,9 AS action,'' AS "
                                            "macro,'' AS exe,'x' AS txt")))
        << true << game << mine << 0;
    QTest::newRow("recursive view named macro_data_1")
        << (QStringList(base.mid(0, 6)) << recursiveView(
                QStringLiteral("macro_data_1"), QStringLiteral("n AS id,1 AS type,30 AS code")))
        << true << game << mine << 1;
    // The surplus is dropped, not refused. keymap_99 looks like a key map, but no profile names
    // it, so it is left out too.
    QTest::newRow("extra tables and columns")
        << (QStringList(base) << QStringLiteral("ALTER TABLE profiles ADD COLUMN secret TEXT")
                              << QStringLiteral("CREATE TABLE keymap_99(id INTEGER, x TEXT)")
                              << QStringLiteral("CREATE TABLE other(t TEXT)"))
        << true << game << mine << 1;
    // The value of name is computed when the column is read, so the file can stay small while a
    // read yields as much as the expression makes. Such a file is refused as a whole.
    QTest::newRow("generated column under a named name")
        << QStringList{QStringLiteral("CREATE TABLE profiles(id INTEGER PRIMARY KEY, exe TEXT, "
                                      "type INT, keymap TEXT, name TEXT AS (zeroblob(1000)))"),
                       QStringLiteral("INSERT INTO profiles(id) VALUES(1)")}
        << false << QStringList{} << QStringList{} << 0;
    QTest::newRow("100,000 profiles")
        << (QStringList(base) << manyRows(QStringLiteral("profiles(id,name,type)"),
                                          QStringLiteral("n,'p'||n,0"), 100000))
        << false << QStringList{} << QStringList{} << 0;
    QTest::newRow("100,000 steps")
        << (QStringList(base) << manyRows(QStringLiteral("macro_data_1(id,type,code)"),
                                          QStringLiteral("n,1,30"), 100000))
        << false << QStringList{} << QStringList{} << 0;
    // The id of a key map row is its button, so this row is for button 10. One such row is enough
    // to refuse the file; it is not merely skipped.
    QTest::newRow("a key map row for button 10")
        << (QStringList(base) << QStringLiteral(
                "INSERT INTO keymap_1(id,code,action) VALUES(10,1,1)"))
        << false << QStringList{} << QStringList{} << 0;
    // Without a primary key all 100,000 rows can share id 1. A check of the button number alone
    // would let them through, so the number of rows has to be limited as well.
    QTest::newRow("100,000 key map rows without a key")
        << QStringList{base[0], base[1],
                       QStringLiteral("CREATE TABLE keymap_1(id INT, code INT, action INT, macro "
                                      "TEXT, exe TEXT, txt TEXT)"),
                       manyRows(QStringLiteral("keymap_1(id,code,action)"),
                                QStringLiteral("1,524,9"), 100000)}
        << false << QStringList{} << QStringList{} << 0;
    // hex turns 8,191 zero bytes into as many pairs "00", and replace makes each pair one "a":
    // 8,191 characters, which are still accepted.
    QTest::newRow("paste text of 8,191 units")
        << (QStringList(base) << QStringLiteral(
                "UPDATE keymap_1 SET txt=replace(hex(zeroblob(8191)),"
                "'00','a')"))
        << true << game << mine << 1;
    // hex writes two digits per byte, so 500,000 bytes give a text of 1,000,000 characters.
    QTest::newRow("megabyte paste text")
        << (QStringList(base) << QStringLiteral("UPDATE keymap_1 SET txt=hex(zeroblob(500000))"))
        << false << QStringList{} << QStringList{} << 0;
    QTest::newRow("megabyte script")
        << (QStringList(base) << QStringLiteral("UPDATE macros SET script=hex(zeroblob(500000))"))
        << false << QStringList{} << QStringList{} << 0;
    QTest::newRow("megabyte profile name")
        << (QStringList(base) << QStringLiteral("UPDATE profiles SET name=hex(zeroblob(500000))"))
        << false << QStringList{} << QStringList{} << 0;
    // SQLite stores a blob unchanged even in an INT column, so the declared type says nothing
    // about what a row really holds.
    QTest::newRow("a blob for a code")
        << (QStringList(base) << QStringLiteral("UPDATE keymap_1 SET code=zeroblob(4)")) << false
        << QStringList{} << QStringList{} << 0;
    QTest::newRow("WAL file") << (QStringList(base) << QStringLiteral("PRAGMA journal_mode=WAL"))
                              << true << game << mine << 1;
    // The 5,000 rows spread the file over many pages. Half of it still begins with a valid header,
    // so looking at the header alone would not find the damage.
    QTest::newRow("truncated file")
        << (QStringList(base) << manyRows(QStringLiteral("macro_data_1(id,type,code)"),
                                          QStringLiteral("n,1,30"), 5000)
                              << QStringLiteral("<truncate>"))
        << false << QStringList{} << QStringList{} << 0;
}

void TestBackupRestore::hostileFiles() {
    QFETCH(QStringList, statements);
    QFETCH(bool, accepted);
    Setup s({QStringLiteral("previous")});
    const QString chosen = s.file(QStringLiteral("hostile.nuv"));
    makeFile(chosen, statements);
    const QByteArray previous = bytes(s.live());

    QCOMPARE(backup::restore(s.db, s.path(), chosen), accepted);
    QVERIFY(s.db.isOpen());
    // A refused file must leave the previous database untouched to the byte. The remaining columns
    // of such a row are never compared.
    if (!accepted) {
        QCOMPARE(bytes(s.live()), previous);
        QCOMPARE(s.names(), QStringList{QStringLiteral("previous")});
        return;
    }
    QStringList profiles;
    for (const ProfileRow& p : s.db.selectProfiles()) profiles << p.name;
    // QTEST compares with the column of that name in the current data row, so these columns need
    // no QFETCH.
    QTEST(profiles, "profiles");
    QTEST(s.names(), "macros");
    // A key map that cannot be read counts as 0 rows, the same as an empty one.
    const auto keymap = s.db.selectKeymapRows(1);
    QTEST(keymap ? keymap->size() : 0, "keymapRows");
    // The built-in macros are there, with their steps.
    QVERIFY(s.db.selectEngineMacro(QStringLiteral("const_macro_mlb")));

    // Only the program's tables with the program's columns, nothing that runs.
    QSqlQuery q(s.db.handle());
    // sqlite_master lists views, triggers and indexes besides tables, so anything carried over
    // from the file shows up here.
    QVERIFY(q.exec(QStringLiteral("SELECT type,name,sql FROM sqlite_master")));
    while (q.next()) {
        const QString type = q.value(0).toString(), name = q.value(1).toString();
        QVERIFY2(type == QLatin1String("table"), qPrintable(type + QLatin1Char(' ') + name));
        // Step tables are matched by prefix, since each macro can have its own. For key maps only
        // keymap_1 is allowed, so a copied keymap_99 would fail.
        QVERIFY2(name == QLatin1String("profiles") || name == QLatin1String("macros") ||
                     name == QLatin1String("keymap_1") ||
                     name.startsWith(QLatin1String("macro_data_")),
                 qPrintable(name));
        // The third column is the CREATE statement of the table, which also names columns added
        // later with ALTER TABLE.
        QVERIFY2(!q.value(2).toString().contains(QLatin1String("secret")), qPrintable(name));
    }
    // A trigger carried over would delete the macros here.
    QVERIFY(s.db.insertProfile(QStringLiteral("added"), QString()));
    QTEST(s.names(), "macros");
}

// No test opens a window, so an application object without a GUI is enough, and the tests need no
// display.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"
