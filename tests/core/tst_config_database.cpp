// The statement catalogue, the lazy creation rules and the failure lines, against database
// files in a temporary program directory.

#include "action_kind.h"
#include "config_database.h"
#include "log_capture.h"
#include "program_dir.h"
#include "program_dir_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

// Runs one statement on the default connection, outside the class under test.
bool raw(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database());
    if (!q.prepare(statement)) return false;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    return q.exec();
}

QVariant rawValue(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(statement);
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec() || !q.next()) return QVariant();
    return q.value(0);
}

QStringList tables() {
    return QSqlDatabase::database().tables();
}

QString schemaOf(const QString& table) {
    return rawValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name=?"), {table})
        .toString();
}

struct Failure {
    const char* tag;
    bool fullDatabase; // tables exist, the connection refuses writes; else a new database
    std::function<void(ConfigDatabase&)> act;
    QStringList logged;
};

// A view named like a fixed table in the temporary schema: inserts reach the view and fail,
// while creating the real table still succeeds.
void shadowWithView(const char* table) {
    raw(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT 1 AS id, '' AS name")
            .arg(QLatin1String(table)));
}

const QVector<Failure>& failures() {
    static const QVector<Failure> all = {
        {"insert profile, table missing",
         false,
         [](ConfigDatabase& db) { QVERIFY(db.insertProfile(QStringLiteral("p"), QString())); },
         {QStringLiteral("failed to insert new profile")}},
        {"insert profile, refused",
         true,
         [](ConfigDatabase& db) { QVERIFY(!db.insertProfile(QStringLiteral("p"), QString())); },
         {QStringLiteral("failed to insert new profile")}},
        {"insert profile after create",
         false,
         [](ConfigDatabase& db) {
             shadowWithView("profiles");
             QVERIFY(!db.insertProfile(QStringLiteral("p"), QString()));
         },
         {QStringLiteral("failed to insert new profile"),
          QStringLiteral("failed to insert after create new profile")}},
        {"profile name",
         false,
         [](ConfigDatabase& db) { db.setProfileName(1, QStringLiteral("n")); },
         {QStringLiteral("failed to update profile name")}},
        {"profile name, refused",
         true,
         [](ConfigDatabase& db) { db.setProfileName(1, QStringLiteral("n")); },
         {QStringLiteral("failed to update profile name")}},
        {"profile exe",
         false,
         [](ConfigDatabase& db) { db.setProfileExe(1, QStringLiteral("a")); },
         {QStringLiteral("failed to update profile name")}},
        {"delete profile",
         false,
         [](ConfigDatabase& db) { db.deleteProfile(1); },
         {QStringLiteral("failed to delete profile")}},
        {"clear active mark",
         true,
         [](ConfigDatabase& db) { db.clearActiveProfile(); },
         {QStringLiteral("failed to update profile data 1")}},
        {"set active mark",
         false,
         [](ConfigDatabase& db) { db.markProfileActive(1); },
         {QStringLiteral("failed to update profile data 2")}},
        {"active profile, both fail",
         false,
         [](ConfigDatabase& db) { db.setActiveProfile(1); },
         {QStringLiteral("failed to update profile data 1"),
          QStringLiteral("failed to update profile data 2")}},
        {"profile keymap",
         false,
         [](ConfigDatabase& db) { db.setProfileKeymap(1, QStringLiteral("keymap_1")); },
         {QStringLiteral("failed to update profile keymap tab")}},
        {"create keymap, exists",
         true,
         [](ConfigDatabase& db) { db.createKeymapTable(QStringLiteral("keymap_1")); },
         {QStringLiteral("failed to create keymap table")}},
        {"select keymap",
         false,
         [](ConfigDatabase& db) { QVERIFY(!db.selectKeymapRows(QStringLiteral("keymap_1"))); },
         {QStringLiteral("failed to select profile data")}},
        {"set key",
         false,
         [](ConfigDatabase& db) { db.setKeymapRow(QStringLiteral("keymap_1"), 1, 0x20C, 1); },
         {QStringLiteral("failed to update keydata")}},
        {"set key, refused",
         true,
         [](ConfigDatabase& db) {
             db.setKeymapRow(QStringLiteral("keymap_1"), 1, 0x20C, 9, QStringLiteral("t"));
         },
         {QStringLiteral("failed to update keydata")}},
        {"delete key",
         false,
         [](ConfigDatabase& db) { db.deleteKeymapRow(QStringLiteral("keymap_1"), 1); },
         {QStringLiteral("failed to update keydata")}},
        {"drop keymap",
         false,
         [](ConfigDatabase& db) { db.dropKeymapTable(QStringLiteral("keymap_1")); },
         {QStringLiteral("failed to drop keymap")}},
        {"insert macro after create",
         false,
         [](ConfigDatabase& db) {
             shadowWithView("macros");
             QVERIFY(!db.insertMacro(QStringLiteral("m")));
         },
         {QStringLiteral("failed to insert after create new macro")}},
        {"insert macro, refused",
         true,
         [](ConfigDatabase& db) { QVERIFY(!db.insertMacro(QStringLiteral("m"))); },
         {}},
        {"delete macro",
         false,
         [](ConfigDatabase& db) { db.deleteMacro(1); },
         {QStringLiteral("failed to delete macro")}},
        {"macro data",
         false,
         [](ConfigDatabase& db) { db.setMacroData(1, QStringLiteral("macro_data_1")); },
         {QStringLiteral("failed to update macro data tab")}},
        {"clear script",
         false,
         [](ConfigDatabase& db) { db.clearMacroScript(1); },
         {QStringLiteral("failed to update macro script")}},
        {"set script",
         true,
         [](ConfigDatabase& db) { db.setMacroScript(1, QStringLiteral("print(1)")); },
         {QStringLiteral("failed to update macro script")}},
        {"create steps, exists",
         true,
         [](ConfigDatabase& db) { db.createStepsTable(QStringLiteral("macro_data_1")); },
         {QStringLiteral("failed to create macro data table")}},
        {"select steps",
         false,
         [](ConfigDatabase& db) { QVERIFY(!db.selectSteps(QStringLiteral("macro_data_1"))); },
         {QStringLiteral("failed to select macro data")}},
        {"truncate steps",
         true,
         [](ConfigDatabase& db) { db.truncateSteps(QStringLiteral("macro_data_1")); },
         {QStringLiteral("failed to truncate table macro_data")}},
        {"insert step",
         false,
         [](ConfigDatabase& db) { db.insertStep(QStringLiteral("macro_data_1"), 1, 0x1E); },
         {QStringLiteral("failed to insert macro data")}},
        {"drop steps",
         false,
         [](ConfigDatabase& db) { db.dropStepsTable(QStringLiteral("macro_data_1")); },
         {QStringLiteral("failed to drop macro data")}},
    };
    return all;
}

// A database with one of everything: profile 1 with keymap_1, macro 1 with macro_data_1.
void fillOneOfEach(ConfigDatabase& db) {
    QVERIFY(db.insertProfile(QStringLiteral("p"), QString()));
    db.createKeymapFor(1);
    QVERIFY(db.setKeymapRow(QStringLiteral("keymap_1"), 1, 0x20C, 1));
    QVERIFY(db.insertMacro(QStringLiteral("m")));
    db.createStepsFor(1);
    QVERIFY(db.insertStep(QStringLiteral("macro_data_1"), 1, 0x1E));
}

// Labels the context and the source text, to show which context a text is looked up in.
class ContextTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QLatin1String(source));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestConfigDatabase : public QObject {
    Q_OBJECT

private slots:
    void initDatabaseOpensDefaultConnection();
    void initDatabaseFailsWithoutConfigFolder();
    void firstProfileCreatesTableAndIsActive();
    void firstMacroCreatesTable();
    void quotedNamesRoundTrip_data();
    void quotedNamesRoundTrip();
    void builtinPrefixedMacroIsStored();
    void keymapLazyCreation_data();
    void keymapLazyCreation();
    void stepsLazyCreation_data();
    void stepsLazyCreation();
    void keyRowWritesOnlyItsKindsColumn_data();
    void keyRowWritesOnlyItsKindsColumn();
    void stepsKeepOrderAndUnsignedCodes();
    void activeProfileMarkIsTwoStatements();
    void failedStatementsLogTheirLine_data();
    void failedStatementsLogTheirLine();
    void silentStatementsLogNothing();
    void closedConnectionFailsQuietlyForReads();
    void actionLabels_data();
    void actionLabels();
    void actionLabelsUseTheNuvContext();
    void builtinMacroNames();
    void programDirectory_data();
    void programDirectory();
};

void TestConfigDatabase::initDatabaseOpensDefaultConnection() {
    ProgramDirFixture dir;
    LogCapture log;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    {
        const QSqlDatabase def = QSqlDatabase::database();
        QCOMPARE(def.connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QCOMPARE(def.driverName(), QStringLiteral("QSQLITE"));
        QCOMPARE(def.databaseName(), dir.path() + QStringLiteral("/config/db.sqlite"));
        QVERIFY(def.isOpen());
    }
    QVERIFY(tables().isEmpty());
    QVERIFY(db.selectProfiles().isEmpty());
    QVERIFY(db.selectMacros().isEmpty());
    // Opening again replaces the connection quietly.
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(QSqlDatabase::database().isOpen());
    QVERIFY(log.lines().isEmpty());
}

void TestConfigDatabase::initDatabaseFailsWithoutConfigFolder() {
    QTemporaryDir dir;
    LogCapture log;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), -1);
    QCOMPARE(log.texts(QtInfoMsg), QStringList{QStringLiteral("db init failed")});
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/config")));
}

void TestConfigDatabase::firstProfileCreatesTableAndIsActive() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    {
        LogCapture log;
        QVERIFY(db.insertProfile(QStringLiteral("First"), QString()));
        // The first insert meets no table: that failure is logged like any other.
        QCOMPARE(log.texts(), QStringList{QStringLiteral("failed to insert new profile")});
    }
    QCOMPARE(schemaOf(QStringLiteral("profiles")),
             QStringLiteral("CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                            "exe TEXT, type INT, keymap TEXT)"));
    LogCapture log;
    QVERIFY(db.insertProfile(QStringLiteral("second"), QStringLiteral("game.exe")));
    QVERIFY(log.lines().isEmpty());

    const QVector<ProfileRow> rows = db.selectProfiles();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QStringLiteral("First"));
    QCOMPARE(rows[0].type, 1);
    QCOMPARE(rows[0].exe, QString());
    QCOMPARE(rows[0].keymap, QString());
    QCOMPARE(rows[1].name, QStringLiteral("second"));
    QCOMPARE(rows[1].type, 0);
    QCOMPARE(rows[1].exe, QStringLiteral("game.exe"));
    QCOMPARE(db.profileIdByName(QStringLiteral("second")), std::optional<qint64>(2));
    QCOMPARE(db.profileIdByName(QStringLiteral("SECOND")), std::optional<qint64>());
}

void TestConfigDatabase::firstMacroCreatesTable() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    LogCapture log;
    QVERIFY(db.insertMacro(QStringLiteral("b")));
    QVERIFY(db.insertMacro(QStringLiteral("A")));
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(schemaOf(QStringLiteral("macros")),
             QStringLiteral("CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                            "data TEXT, script TEXT)"));
    QVERIFY(!tables().contains(QStringLiteral("profiles")));
    const QVector<MacroRow> rows = db.selectMacros();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QStringLiteral("A")); // by name, case-insensitively
    QCOMPARE(rows[0].id, 2);
    QCOMPARE(rows[1].name, QStringLiteral("b"));
}

void TestConfigDatabase::quotedNamesRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QStringLiteral("Bob's game");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("statement") << QStringLiteral("x'); DROP TABLE profiles; --");
    QTest::newRow("identifier quote") << QStringLiteral("a\" OR \"1\"=\"1");
    QTest::newRow("non-latin") << QStringLiteral("Профиль \U0001F3AE");
}

void TestConfigDatabase::quotedNamesRoundTrip() {
    QFETCH(QString, text);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(db.insertProfile(QStringLiteral("seed"), QString()));

    LogCapture log;
    QVERIFY(db.insertProfile(text, text));
    const auto profileId = db.profileIdByName(text);
    QVERIFY(profileId);
    QVERIFY(db.setProfileName(*profileId, text + text));
    QVERIFY(db.setProfileExe(*profileId, text));
    const QVector<ProfileRow> profiles = db.selectProfiles();
    QCOMPARE(profiles.size(), 2);
    const ProfileRow& p = profiles[0].id == *profileId ? profiles[0] : profiles[1];
    QCOMPARE(p.name, text + text);
    QCOMPARE(p.exe, text);

    QVERIFY(db.insertMacro(text));
    const auto macroId = db.macroIdByName(text);
    QVERIFY(macroId);
    QVERIFY(db.setMacroScript(*macroId, text));
    QCOMPARE(db.selectMacros().value(0).name, text);
    QCOMPARE(db.selectMacros().value(0).script, text);
    QCOMPARE(db.selectEngineMacro(text)->script, text);

    const QString keymap = db.createKeymapFor(*profileId);
    QVERIFY(db.setKeymapRow(keymap, 3, 0x20C, 8, text));
    QCOMPARE(db.selectKeymapRow(keymap, 3)->macro, text);
    QVERIFY(db.setKeymapRow(keymap, 4, 0x20D, 9, text));
    QCOMPARE(db.selectKeymapRow(keymap, 4)->txt, text);
    QVERIFY(db.setKeymapRow(keymap, 5, 0x207, 6, text));
    QCOMPARE(db.selectKeymapRow(keymap, 5)->exe, text);

    QVERIFY(log.lines().isEmpty());
    QCOMPARE(tables().size(), 3);
}

void TestConfigDatabase::builtinPrefixedMacroIsStored() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(db.insertMacro(QStringLiteral("const_macro_mine")));
    QVERIFY(db.macroIdByName(QStringLiteral("const_macro_mine")));
    QCOMPARE(db.selectMacros().size(), 1);
    QVERIFY(isBuiltinMacroName(db.selectMacros()[0].name));
    QVERIFY(!isBuiltinMacroName(QStringLiteral("Const_macro_mine")));
    QVERIFY(!isBuiltinMacroName(QStringLiteral("my const_macro_")));
}

namespace {
enum class Existing { nothing, formed, formedWithRow, unusable };
}
Q_DECLARE_METATYPE(Existing)

void TestConfigDatabase::keymapLazyCreation_data() {
    QTest::addColumn<QString>("stored");    // the profile's keymap column
    QTest::addColumn<Existing>("existing"); // what exists under "keymap_2"
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("storedAfter");
    const QString formed = QStringLiteral("keymap_2");
    const QString selectFailed = QStringLiteral("failed to select profile data");

    QTest::newRow("never loaded") << QString() << Existing::nothing << QStringList() << 0 << formed;
    QTest::newRow("table dropped")
        << formed << Existing::nothing << QStringList{selectFailed} << 0 << formed;
    QTest::newRow("stale name") << QStringLiteral("keymap_77") << Existing::nothing
                                << QStringList{selectFailed} << 0 << formed;
    QTest::newRow("table present")
        << formed << Existing::formedWithRow << QStringList() << 1 << formed;
    QTest::newRow("empty name, table taken over")
        << QString() << Existing::formedWithRow
        << QStringList{QStringLiteral("failed to create keymap table")} << 1 << formed;
    QTest::newRow("unusable table")
        << formed << Existing::unusable
        << QStringList{selectFailed, QStringLiteral("failed to create keymap table"), selectFailed}
        << 0 << formed;
}

void TestConfigDatabase::keymapLazyCreation() {
    QFETCH(QString, stored);
    QFETCH(Existing, existing);
    QFETCH(QStringList, logged);
    QFETCH(int, rows);
    QFETCH(QString, storedAfter);

    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(db.insertProfile(QStringLiteral("one"), QString()));
    QVERIFY(db.insertProfile(QStringLiteral("two"), QString()));
    QVERIFY(db.setProfileKeymap(2, stored));
    const QString formed = QStringLiteral("keymap_2");
    if (existing == Existing::formed || existing == Existing::formedWithRow) {
        QVERIFY(db.createKeymapTable(formed));
        if (existing == Existing::formedWithRow)
            QVERIFY(db.setKeymapRow(formed, 4, 0x20D, 8, QStringLiteral("m")));
    } else if (existing == Existing::unusable) {
        QVERIFY(raw(QStringLiteral("CREATE TABLE keymap_2(id INTEGER PRIMARY KEY, code INT)")));
    }

    LogCapture log;
    const KeymapLoad load = db.loadKeymap(2, stored);
    QCOMPARE(log.texts(), logged);
    QCOMPARE(load.table, formed);
    QCOMPARE(load.rows.size(), rows);
    if (rows) {
        QCOMPARE(load.rows[0].id, 4);
        QCOMPARE(load.rows[0].action, 8);
        QCOMPARE(load.rows[0].macro, QStringLiteral("m"));
    }
    QCOMPARE(db.selectProfiles().value(1).keymap, storedAfter);
    if (existing != Existing::unusable) {
        // Once created, loading again is a plain select.
        log.clear();
        QCOMPARE(db.loadKeymap(2, load.table).rows.size(), rows);
        QVERIFY(log.lines().isEmpty());
    }
    QVERIFY(!tables().contains(QStringLiteral("keymap_77")));
}

void TestConfigDatabase::stepsLazyCreation_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Existing>("existing"); // what exists under "macro_data_1"
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("steps");
    const QString formed = QStringLiteral("macro_data_1");
    const QString selectFailed = QStringLiteral("failed to select macro data");

    QTest::newRow("never shown") << QString() << Existing::nothing << QStringList() << 0;
    QTest::newRow("table dropped") << formed << Existing::nothing << QStringList{selectFailed} << 0;
    QTest::newRow("table present") << formed << Existing::formedWithRow << QStringList() << 1;
    QTest::newRow("unusable table")
        << formed << Existing::unusable
        << QStringList{selectFailed, QStringLiteral("failed to create macro data table"),
                       selectFailed}
        << 0;
}

void TestConfigDatabase::stepsLazyCreation() {
    QFETCH(QString, stored);
    QFETCH(Existing, existing);
    QFETCH(QStringList, logged);
    QFETCH(int, steps);

    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(db.insertMacro(QStringLiteral("m")));
    QVERIFY(db.setMacroData(1, stored));
    const QString formed = QStringLiteral("macro_data_1");
    if (existing == Existing::formedWithRow) {
        QVERIFY(db.createStepsTable(formed));
        QVERIFY(db.insertStep(formed, 0, 250));
    } else if (existing == Existing::unusable) {
        QVERIFY(raw(QStringLiteral("CREATE TABLE macro_data_1(id INTEGER PRIMARY KEY)")));
    }

    LogCapture log;
    const StepsLoad load = db.loadSteps(1, stored);
    QCOMPARE(log.texts(), logged);
    QCOMPARE(load.table, formed);
    QCOMPARE(load.steps.size(), steps);
    if (steps) {
        QCOMPARE(load.steps[0].type, 0);
        QCOMPARE(load.steps[0].code, 250u);
    }
    QCOMPARE(db.selectMacros().value(0).data, formed);
}

void TestConfigDatabase::keyRowWritesOnlyItsKindsColumn_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("column"); // the one of macro, exe, txt that holds the value
    QTest::newRow("left button") << 1 << QString();
    QTest::newRow("back") << 5 << QString();
    QTest::newRow("run application") << 6 << QStringLiteral("exe");
    QTest::newRow("open folder") << 7 << QStringLiteral("exe");
    QTest::newRow("macro") << 8 << QStringLiteral("macro");
    QTest::newRow("paste text") << 9 << QStringLiteral("txt");
}

void TestConfigDatabase::keyRowWritesOnlyItsKindsColumn() {
    QFETCH(int, kind);
    QFETCH(QString, column);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    const QString table = ConfigDatabase::keymapTableName(1);
    QVERIFY(db.createKeymapTable(table));
    // Every column filled first: replacing the row must leave only the kind's own column.
    QVERIFY(raw(QStringLiteral("INSERT INTO keymap_1 VALUES(2, 1, 8, 'old', 'old', 'old')")));

    QVERIFY(db.setKeymapRow(table, 2, 0x100020D, kind, QStringLiteral("value")));
    QSqlQuery q(QSqlDatabase::database());
    QVERIFY(q.exec(QStringLiteral("SELECT id,code,action,macro,exe,txt FROM keymap_1")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QCOMPARE(q.value(1).toLongLong(), 0x100020DLL);
    QCOMPARE(q.value(2).toInt(), kind);
    for (int i = 3; i < 6; ++i) {
        const QString name = q.record().fieldName(i);
        if (name == column)
            QCOMPARE(q.value(i).toString(), QStringLiteral("value"));
        else
            QVERIFY2(q.value(i).isNull(), qPrintable(name));
    }
    QVERIFY(!q.next());

    QVERIFY(db.deleteKeymapRow(table, 2));
    QCOMPARE(db.selectKeymapRows(table)->size(), 0);
    QVERIFY(db.dropKeymapTable(table));
    QVERIFY(!tables().contains(table));
}

void TestConfigDatabase::stepsKeepOrderAndUnsignedCodes() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    const QString table = ConfigDatabase::stepsTableName(7);
    QVERIFY(db.createStepsTable(table));
    QCOMPARE(schemaOf(table), QStringLiteral("CREATE TABLE \"macro_data_7\"(id INTEGER PRIMARY "
                                             "KEY NOT NULL, type INT, code INT)"));
    const QVector<StepRow> written = {{1, 0x1E}, {0, 120}, {1, 0x100001E}, {1, 0xFFFFFFFFu}};
    for (const StepRow& s : written) QVERIFY(db.insertStep(table, s.type, s.code));
    QCOMPARE(rawValue(QStringLiteral("SELECT code FROM macro_data_7 WHERE id=4")).toLongLong(),
             4294967295LL);
    const auto read = db.selectSteps(table);
    QVERIFY(read);
    QCOMPARE(read->size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
        QCOMPARE(read->at(i).type, written[i].type);
        QCOMPARE(read->at(i).code, written[i].code);
    }
    QVERIFY(db.truncateSteps(table));
    QCOMPARE(db.selectSteps(table)->size(), 0);
    QVERIFY(db.dropStepsTable(table));
    QVERIFY(!db.selectSteps(table));
}

void TestConfigDatabase::activeProfileMarkIsTwoStatements() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    for (const char* name : {"a", "b", "c"}) QVERIFY(db.insertProfile(QLatin1String(name), {}));
    auto types = [&] {
        QList<int> t;
        for (const ProfileRow& r : db.selectProfiles()) t << r.type;
        return t;
    };
    QCOMPARE(types(), (QList<int>{1, 0, 0}));
    LogCapture log;
    db.setActiveProfile(3);
    QCOMPARE(types(), (QList<int>{0, 0, 1}));
    QVERIFY(log.lines().isEmpty());

    // The clearing statement refused: the mark is still set on the chosen row.
    QVERIFY(raw(QStringLiteral("CREATE TEMP TRIGGER keep_marks BEFORE UPDATE OF type ON profiles "
                               "WHEN NEW.type=0 BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    db.setActiveProfile(2);
    QCOMPARE(log.texts(), QStringList{QStringLiteral("failed to update profile data 1")});
    QCOMPARE(types(), (QList<int>{0, 1, 1}));
}

void TestConfigDatabase::failedStatementsLogTheirLine_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < failures().size(); ++i) QTest::newRow(failures()[i].tag) << i;
}

void TestConfigDatabase::failedStatementsLogTheirLine() {
    QFETCH(int, index);
    const Failure& f = failures()[index];
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    if (f.fullDatabase) {
        fillOneOfEach(db);
        QVERIFY(raw(QStringLiteral("PRAGMA query_only=ON")));
    }
    LogCapture log;
    f.act(db);
    QCOMPARE(log.texts(), f.logged);
    QCOMPARE(log.lines().size(), f.logged.size()); // no other level, no driver text
}

void TestConfigDatabase::silentStatementsLogNothing() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    LogCapture log;
    QVERIFY(db.selectProfiles().isEmpty());
    QVERIFY(!db.profileIdByName(QStringLiteral("p")));
    QVERIFY(db.selectMacros().isEmpty());
    QVERIFY(!db.macroIdByName(QStringLiteral("m")));
    QVERIFY(!db.selectKeymapRow(QStringLiteral("keymap_1"), 1));
    QVERIFY(db.selectEngineProfiles().isEmpty());
    QVERIFY(db.selectEngineBindings(QStringLiteral("keymap_1")).isEmpty());
    QVERIFY(!db.selectEngineMacro(QStringLiteral("m")));
    QVERIFY(db.selectEngineSteps(QStringLiteral("macro_data_1")).isEmpty());
    QVERIFY(log.lines().isEmpty());
}

void TestConfigDatabase::closedConnectionFailsQuietlyForReads() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillOneOfEach(db);
    db.closeDatabase();
    QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));

    LogCapture log;
    QVERIFY(db.selectProfiles().isEmpty());
    db.setProfileName(1, QStringLiteral("x"));
    QCOMPARE(log.texts(), QStringList{QStringLiteral("failed to update profile name")});
    QCOMPARE(log.lines().size(), 1);

    // Reopened, as after a restore: the data is all there.
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QCOMPARE(db.selectProfiles().value(0).name, QStringLiteral("p"));
}

void TestConfigDatabase::actionLabels_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << QStringLiteral("Default behavior");
    QTest::newRow("1") << 1 << QStringLiteral("Left button");
    QTest::newRow("2") << 2 << QStringLiteral("Right button");
    QTest::newRow("3") << 3 << QStringLiteral("Middle button");
    QTest::newRow("4") << 4 << QStringLiteral("Forward");
    QTest::newRow("5") << 5 << QStringLiteral("Back");
    QTest::newRow("6") << 6 << QStringLiteral("Run application");
    QTest::newRow("7") << 7 << QStringLiteral("Open folder");
    QTest::newRow("8") << 8 << QStringLiteral("Macro");
    QTest::newRow("9") << 9 << QStringLiteral("Paste text");
    QTest::newRow("10") << 10 << QString();
    QTest::newRow("12") << 12 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void TestConfigDatabase::actionLabels() {
    QFETCH(int, kind);
    QFETCH(QString, label);
    QCOMPARE(actionLabel(kind), label);
}

void TestConfigDatabase::actionLabelsUseTheNuvContext() {
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QString label = actionLabel(ActionKind::PasteText);
    const QString outside = actionLabel(12);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(label, QStringLiteral("[Nuv]Paste text"));
    QCOMPARE(outside, QString());
}

void TestConfigDatabase::builtinMacroNames() {
    QCOMPARE(builtinMacroName(1), QStringLiteral("const_macro_mlb"));
    QCOMPARE(builtinMacroName(2), QStringLiteral("const_macro_mrb"));
    QCOMPARE(builtinMacroName(3), QStringLiteral("const_macro_mmb"));
    QCOMPARE(builtinMacroName(4), QStringLiteral("const_macro_mfb"));
    QCOMPARE(builtinMacroName(5), QStringLiteral("const_macro_mbb"));
    QCOMPARE(builtinMacroName(0), QString());
    QCOMPARE(builtinMacroName(8), QString());
}

void TestConfigDatabase::programDirectory_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("dir");
    QTest::newRow("windows") << QStringLiteral("C:\\Program Files\\vornik\\vornik.exe")
                             << QStringLiteral("C:/Program Files/vornik");
    QTest::newRow("mixed") << QStringLiteral("C:/a\\b/vornik.exe") << QStringLiteral("C:/a/b");
    QTest::newRow("unix") << QStringLiteral("/opt/vornik/vornik") << QStringLiteral("/opt/vornik");
    QTest::newRow("no separator") << QStringLiteral("vornik.exe") << QStringLiteral("vornik.exe");
}

void TestConfigDatabase::programDirectory() {
    QFETCH(QString, executable);
    QFETCH(QString, dir);
    QCOMPARE(programDirectoryOf(executable), dir);
}

QTEST_GUILESS_MAIN(TestConfigDatabase)
#include "tst_config_database.moc"
