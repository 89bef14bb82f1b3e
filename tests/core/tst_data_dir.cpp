// The data folder: the program folder where it is writable, otherwise "vornik" in the user's
// data home, seeded once with the installed database.

#include "data_dir.h"
#include "system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// QByteArrayLiteral takes the length from the array, so the bytes after the embedded NUL belong to
// the value: 16 bytes of SQLite header, then 20 of text. Comparisons with it cover both parts.
const QByteArray kInstalled = QByteArrayLiteral("SQLite format 3\0 the built-in macros");

// Creates the missing parent folders first, so a test can place a file in a tree that does not
// exist yet. Empty content succeeds as well: 0 bytes written equals size 0, and an empty file
// remains.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The marker keeps a missing or locked file distinct from an empty one, which would read as an
// empty array.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, so each row starts with new folders
// and its own environment. A slot ending in _data supplies the rows for the slot of the same name
// without that suffix.
class TestDataDir : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void userDataHome_data();
    void userDataHome();
    void writableProgramFolderHoldsTheData();
    void readOnlyProgramFolderUsesTheDataHome();
    void firstStartSeedsTheInstalledDatabase();
    void seedingLeavesTheUsersDatabase_data();
    void seedingLeavesTheUsersDatabase();
    void seedingFailsWithoutAPlaceOrASource_data();
    void seedingFailsWithoutAPlaceOrASource();

private:
    QString installedDb() const { return program_->path() + QStringLiteral("/config/db.sqlite"); }
    // Must agree with the XDG_DATA_HOME set in init(): "/data" is the data home and "vornik" the
    // folder expected below it.
    QString dataDir() const { return home_->path() + QStringLiteral("/data/vornik"); }
    QString dataDb() const { return dataDir() + QStringLiteral("/config/db.sqlite"); }

    std::unique_ptr<QTemporaryDir> program_, home_;
    QByteArray savedXdg_, savedHome_;
};

void TestDataDir::init() {
    program_ = std::make_unique<QTemporaryDir>();
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(program_->isValid() && home_->isValid());
    QVERIFY(writeFile(installedDb(), kInstalled));
    // Installed files are read-only: the copy must still be writable.
    QVERIFY(QFile::setPermissions(installedDb(), QFile::ReadOwner | QFile::ReadGroup));
    savedXdg_ = qgetenv("XDG_DATA_HOME");
    savedHome_ = qgetenv("HOME");
    // Only the variable is set; the folder itself is not created. Tests can therefore check
    // whether preparing the data folder made it, or put a plain file in its place.
    qputenv("XDG_DATA_HOME", (home_->path() + QStringLiteral("/data")).toLocal8Bit());
}

void TestDataDir::cleanup() {
    // A test may have taken away the write permission, and without it the entries of the folder
    // could not be deleted when QTemporaryDir removes the tree.
    if (program_)
        QFile::setPermissions(program_->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", savedXdg_);
    qputenv("HOME", savedHome_);
}

void TestDataDir::userDataHome_data() {
    QTest::addColumn<QByteArray>("xdg"); // "-" leaves the variable unset
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("/home/anna/.local/share");
    // An empty value is a case of its own in the next row, so "unset" needs a marker that is no
    // absolute path.
    QTest::newRow("unset: the default") << QByteArray("-") << fallback;
    QTest::newRow("empty: the default") << QByteArray("") << fallback;
    QTest::newRow("relative: ignored") << QByteArray("data/share") << fallback;
    QTest::newRow("absolute") << QByteArray("/srv/anna/share") << "/srv/anna/share";
    QTest::newRow("absolute, trailing slash")
        << QByteArray("/srv/anna/share/") << "/srv/anna/share";
}

void TestDataDir::userDataHome() {
    QFETCH(QByteArray, xdg);
    // Fixes the base of the fallback: with HOME at /home/anna, the default becomes
    // /home/anna/.local/share.
    qputenv("HOME", "/home/anna");
    if (xdg == "-")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg);
    QTEST(sys::userDataHome(), "expected");
}

void TestDataDir::writableProgramFolderHoldsTheData() {
    QCOMPARE(dataDirectoryFor(program_->path()), program_->path());
    // Source and target are the same folder here, so the call must succeed while leaving the
    // database as it is and creating nothing in the data home.
    QVERIFY(prepareDataDirectory(program_->path(), program_->path()));
    QVERIFY(!QFileInfo::exists(home_->path() + QStringLiteral("/data")));
    QCOMPARE(readFile(installedDb()), kInstalled);
}

void TestDataDir::readOnlyProgramFolderUsesTheDataHome() {
    QVERIFY(QFile::setPermissions(program_->path(), QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not stop root, for whom the folder stays writable and the expected switch
    // to the data home would not happen.
    if (QFileInfo(program_->path()).isWritable())
        QSKIP("this user may write into any folder (the installed program's test covers this)");
    QCOMPARE(dataDirectoryFor(program_->path()), dataDir());
}

void TestDataDir::firstStartSeedsTheInstalledDatabase() {
    QVERIFY(prepareDataDirectory(program_->path(), dataDir()));
    QCOMPARE(readFile(dataDb()), kInstalled);
    // QFile::copy carries the source's permissions over, and init() made the source read-only, so
    // write access has to be granted to the copy separately.
    QVERIFY(QFileInfo(dataDb()).permissions().testFlag(QFile::WriteOwner));
    // The database must be the only file listed, with no temporary or partial copy beside it.
    QCOMPARE(QDir(dataDir() + QStringLiteral("/config")).entryList(QDir::Files),
             QStringList{QStringLiteral("db.sqlite")});
    // The next start finds it seeded.
    QVERIFY(writeFile(dataDb(), "SQLite format 3\0 changed by the user"));
    QVERIFY(prepareDataDirectory(program_->path(), dataDir()));
    QCOMPARE(readFile(dataDb()), QByteArray("SQLite format 3\0 changed by the user"));
}

void TestDataDir::seedingLeavesTheUsersDatabase_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("the user's database stays")
        << QByteArray("SQLite format 3\0 mine") << QByteArray("SQLite format 3\0 mine");
    // Left by a start that failed before writing anything: nothing of the user's is lost.
    QTest::newRow("an empty file is seeded") << QByteArray() << kInstalled;
}

void TestDataDir::seedingLeavesTheUsersDatabase() {
    QFETCH(QByteArray, before);
    // This also creates the config folder, so seeding meets an existing folder and file, unlike on
    // a first start.
    QVERIFY(writeFile(dataDb(), before));
    QVERIFY(prepareDataDirectory(program_->path(), dataDir()));
    QTEST(readFile(dataDb()), "after");
}

void TestDataDir::seedingFailsWithoutAPlaceOrASource_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("dataHomeIsAFile");
    QTest::newRow("no installed database") << false << false;
    QTest::newRow("the data home is a file") << true << true;
}

void TestDataDir::seedingFailsWithoutAPlaceOrASource() {
    QFETCH(bool, installed);
    QFETCH(bool, dataHomeIsAFile);
    // Runs before the call under test, so that seeding finds no source although the data home
    // could still be created.
    if (!installed) QVERIFY(QFile::remove(installedDb()));
    // A plain file where the data home belongs makes it impossible to create "vornik/config" below
    // it, even with the source present.
    if (dataHomeIsAFile) QVERIFY(writeFile(home_->path() + QStringLiteral("/data"), "a file"));
    QVERIFY(!prepareDataDirectory(program_->path(), dataDir()));
    // Nothing that a later start would take for the user's database.
    QVERIFY(!QFileInfo::exists(dataDb()));
    // Catches leftovers under other names, too. A config folder that was never created also gives
    // an empty list, so the check holds whether or not seeding got as far as making it.
    if (!dataHomeIsAFile)
        QCOMPARE(QDir(dataDir() + QStringLiteral("/config")).entryList(QDir::Files), QStringList());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDataDir)
#include "tst_data_dir.moc"
