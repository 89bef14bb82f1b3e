// Saving the configuration to a file and putting a file back in its place.

#include "backup_restore.h"
#include "config_database.h"

#include <QDir>
#include <QFile>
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
    QStringList names() const {
        QStringList out;
        for (const MacroRow& r : db.selectMacros()) out << r.name;
        return out;
    }
    // A backup of a database holding the given macros, made through a program directory of
    // its own.
    QString backupOf(const QStringList& macros, const QString& name) {
        Setup other(macros);
        const QString target = file(name);
        if (!backup::save(other.path(), target)) return QString();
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
    void saveCopiesTheLiveFile();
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

void TestBackupRestore::saveCopiesTheLiveFile() {
    Setup s({QStringLiteral("one")});
    const QString target = s.file(QStringLiteral("copy.nuv"));
    QVERIFY(backup::save(s.path(), target));
    QCOMPARE(bytes(target), bytes(s.live()));
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("one")});
}

void TestBackupRestore::saveNeverOverwrites() {
    Setup s({QStringLiteral("one")});
    const QString target = s.file(QStringLiteral("taken.nuv"));
    writeFile(target, "someone else's file");
    QVERIFY(!backup::save(s.path(), target));
    QCOMPARE(bytes(target), QByteArray("someone else's file"));
}

void TestBackupRestore::restoreKeepsTheSpareCopy() {
    Setup s({QStringLiteral("original")});
    const QString first = s.backupOf({QStringLiteral("first")}, QStringLiteral("first.nuv"));
    const QString second = s.backupOf({QStringLiteral("second")}, QStringLiteral("second.nuv"));
    const QByteArray original = bytes(s.live());
    const QByteArray firstBytes = bytes(first);

    QVERIFY(backup::restore(s.db, s.path(), first));
    QCOMPARE(s.names(), QStringList{QStringLiteral("first")});
    QCOMPARE(bytes(s.spare()), original);
    QVERIFY(s.db.insertMacro(QStringLiteral("added after the first")));
    const QByteArray afterFirst = bytes(s.live());

    QVERIFY(backup::restore(s.db, s.path(), second));
    QCOMPARE(s.names(), QStringList{QStringLiteral("second")});
    QCOMPARE(bytes(s.spare()), afterFirst);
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
    const QByteArray chosenBytes = bytes(chosen);

    QVERIFY(backup::restore(s.db, s.path(), chosen));
    QCOMPARE(s.names(), expected);
    QCOMPARE(bytes(s.live()), chosenBytes);
}

void TestBackupRestore::failedStepPutsThePreviousDatabaseBack_data() {
    QTest::addColumn<QString>("failing"); // which operation fails
    QTest::newRow("final copy") << "final copy";
    QTest::newRow("spare copy") << "spare copy";
    QTest::newRow("live file cannot be deleted") << "delete live";
}

void TestBackupRestore::failedStepPutsThePreviousDatabaseBack() {
    QFETCH(QString, failing);
    Setup s({QStringLiteral("precious")});
    const QString chosen = s.backupOf({QStringLiteral("incoming")}, QStringLiteral("in.nuv"));
    const QByteArray live = bytes(s.live());

    backup::FileOps ops = backup::FileOps::standard();
    const auto copy = ops.copy;
    const auto remove = ops.remove;
    ops.copy = [&](const QString& from, const QString& to) {
        if (failing == QLatin1String("final copy") && from == chosen) {
            writeFile(to, QByteArray("SQLite format 3\0 half a file", 28));
            return false;
        }
        if (failing == QLatin1String("spare copy") && to == s.spare()) return false;
        return copy(from, to);
    };
    int liveDeletes = 0;
    ops.remove = [&](const QString& file) {
        if (failing == QLatin1String("delete live") && file == s.live()) {
            ++liveDeletes;
            return false;
        }
        return remove(file);
    };

    QVERIFY(!backup::restore(s.db, s.path(), chosen, ops));
    QVERIFY(s.db.isOpen());
    QCOMPARE(s.names(), QStringList{QStringLiteral("precious")});
    QCOMPARE(bytes(s.live()), live);
    if (failing == QLatin1String("delete live")) QCOMPARE(liveDeletes, backup::kDeleteAttempts);
}

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"
