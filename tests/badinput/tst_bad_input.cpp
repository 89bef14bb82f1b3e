// Bad input with nothing lost: the files a user's machine can hold where the program reads
// its configuration and its engine, each giving its documented behaviour (or a clear log
// line), no crash, no hang, and no user data destroyed.
#include "config_database.h"
#include "engine_host.h"
#include "log_capture.h"
#include "modules.h"
#include "program_dir_fixture.h"
#include "sim.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

namespace {

enum class Db {
    missingFolder, // no "config" folder at all
    junk,          // binary junk named db.sqlite
    text,          // a text file named db.sqlite
    empty,         // 0 bytes, as a failed first open leaves it
    truncated,     // the first page of a real database only
    directory,     // a folder named db.sqlite
    wrongColumns,  // profiles and key map tables with columns of other names
    wrongTypes,    // texts where numbers belong, numbers out of range
    hugeTexts,     // 10 MB texts in a profile and a key map row
    readOnly,      // a valid database in a folder nothing can be written to
};

// Runs statements on the fixture's database through a connection of its own.
void fill(const QString& file, const QStringList& statements, const QVariantList& values = {}) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        for (const QString& s : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.prepare(s), qPrintable(s));
            for (int i = 0; i < values.size() && s.count(QLatin1Char('?')) > i; ++i)
                q.bindValue(i, values[i]);
            QVERIFY2(q.exec(), qPrintable(s));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

int countRows(const QString& file, const QString& table) {
    int n = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray junk(int size) {
    QByteArray b(size, '\0');
    quint32 x = 0x9E3779B9u;
    for (char& c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return b;
}

const QString kCreateProfiles = QStringLiteral("CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT "
                                               "NULL, name TEXT, exe TEXT, type INT, keymap TEXT)");
const QString kCreateKeymap1 =
    QStringLiteral("CREATE TABLE keymap_1(id INTEGER PRIMARY KEY NOT NULL, code INT, action INT, "
                   "macro TEXT, exe TEXT, txt TEXT)");

// Makes a folder unwritable for this process, root included, and writable again when it
// goes: permissions for an ordinary user, the immutable attribute for root.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        const QStringList entries = QDir(folder).entryList(QDir::Files);
        if (geteuid() != 0) {
            for (const QString& e : entries)
                QFile::setPermissions(folder + QLatin1Char('/') + e, QFile::ReadOwner);
            ok_ = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        QStringList paths{folder};
        for (const QString& e : entries) paths << folder + QLatin1Char('/') + e;
        ok_ = QProcess::execute(QStringLiteral("chattr"),
                                QStringList{QStringLiteral("+i")} + paths) == 0;
        paths_ = paths;
    }
    ~ReadOnlyFolder() {
        if (geteuid() != 0) {
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            for (const QString& e : QDir(folder_).entryList(QDir::Files))
                QFile::setPermissions(folder_ + QLatin1Char('/') + e,
                                      QFile::ReadOwner | QFile::WriteOwner);
        } else if (!paths_.isEmpty()) {
            QProcess::execute(QStringLiteral("chattr"), QStringList{QStringLiteral("-i")} + paths_);
        }
    }
    bool ok() const { return ok_; }

private:
    QString folder_;
    QStringList paths_;
    bool ok_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Db)

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }

    void database_data();
    void database();
    void engineLibrary_data();
    void engineLibrary();
};

void TestBadInput::database_data() {
    QTest::addColumn<Db>("setup");
    QTest::addColumn<int>("initResult");
    QTest::addColumn<QString>("logLine");   // one line the run must write ("" for none)
    QTest::addColumn<bool>("sameBytes");    // the file is byte for byte as it was
    QTest::addColumn<int>("profiles");      // engine profiles compiled
    QTest::addColumn<int>("bindings");      // bindings of the first of them
    QTest::addColumn<bool>("profileAdded"); // adding a profile works

    // Start-up ends here with -1; the folder is never created.
    QTest::newRow("config folder missing")
        << Db::missingFolder << -1 << "db init failed" << false << 0 << 0 << false;
    QTest::newRow("db.sqlite is a folder")
        << Db::directory << -1 << "db init failed" << false << 0 << 0 << false;
    // SQLite opens any file lazily: every statement then fails, and the file stays as it was.
    QTest::newRow("binary junk") << Db::junk << 0 << "failed to insert new profile" << true << 0
                                 << 0 << false;
    QTest::newRow("a text file") << Db::text << 0 << "failed to insert new profile" << true << 0
                                 << 0 << false;
    QTest::newRow("a truncated database")
        << Db::truncated << 0 << "failed to insert new profile" << true << 0 << 0 << false;
    // An empty file is an empty database: the first profile creates its table.
    QTest::newRow("0 bytes") << Db::empty << 0 << "" << false << 0 << 0 << true;
    // Statements naming missing columns fail; the rows that are there stay.
    QTest::newRow("tables with the wrong columns")
        << Db::wrongColumns << 0 << "failed to insert new profile" << false << 0 << 0 << false;
    // Rows whose values do not fit their fields are skipped, the others compiled.
    QTest::newRow("values of the wrong types")
        << Db::wrongTypes << 0 << "" << false << 1 << 1 << true;
    QTest::newRow("10 MB texts") << Db::hugeTexts << 0 << "" << false << 1 << 1 << true;
    // Reads work; every write fails with its line, and the database stays as it was.
    QTest::newRow("read-only config folder")
        << Db::readOnly << 0 << "failed to insert new profile" << true << 1 << 1 << false;
}

void TestBadInput::database() {
    QFETCH(Db, setup);
    QFETCH(int, initResult);
    QFETCH(QString, logLine);
    QFETCH(bool, sameBytes);
    QFETCH(int, profiles);
    QFETCH(int, bindings);
    QFETCH(bool, profileAdded);

    ProgramDirFixture fx;
    QVERIFY(fx.valid());
    const QString file = fx.dbFile();
    const QString huge(10 * 1024 * 1024, QLatin1Char('x'));
    std::unique_ptr<ReadOnlyFolder> readOnly;
    switch (setup) {
    case Db::missingFolder:
        QVERIFY(QDir(fx.path()).rmdir(QStringLiteral("config")));
        break;
    case Db::directory:
        QVERIFY(QDir().mkpath(file));
        break;
    case Db::junk:
        QVERIFY(writeFile(file, junk(64 * 1024)));
        break;
    case Db::text:
        QVERIFY(writeFile(file, "[General]\nlang=ru\nmodel=Vornik Pico 5\n"));
        break;
    case Db::empty:
        QVERIFY(writeFile(file, QByteArray()));
        break;
    case Db::truncated: {
        fill(file, {kCreateProfiles, kCreateKeymap1,
                    QStringLiteral(
                        "INSERT INTO profiles(name,exe,type,keymap) VALUES('p','',1,'keymap_1')")});
        const QByteArray whole = readAll(file);
        QVERIFY(whole.size() > 4096);
        QVERIFY(writeFile(file, whole.left(1024)));
        break;
    }
    case Db::wrongColumns:
        fill(file, {QStringLiteral(
                        "CREATE TABLE profiles(id INTEGER PRIMARY KEY, title TEXT, program TEXT)"),
                    QStringLiteral("INSERT INTO profiles(title,program) VALUES('mine','game.exe')"),
                    QStringLiteral("CREATE TABLE keymap_1(id INTEGER PRIMARY KEY, button INT)"),
                    QStringLiteral("INSERT INTO keymap_1(button) VALUES(7)")});
        break;
    case Db::wrongTypes:
        fill(file,
             {kCreateProfiles, kCreateKeymap1,
              QStringLiteral(
                  "INSERT INTO profiles(name,exe,type,keymap) VALUES('p',x'00ff',1,'keymap_1')"),
              QStringLiteral("INSERT INTO keymap_1(code,action) VALUES('abc',6)"),
              QStringLiteral("INSERT INTO keymap_1(code,action) VALUES(524,2.5)"),
              QStringLiteral("INSERT INTO keymap_1(code,action) VALUES(-1,6)"),
              QStringLiteral("INSERT INTO keymap_1(code,action) VALUES(1099511627776,6)"),
              QStringLiteral("INSERT INTO keymap_1(code,action) VALUES(524,4294967305)"),
              QStringLiteral("INSERT INTO keymap_1(code,action,exe) VALUES(525,6,'C:/x.exe')")});
        break;
    case Db::hugeTexts:
        fill(file, {kCreateProfiles, kCreateKeymap1});
        fill(
            file,
            {QStringLiteral("INSERT INTO profiles(name,exe,type,keymap) VALUES(?,?,1,'keymap_1')")},
            {huge, huge});
        fill(file, {QStringLiteral("INSERT INTO keymap_1(code,action,exe,txt) VALUES(524,9,?,?)")},
             {huge, huge});
        break;
    case Db::readOnly:
        fill(file,
             {kCreateProfiles, kCreateKeymap1,
              QStringLiteral(
                  "INSERT INTO profiles(name,exe,type,keymap) VALUES('p','',1,'keymap_1')"),
              QStringLiteral("INSERT INTO keymap_1(code,action,exe) VALUES(524,6,'C:/x.exe')")});
        readOnly = std::make_unique<ReadOnlyFolder>(fx.path() + QStringLiteral("/config"));
        if (!readOnly->ok()) QSKIP("this file system cannot make the folder read-only");
        break;
    }
    const QByteArray before = readAll(file);
    const int profileRows = countRows(file, QStringLiteral("profiles"));
    const int keymapRows = countRows(file, QStringLiteral("keymap_1"));

    LogCapture log;
    {
        ConfigDatabase db;
        QCOMPARE(db.initDatabase(fx.path()), initResult);
        if (initResult == 0) {
            db.selectProfiles();
            db.selectMacros();
            engine_profile* head = EngineHost::compileEngineTables(db);
            int compiled = 0;
            for (const engine_profile* p = head; p; p = p->next) ++compiled;
            QCOMPARE(compiled, profiles);
            if (head) {
                int n = 0;
                for (const engine_binding* b = head->bindings; b; b = b->next) ++n;
                QCOMPARE(n, bindings);
                if (setup == Db::hugeTexts) {
                    // Cut to the arrays, each still ending inside its own.
                    QCOMPARE(int(std::char_traits<char16_t>::length(
                                 reinterpret_cast<const char16_t*>(head->exe))),
                             ENGINE_EXE_LEN - 1);
                    QCOMPARE(int(std::char_traits<char16_t>::length(
                                 reinterpret_cast<const char16_t*>(head->bindings->text))),
                             ENGINE_PASTE_UNITS);
                }
            }
            EngineHost::freeEngineTables(head);
            QCOMPARE(db.insertProfile(QStringLiteral("new"), QString()), profileAdded);
        }
    }
    if (!logLine.isEmpty()) {
        QStringList texts = log.texts(QtDebugMsg) + log.texts(QtInfoMsg);
        QVERIFY2(texts.contains(logLine), qPrintable(texts.join(QLatin1String(" | "))));
    }
    readOnly.reset();

    if (setup == Db::missingFolder) QVERIFY(!QDir(fx.path() + QStringLiteral("/config")).exists());
    if (sameBytes) QVERIFY(readAll(file) == before);
    // Nothing that was there is gone.
    if (profileRows > 0) QVERIFY(countRows(file, QStringLiteral("profiles")) >= profileRows);
    if (keymapRows > 0) QCOMPARE(countRows(file, QStringLiteral("keymap_1")), keymapRows);
}

void TestBadInput::engineLibrary_data() {
    QTest::addColumn<QString>("library"); // what engine.so is in the program folder
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("starts"); // hiding starts an engine (its hooks are installed)

    QTest::newRow("missing") << "" << false << "engine library NOT loaded" << false;
    QTest::newRow("binary junk") << "junk" << false << "engine library NOT loaded" << false;
    QTest::newRow("0 bytes") << "empty" << false << "engine library NOT loaded" << false;
    QTest::newRow("a folder") << "folder" << false << "engine library NOT loaded" << false;
    // Loads, but exports none of the five: every call is skipped.
    QTest::newRow("another library") << "other" << true << "engine library loaded" << false;
    QTest::newRow("the real engine") << "engine" << true << "engine library loaded" << true;
}

void TestBadInput::engineLibrary() {
    QFETCH(QString, library);
    QFETCH(bool, loads);
    QFETCH(QString, logLine);
    QFETCH(bool, starts);

    ProgramDirFixture fx;
    QVERIFY(fx.valid());
    const QString target = EngineHost::libraryFileName(fx.path());
    const QString built = testing_support::programDir();
    if (library == QLatin1String("junk")) QVERIFY(writeFile(target, junk(32 * 1024)));
    if (library == QLatin1String("empty")) QVERIFY(writeFile(target, QByteArray()));
    if (library == QLatin1String("folder")) QVERIFY(QDir().mkpath(target));
    if (library == QLatin1String("other"))
        QVERIFY(QFile::copy(built + QStringLiteral("/libvornik-platform.so"), target));
    if (library == QLatin1String("engine"))
        QVERIFY(QFile::copy(EngineHost::libraryFileName(built), target));

    fill(fx.dbFile(),
         {kCreateProfiles, kCreateKeymap1,
          QStringLiteral("INSERT INTO profiles(name,exe,type,keymap) VALUES('p','',1,'keymap_1')"),
          QStringLiteral("INSERT INTO keymap_1(code,action,exe) VALUES(524,6,'C:/x.exe')")});
    LogCapture log;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(fx.path()), 0);
    EngineHost host;
    QCOMPARE(host.load(fx.path()), loads);
    QVERIFY2(log.texts().contains(logLine), qPrintable(log.texts().join(QLatin1String(" | "))));
    // Hiding and coming back, and the settings dialog's calls, whatever was loaded.
    host.restartEngine(db);
    QCOMPARE(vsim_hook_count(), starts ? 2 : 0);
    host.stopEngine();
    QCOMPARE(vsim_hook_count(), 0);
    QCOMPARE(host.getRun(), 0);
    QCOMPARE(host.checkScript("pass").has_value(), starts);
    host.unload();
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_bad_input.moc"
