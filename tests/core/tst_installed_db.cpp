// The generator of the installed database: writes the built-in macros into a program
// directory's "config/db.sqlite" unless the user's database is already there.

#include "action_kind.h"
#include "config_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The state of the program directory before the generator runs. Only userData must survive the
// run; the other three are filled with the built-in macros.
enum class Before { noFolder, noFile, emptyFile, userData };

// Gives the generator's exit code, or -1 when it does not start, does not finish within 60 seconds
// or crashes, so comparing with 0 covers all of these.
int runGenerator(const QString& programDir) {
    QProcess p;
    p.start(QStringLiteral(INSTALLDB_EXE), {programDir});
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace
// Lets QTest store the enum in a data column and QFETCH read it back. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Before)

class TestInstalledDb : public QObject {
    Q_OBJECT

private slots:
    void writesTheBuiltinMacros_data();
    void writesTheBuiltinMacros();
};

void TestInstalledDb::writesTheBuiltinMacros_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("written");
    QTest::newRow("no config folder") << Before::noFolder << true;
    QTest::newRow("no database") << Before::noFile << true;
    // Left behind by a first open that never wrote anything: nothing of the user's is lost.
    QTest::newRow("empty file") << Before::emptyFile << true;
    QTest::newRow("user's database") << Before::userData << false;
}

void TestInstalledDb::writesTheBuiltinMacros() {
    QFETCH(Before, before);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.path() + QStringLiteral("/config");
    const QString file = config + QStringLiteral("/db.sqlite");
    if (before != Before::noFolder) QVERIFY(QDir().mkpath(config));
    if (before == Before::emptyFile) {
        QFile empty(file);
        // Opening for writing is enough to create a file of zero bytes.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QByteArray userBytes;
    if (before == Before::userData) {
        ConfigDatabase db;
        QCOMPARE(db.initDatabase(dir.path()), 0);
        QVERIFY(db.insertMacro(QStringLiteral("mine")));
        // The database is closed before its file is read, so the bytes taken for comparison are
        // those of a finished file.
        db.closeDatabase();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        userBytes = f.readAll();
        QVERIFY(!userBytes.isEmpty());
    }

    QCOMPARE(runGenerator(dir.path()), 0);
    // Checked in every case, including the one where the user's database is kept: no temporary
    // file may stay behind.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".partial")));
    if (!written) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so even a rewrite with the same content in another
        // layout would fail.
        QCOMPARE(f.readAll(), userBytes);
        return;
    }

    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    const QVector<MacroRow> macros = db.selectMacros();
    QCOMPARE(macros.size(), 5);
    // Each of the kinds 1 to 5 has its macro with exactly two steps. The second repeats the first
    // one's code with bit 0x1000000 set: a first code of 0x1E would need 0x100001E after it.
    for (int kind = 1; kind <= 5; ++kind) {
        const auto id = db.macroIdByName(builtinMacroName(kind));
        QVERIFY2(id, qPrintable(builtinMacroName(kind)));
        const auto steps = db.selectSteps(*id);
        QVERIFY(steps);
        QCOMPARE(steps->size(), 2);
        QCOMPARE(steps->at(0).type, 1);
        QCOMPARE(steps->at(1).code, steps->at(0).code | 0x1000000u);
    }
    // Run again on its own result: the file is kept as it is.
    db.closeDatabase();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    // By now the generator's own output counts as an existing database, so this run must exit with
    // 0 and leave every byte alone.
    QCOMPARE(runGenerator(dir.path()), 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
}

QTEST_GUILESS_MAIN(TestInstalledDb)
#include "tst_installed_db.moc"
