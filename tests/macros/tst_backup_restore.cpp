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
    explicit Setup(const QStringList& names) {
        QDir(dir_.path()).mkpath(QStringLiteral("config"));
        QVERIFY(db.initDatabase(dir_.path()) == 0);
        for (const QString& n : names) QVERIFY(db.insertMacro(n));
    }
    QString path() const { return dir_.path(); }
    QString live() const { return dir_.path() + QStringLiteral("/config/db.sqlite"); }
    QString spare() const { return dir_.path() + QStringLiteral("/config/db.bak"); }
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // The user's macros; the built-in ones apart.
    QStringList names() const {
        QStringList out;
        for (const MacroRow& r : db.selectMacros())
            if (!isBuiltinMacroName(r.name)) out << r.name;
        return out;
    }
    // A backup of a database holding the given macros, made from a connection of its own.
    QString backupOf(const QStringList& macros, const QString& name) {
        QTemporaryDir other;
        ConfigDatabase db;
        if (!db.openFile(other.filePath(QStringLiteral("db.sqlite")), QStringLiteral("other")))
            return QString();
        for (const QString& n : macros)
            if (!db.insertMacro(n)) return QString();
        const QString target = file(name);
        if (!backup::save(db, target)) return QString();
        return target;
    }

    ConfigDatabase db;

private:
    QTemporaryDir dir_;
};

QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& file, const QByteArray& content) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), qint64(content.size()));
}

} // namespace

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
};

void TestBackupRestore::defaultName() {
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
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("one")});
}

void TestBackupRestore::saveNeverOverwrites() {
    Setup s({QStringLiteral("one")});
    const QString target = s.file(QStringLiteral("taken.nuv"));
    writeFile(target, "someone else's file");
    QVERIFY(!backup::save(s.db, target));
    QCOMPARE(bytes(target), QByteArray("someone else's file"));
}

void TestBackupRestore::restoreKeepsTheSpareCopy() {
    Setup s({QStringLiteral("original")});
    const QString first = s.backupOf({QStringLiteral("first")}, QStringLiteral("first.nuv"));
    const QString second = s.backupOf({QStringLiteral("second")}, QStringLiteral("second.nuv"));
    const QByteArray firstBytes = bytes(first);

    QVERIFY(backup::restore(s.db, s.path(), first));
    QCOMPARE(s.names(), QStringList{QStringLiteral("first")});
    QCOMPARE(macrosIn(s.spare()), QStringList{QStringLiteral("original")});
    QVERIFY(s.db.insertMacro(QStringLiteral("added after the first")));
    const QStringList afterFirst = macrosIn(s.live());

    QVERIFY(backup::restore(s.db, s.path(), second));
    QCOMPARE(s.names(), QStringList{QStringLiteral("second")});
    QCOMPARE(macrosIn(s.spare()), afterFirst);
    QCOMPARE(bytes(first), firstBytes); // the chosen files are only read
}

void TestBackupRestore::refusedFilesTouchNothing_data() {
    QTest::addColumn<QByteArray>("content"); // "<none>": no such file, "<dir>": a folder
    QTest::newRow("text file") << QByteArray("profiles and macros, honestly\n");
    QTest::newRow("header cut short") << QByteArray("SQLite form");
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
    writeFile(s.spare(), "the spare of an earlier restore");
    const QByteArray live = bytes(s.live());

    QVERIFY(!backup::restore(s.db, s.path(), chosen));
    QCOMPARE(bytes(s.live()), live);
    QCOMPARE(bytes(s.spare()), QByteArray("the spare of an earlier restore"));
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("kept")});
}

void TestBackupRestore::emptyFileRestoresAsEmptyDatabase() {
    Setup s({QStringLiteral("old")});
    const QString chosen = s.file(QStringLiteral("never-written.nuv"));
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
    QVERIFY(QFile::permissions(s.live()) & QFile::WriteOwner);
    QVERIFY(s.db.insertMacro(QStringLiteral("edited")));

    // The edit is in the file, not only in the open connection.
    s.db.closeDatabase();
    QCOMPARE(s.db.initDatabase(s.path()), 0);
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
    QVERIFY(backup::restore(s.db, s.path(), first));
    // Now db.bak holds "before" and db.sqlite holds "restored".
    const QString chosen = spare ? s.spare() : s.live();
    const QStringList expected{spare ? QStringLiteral("before") : QStringLiteral("restored")};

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
    const auto replace = seams.replace;
    seams.replace = [&](const QString& from, const QString& to) {
        return to == s.file(failing) ? false : replace(from, to);
    };

    QVERIFY(!backup::restore(s.db, s.path(), chosen, seams));
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("precious")});
    QCOMPARE(bytes(s.live()), live);
    if (failing == QLatin1String("config/db.bak"))
        QCOMPARE(bytes(s.spare()), QByteArray("the spare of an earlier restore"));
    // No work file stays behind.
    QCOMPARE(QDir(s.file(QStringLiteral("config"))).entryList(QDir::Files),
             (QStringList{QStringLiteral("db.bak"), QStringLiteral("db.sqlite")}));
}

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"
