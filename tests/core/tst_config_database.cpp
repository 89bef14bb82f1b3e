// The statement catalogue, the lazy creation rules and the failure lines, against database
// files in a temporary program directory.

#include "action_kind.h"
#include "config_database.h"
#include "event_names.h"
#include "log_capture.h"
#include "program_dir.h"
#include "program_dir_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTranslator>
#include <QtTest>

#include <functional>

using testing_support::code;
using testing_support::release;

namespace {

// Runs one statement on the default connection, outside the class under test.
bool raw(const QString& statement, const QVariantList& values = {}) {
    // Each call takes the default connection afresh and keeps no handle, so it follows whatever
    // connection initDatabase last installed. The query lives on the stack and is finished on
    // return, leaving no open statement to hold a table.
    QSqlQuery q(QSqlDatabase::database());
    // SQLite compiles the statement here, so a missing table or a syntax error already gives false
    // before a value is bound.
    if (!q.prepare(statement)) return false;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    return q.exec();
}

// Gives the first column of the first row. A failed statement and an empty result both come back
// as an invalid QVariant, which callers then see as an empty string or 0, so this helper cannot
// tell the two apart.
QVariant rawValue(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(statement);
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec() || !q.next()) return QVariant();
    return q.value(0);
}

// Lists ordinary tables, without views or SQLite's own tables, so tests can compare the count or
// ask whether one name is there.
QStringList tables() {
    return QSqlDatabase::database().tables();
}

// SQLite keeps the text of a CREATE TABLE statement, so comparing with it pins column order, types
// and even quoting: profiles is expected unquoted, "macro_data_7" in double quotes. A table that
// does not exist gives an empty string.
QString schemaOf(const QString& table) {
    return rawValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name=?"), {table})
        .toString();
}

// One row of the failure catalogue. act runs against a freshly prepared database, and logged must
// be the complete output in order: an additional line fails the case as much as a lacking one. The
// lambdas return void because QVERIFY leaves its function with a bare return.
struct Failure {
    const char* tag;
    bool fullDatabase; // tables exist, the connection refuses writes; else a new database
    std::function<void(ConfigDatabase&)> act;
    QStringList logged;
};

// A view named like a fixed table in the temporary schema: inserts reach the view and fail,
// while creating the real table still succeeds.
void shadowWithView(const char* table) {
    // An unqualified name is looked up in the temporary schema before the main one, so an INSERT
    // finds this view and fails even after the real table exists. The result of raw is not checked
    // here: without the view the insert would succeed, and the calling case expects it to fail.
    raw(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT 1 AS id, '' AS name")
            .arg(QLatin1String(table)));
}

// Built once, on the first call, and then shared: the _data slot stores an index into this list
// and the test reads the same entry back. With fullDatabase false no table exists, so a case fails
// on the missing table; with true the tables exist and the failure comes from the refused write or
// from creating a table a second time.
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
             // The view has to be there before the insert. The first insert fails on it, the table
             // is then created in the main schema, and the second insert still resolves to the
             // view, which gives the two lines expected below.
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
         [](ConfigDatabase& db) { db.setProfileKeymap(1); },
         {QStringLiteral("failed to update profile keymap tab")}},
        {"create keymap, exists",
         true,
         [](ConfigDatabase& db) { db.createKeymapTable(1); },
         {QStringLiteral("failed to create keymap table")}},
        {"select keymap",
         false,
         [](ConfigDatabase& db) { QVERIFY(!db.selectKeymapRows(1)); },
         {QStringLiteral("failed to select profile data")}},
        {"set key",
         false,
         [](ConfigDatabase& db) { db.setKeymapRow(1, 1, 0x20C, 1); },
         {QStringLiteral("failed to update keydata")}},
        {"set key, refused",
         true,
         [](ConfigDatabase& db) { db.setKeymapRow(1, 1, 0x20C, 9, QStringLiteral("t")); },
         {QStringLiteral("failed to update keydata")}},
        {"delete key",
         false,
         [](ConfigDatabase& db) { db.deleteKeymapRow(1, 1); },
         {QStringLiteral("failed to update keydata")}},
        {"drop keymap",
         false,
         [](ConfigDatabase& db) { db.dropKeymapTable(1); },
         {QStringLiteral("failed to drop keymap")}},
        {"insert macro after create",
         false,
         [](ConfigDatabase& db) {
             // The same path as for profiles, but one line is expected instead of two: for macros
             // the failure of the first insert is not logged, just that of the insert after the
             // create. The refused insert in the next case therefore returns false with an empty
             // log.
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
         [](ConfigDatabase& db) { db.setMacroData(1); },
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
         [](ConfigDatabase& db) { db.createStepsTable(1); },
         {QStringLiteral("failed to create macro data table")}},
        {"select steps",
         false,
         [](ConfigDatabase& db) { QVERIFY(!db.selectSteps(1)); },
         {QStringLiteral("failed to select macro data")}},
        {"truncate steps",
         true,
         [](ConfigDatabase& db) { db.truncateSteps(1); },
         {QStringLiteral("failed to truncate table macro_data")}},
        {"insert step",
         false,
         [](ConfigDatabase& db) { db.insertStep(1, 1, 0x1E); },
         {QStringLiteral("failed to insert macro data")}},
        {"drop steps",
         false,
         [](ConfigDatabase& db) { db.dropStepsTable(1); },
         {QStringLiteral("failed to drop macro data")}},
    };
    return all;
}

// A database with one of everything: profile 1 with keymap_1, macro 1 with macro_data_1.
void fillOneOfEach(ConfigDatabase& db) {
    // The calls build on each other: a keymap row needs its table, and the ids 1 rest on the
    // database being new, where the first row of an INTEGER PRIMARY KEY gets id 1. A failing
    // QVERIFY returns from this helper alone; the calling test carries on with the failure
    // recorded.
    QVERIFY(db.insertProfile(QStringLiteral("p"), QString()));
    db.createKeymapFor(1);
    QVERIFY(db.setKeymapRow(1, 1, 0x20C, 1));
    QVERIFY(db.insertMacro(QStringLiteral("m")));
    db.createStepsFor(1);
    QVERIFY(db.insertStep(1, 1, 0x1E));
}

// Everything a table holds, in one text, to show it untouched.
QString contentsOf(const QString& table) {
    // The name is joined into the text because SQL placeholders stand for values, not for tables.
    // Rows are separated by a line break, so n rows hold n - 1 breaks. The keymap_7 of
    // fillRestoredFile reads "1|524|9|||seven", a break, then "2|525|8|m||": NULL shows as
    // nothing, just like an empty string. A table without rows gives an empty text, a table that
    // is gone gives "<missing>".
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT * FROM ") + table)) return QStringLiteral("<missing>");
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// A restored file whose profile 3 and macro 2 store the given table names, next to profile 7
// and macro 1 with their own tables and rows.
void fillRestoredFile(const QString& profileKeymap, const QString& macroData) {
    // The file is written with plain statements and not through ConfigDatabase, because the class
    // forms table names from ids and would not store the mismatched names these cases need. Ids
    // are given explicitly so that profile 3 and macro 2 do not depend on insertion order.
    QVERIFY(raw(QStringLiteral("CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                               "exe TEXT, type INT, keymap TEXT)")));
    // Just profile 3 gets the name under test; profile 7 keeps the name that fits its id.
    QVERIFY(raw(QStringLiteral("INSERT INTO profiles VALUES(3,'three','',1,?),"
                               "(7,'seven','',0,'keymap_7')"),
                {profileKeymap}));
    QVERIFY(raw(QStringLiteral("CREATE TABLE keymap_7(id INTEGER PRIMARY KEY NOT NULL, code INT, "
                               "action INT, macro TEXT, exe TEXT, txt TEXT)")));
    // Rows 1 and 2 carry the same ids that the editing case later writes and deletes under profile
    // 3. If those statements went to this table, row 1 would be overwritten and row 2 would
    // vanish, so the comparison of contents would show it.
    QVERIFY(raw(QStringLiteral("INSERT INTO keymap_7 VALUES(1,524,9,NULL,NULL,'seven'),"
                               "(2,525,8,'m',NULL,NULL)")));
    QVERIFY(raw(QStringLiteral("CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                               "data TEXT, script TEXT)")));
    QVERIFY(raw(QStringLiteral("INSERT INTO macros VALUES(1,'m','macro_data_1',''),"
                               "(2,'s',?,'print(1)')"),
                {macroData}));
    QVERIFY(raw(QStringLiteral(
        "CREATE TABLE macro_data_1(id INTEGER PRIMARY KEY NOT NULL, type INT, code INT)")));
    // Two steps, so that a macro wrongly reading this table would show a list that is not empty,
    // and one recording into it would change the count.
    QVERIFY(raw(QStringLiteral("INSERT INTO macro_data_1 VALUES(1,1,30),(2,0,120)")));
}

// One case of a stored name that does not fit its owner's id. The test fills a database with both
// names, takes the contents of the guarded table, runs act, and requires the contents to be the
// same afterwards.
struct ForeignName {
    const char* tag;
    const char* profileKeymap; // stored for profile 3
    const char* macroData;     // stored for macro 2
    const char* guarded;       // the table the stored name points at
    std::function<void(ConfigDatabase&)> act;
};

// The list is built once and addressed by index, like failures(). The two deleting cases hand the
// stored name to the remove call as well, as a caller would that has just read it from the row;
// the table of that name must survive.
const QVector<ForeignName>& foreignNames() {
    static const QVector<ForeignName> all = {
        {"deleting a profile that names macros", "macros", "macro_data_2", "macros",
         [](ConfigDatabase& db) { db.removeProfile(3, QStringLiteral("macros")); }},
        {"deleting a macro that names profiles", "keymap_3", "profiles", "profiles",
         [](ConfigDatabase& db) { db.removeMacro(2, QStringLiteral("profiles")); }},
        {"recording into a script macro that names profiles", "keymap_3", "profiles", "profiles",
         [](ConfigDatabase& db) {
             // The results are left unchecked because the restored file has no macro_data_2 for
             // these statements to work on. What counts is that profiles, the name stored in macro
             // 2, is neither emptied nor written to.
             db.truncateSteps(2);
             db.insertStep(2, 1, 0x1E);
         }},
        {"editing profile 3 that names keymap_7", "keymap_7", "macro_data_2", "keymap_7",
         [](ConfigDatabase& db) {
             // Loading comes first because it creates keymap_3 and stores that name in the
             // profile; the writes below need the table. The rows must be empty: the two rows of
             // keymap_7 belong to profile 7.
             const KeymapLoad load = db.loadKeymap(3, QStringLiteral("keymap_7"));
             QCOMPARE(load.table, QStringLiteral("keymap_3"));
             QVERIFY(load.rows.isEmpty());
             QVERIFY(db.setKeymapRow(3, 1, 0x20C, 9, QStringLiteral("three")));
             // keymap_3 has no row 2, and deleting a row that is not there still counts as
             // success. In keymap_7 row 2 does exist, so a delete that reached the wrong table
             // would be noticed.
             QVERIFY(db.deleteKeymapRow(3, 2));
             QCOMPARE(db.selectKeymapRow(3, 1)->txt, QStringLiteral("three"));
             // Profile 3 is expected at index 1, not 0: the list puts "seven" before "three", so
             // its order does not follow the ids.
             QCOMPARE(db.selectProfiles().value(1).keymap, QStringLiteral("keymap_3"));
         }},
        {"showing and recording a macro that names another's steps", "keymap_3", "macro_data_1",
         "macro_data_1",
         [](ConfigDatabase& db) {
             // The stored name is ignored in favour of the one formed from id 2, and that table
             // starts out empty. The truncate and insert below then work on it, leaving exactly
             // the one new step instead of the steps of macro 1.
             const StepsLoad load = db.loadSteps(2, QStringLiteral("macro_data_1"));
             QCOMPARE(load.table, QStringLiteral("macro_data_2"));
             QVERIFY(load.steps.isEmpty());
             QVERIFY(db.truncateSteps(2));
             QVERIFY(db.insertStep(2, 1, 0x1E));
             QCOMPARE(db.selectSteps(2)->size(), 1);
         }},
    };
    return all;
}

// Labels the context and the source text, to show which context a text is looked up in.
class ContextTranslator : public QTranslator {
public:
    // The disambiguation and the plural number are ignored. The label makes the lookup visible in
    // the result: context Nuv with source "Paste text" becomes "[Nuv]Paste text".
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QLatin1String(source));
    }
    // QTranslator calls itself empty as long as no translation file is loaded. This one produces
    // its texts in translate(), so it has to say otherwise to count as a usable translator.
    bool isEmpty() const override { return false; }
};

} // namespace

// Each test builds its own temporary program directory and database, so no rows carry over. What
// the tests do share is Qt's default connection, which belongs to the whole process; initDatabase
// replaces it at the start of the next test. A slot ending in _data runs before its namesake and
// supplies the rows, and the namesake runs once per row.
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
    void storedNamesNeverReachOtherTables_data();
    void storedNamesNeverReachOtherTables();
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
    // The directory is declared before the database object in each test, so it is destroyed after
    // it and the folder outlives the object that works in it.
    ProgramDirFixture dir;
    LogCapture log;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    {
        // The handle is kept inside its own block because the connection is replaced further down.
        // Qt prints a warning when a connection is removed while a QSqlDatabase for it is still
        // alive, and that warning would end up in the captured log, which must stay empty.
        const QSqlDatabase def = QSqlDatabase::database();
        QCOMPARE(def.connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QCOMPARE(def.driverName(), QStringLiteral("QSQLITE"));
        QCOMPARE(def.databaseName(), dir.path() + QStringLiteral("/config/db.sqlite"));
        QVERIFY(def.isOpen());
    }
    // Opening creates the file but no tables. The selects that follow meet missing tables and must
    // answer with empty lists, without creating anything or logging a line.
    QVERIFY(tables().isEmpty());
    QVERIFY(db.selectProfiles().isEmpty());
    QVERIFY(db.selectMacros().isEmpty());
    // Opening again replaces the connection quietly.
    QCOMPARE(db.initDatabase(dir.path()), 0);
    QVERIFY(QSqlDatabase::database().isOpen());
    QVERIFY(log.lines().isEmpty());
}

void TestConfigDatabase::initDatabaseFailsWithoutConfigFolder() {
    // A bare temporary directory is used because it has no config folder. SQLite creates a missing
    // database file but not a missing folder, so opening fails.
    QTemporaryDir dir;
    LogCapture log;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), -1);
    // texts() filtered by level shows the wording and that it is an info message; the count of
    // lines() then shows that nothing else was printed at another level.
    QCOMPARE(log.texts(QtInfoMsg), QStringList{QStringLiteral("db init failed")});
    QCOMPARE(log.lines().size(), 1);
    // A failed start must leave the directory as it was, without creating the folder for a later
    // attempt.
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/config")));
}

void TestConfigDatabase::firstProfileCreatesTableAndIsActive() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    {
        // This capture ends with its block, so the one expected line of the first insert is not
        // counted by the second capture, which has to stay empty.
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
    // Type 1 marks the active profile. The first profile gets it without being asked, the second
    // is stored with 0, so adding a profile does not move the mark.
    QCOMPARE(rows[0].type, 1);
    // QString() equals any empty string in a comparison, so NULL and '' in the column would both
    // pass here.
    QCOMPARE(rows[0].exe, QString());
    QCOMPARE(rows[0].keymap, QString());
    QCOMPARE(rows[1].name, QStringLiteral("second"));
    QCOMPARE(rows[1].type, 0);
    QCOMPARE(rows[1].exe, QStringLiteral("game.exe"));
    QCOMPARE(db.profileIdByName(QStringLiteral("second")), std::optional<qint64>(2));
    // The lookup by name is case-sensitive: "second" finds id 2 while "SECOND" finds nothing.
    // Nothing found is an empty optional, not an id of 0 or -1.
    QCOMPARE(db.profileIdByName(QStringLiteral("SECOND")), std::optional<qint64>());
}

void TestConfigDatabase::firstMacroCreatesTable() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    LogCapture log;
    // Inserted as b, then A, so the ids are 1 and 2. The list below starts with id 2, which shows
    // that it is not in insertion order.
    QVERIFY(db.insertMacro(QStringLiteral("b")));
    QVERIFY(db.insertMacro(QStringLiteral("A")));
    // Here the first insert also meets no table, but in contrast to profiles this is not logged.
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(schemaOf(QStringLiteral("macros")),
             QStringLiteral("CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                            "data TEXT, script TEXT)"));
    // Creating the macros table does not bring the profiles table with it; each appears with its
    // own first insert.
    QVERIFY(!tables().contains(QStringLiteral("profiles")));
    const QVector<MacroRow> rows = db.selectMacros();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].name, QStringLiteral("A")); // by name, case-insensitively
    QCOMPARE(rows[0].id, 2);
    QCOMPARE(rows[1].name, QStringLiteral("b"));
}

// Each text holds something that would change a statement if it were pasted into it: an apostrophe
// ends a string literal, a double quote ends a quoted identifier, and the third text would drop a
// table. The last one has a character outside the 16-bit range, which a QString holds as two
// units.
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
    // The seed profile makes the table, so the line logged by that first insert falls before the
    // capture starts. It also gives the updates below a second row that they must not touch.
    QVERIFY(db.insertProfile(QStringLiteral("seed"), QString()));

    LogCapture log;
    QVERIFY(db.insertProfile(text, text));
    const auto profileId = db.profileIdByName(text);
    QVERIFY(profileId);
    // The name is doubled to differ from the inserted one; otherwise an update that did nothing
    // would pass.
    QVERIFY(db.setProfileName(*profileId, text + text));
    QVERIFY(db.setProfileExe(*profileId, text));
    const QVector<ProfileRow> profiles = db.selectProfiles();
    QCOMPARE(profiles.size(), 2);
    // Where the new profile stands in the list depends on the text under test, so it is picked by
    // its id.
    const ProfileRow& p = profiles[0].id == *profileId ? profiles[0] : profiles[1];
    QCOMPARE(p.name, text + text);
    QCOMPARE(p.exe, text);

    QVERIFY(db.insertMacro(text));
    // Both this lookup and selectEngineMacro put the text into a condition, so they cover values
    // used for searching as well as values being stored.
    const auto macroId = db.macroIdByName(text);
    QVERIFY(macroId);
    QVERIFY(db.setMacroScript(*macroId, text));
    QCOMPARE(db.selectMacros().value(0).name, text);
    QCOMPARE(db.selectMacros().value(0).script, text);
    QCOMPARE(db.selectEngineMacro(text)->script, text);

    QCOMPARE(db.createKeymapFor(*profileId), ConfigDatabase::keymapTableName(*profileId));
    // The action decides the column that takes the text: 8 writes macro, 9 writes txt and 6 writes
    // exe, so the three rows together carry the text through each of them.
    QVERIFY(db.setKeymapRow(*profileId, 3, 0x20C, 8, text));
    QCOMPARE(db.selectKeymapRow(*profileId, 3)->macro, text);
    QVERIFY(db.setKeymapRow(*profileId, 4, 0x20D, 9, text));
    QCOMPARE(db.selectKeymapRow(*profileId, 4)->txt, text);
    QVERIFY(db.setKeymapRow(*profileId, 5, 0x207, 6, text));
    QCOMPARE(db.selectKeymapRow(*profileId, 5)->exe, text);

    QVERIFY(log.lines().isEmpty());
    // The three are profiles, macros and the keymap of the new profile; the seed never got a
    // keymap. A table lost or added through one of the texts would change the count.
    QCOMPARE(tables().size(), 3);
}

void TestConfigDatabase::builtinPrefixedMacroIsStored() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    // A user may store a macro whose name starts with the prefix of the built-in ones. insertMacro
    // does not refuse it, and the name is then reported as built-in, since the check looks at the
    // text alone and not at where the macro came from.
    QVERIFY(db.insertMacro(QStringLiteral("const_macro_mine")));
    QVERIFY(db.macroIdByName(QStringLiteral("const_macro_mine")));
    QCOMPARE(db.selectMacros().size(), 1);
    QVERIFY(isBuiltinMacroName(db.selectMacros()[0].name));
    // The prefix must match in case and stand at the very beginning, so neither a capital C nor a
    // prefix later in the name counts.
    QVERIFY(!isBuiltinMacroName(QStringLiteral("Const_macro_mine")));
    QVERIFY(!isBuiltinMacroName(QStringLiteral("my const_macro_")));
}

namespace {
// What is set up under the table name formed from the id before loading: no table, an empty one,
// one with a single row, or one that takes the name but lacks the needed columns, so that neither
// selecting from it nor creating it can succeed.
enum class Existing { nothing, formed, formedWithRow, unusable };
}
// Lets QTest carry the enum in a data column and QFETCH read it back. The macro specialises a Qt
// template and must stand outside any namespace, which is why the unnamed one is closed first.
Q_DECLARE_METATYPE(Existing)

void TestConfigDatabase::keymapLazyCreation_data() {
    // The log column spells out the path taken: a select failure means the stored table was
    // treated as missing, a create failure means the formed table already existed. In each case
    // the formed name must be stored afterwards, even when loading brought no rows.
    QTest::addColumn<QString>("stored");    // the profile's keymap column
    QTest::addColumn<Existing>("existing"); // what exists under "keymap_2"
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("storedAfter");
    const QString formed = QStringLiteral("keymap_2");
    const QString selectFailed = QStringLiteral("failed to select profile data");

    // An empty name means there is nothing to select from, so the table is created straight away
    // and no failure is logged.
    QTest::newRow("never loaded") << QString() << Existing::nothing << QStringList() << 0 << formed;
    QTest::newRow("table dropped")
        << formed << Existing::nothing << QStringList{selectFailed} << 0 << formed;
    // The new table gets the name formed from id 2; keymap_77 is neither created nor kept in the
    // profile.
    QTest::newRow("stale name") << QStringLiteral("keymap_77") << Existing::nothing
                                << QStringList{selectFailed} << 0 << formed;
    // Names other than the id's own count as missing, whatever table they name.
    QTest::newRow("another profile's table") << QStringLiteral("keymap_1") << Existing::nothing
                                             << QStringList{selectFailed} << 0 << formed;
    QTest::newRow("a fixed table") << QStringLiteral("macros") << Existing::nothing
                                   << QStringList{selectFailed} << 0 << formed;
    // The foreign name counts as missing, which logs the select line. Creating keymap_2 then fails
    // because it exists, but its row is read all the same, hence two lines and one row.
    QTest::newRow("foreign name, own table present")
        << QStringLiteral("keymap_1") << Existing::formedWithRow
        << QStringList{selectFailed, QStringLiteral("failed to create keymap table")} << 1
        << formed;
    QTest::newRow("table present")
        << formed << Existing::formedWithRow << QStringList() << 1 << formed;
    // No select is tried for an empty name, so just the create fails. The existing table is then
    // taken over with its row, and its name is stored.
    QTest::newRow("empty name, table taken over")
        << QString() << Existing::formedWithRow
        << QStringList{QStringLiteral("failed to create keymap table")} << 1 << formed;
    // The full path with each step failing: select, create, select again. The result is zero rows,
    // yet the table name is still returned and stored.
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
    // Set with a plain UPDATE because the class would store the name formed from the id, while the
    // cases need stale and foreign ones.
    QVERIFY(raw(QStringLiteral("UPDATE profiles SET keymap=? WHERE id=2"), {stored}));
    // Tables that profile 2 must never read: profile 1's and a fixed one.
    QCOMPARE(db.createKeymapFor(1), QStringLiteral("keymap_1"));
    // One row in the table of profile 1. If profile 2 read this table, the row count would be 1
    // instead of 0; if it wrote there, the count at the end would change.
    QVERIFY(db.setKeymapRow(1, 7, 0x201, 9, QStringLiteral("one's")));
    QVERIFY(db.insertMacro(QStringLiteral("kept")));
    const QString formed = QStringLiteral("keymap_2");
    if (existing == Existing::formed || existing == Existing::formedWithRow) {
        QVERIFY(db.createKeymapTable(2));
        if (existing == Existing::formedWithRow)
            QVERIFY(db.setKeymapRow(2, 4, 0x20D, 8, QStringLiteral("m")));
    } else if (existing == Existing::unusable) {
        // The name is taken but the action and text columns are missing, so the select fails and
        // so does the create that follows it.
        QVERIFY(raw(QStringLiteral("CREATE TABLE keymap_2(id INTEGER PRIMARY KEY, code INT)")));
    }

    // The capture starts after the preparation, since the first insertProfile above logs a line of
    // its own.
    LogCapture log;
    const KeymapLoad load = db.loadKeymap(2, stored);
    QCOMPARE(log.texts(), logged);
    QCOMPARE(load.table, formed);
    QCOMPARE(load.rows.size(), rows);
    if (rows) {
        // These values come from the row put into keymap_2 above; the row of profile 1 has id 7
        // and action 9.
        QCOMPARE(load.rows[0].id, 4);
        QCOMPARE(load.rows[0].action, 8);
        QCOMPARE(load.rows[0].macro, QStringLiteral("m"));
    }
    // Profile "two" comes after "one" in the list, so index 1 is the one that was loaded.
    QCOMPARE(db.selectProfiles().value(1).keymap, storedAfter);
    // The unusable table is left out because loading it fails the same way each time. In the other
    // cases the returned name now fits the id and the table, so nothing is logged.
    if (existing != Existing::unusable) {
        // Once created, loading again is a plain select.
        log.clear();
        QCOMPARE(db.loadKeymap(2, load.table).rows.size(), rows);
        QVERIFY(log.lines().isEmpty());
    }
    QVERIFY(!tables().contains(QStringLiteral("keymap_77")));
    QCOMPARE(db.selectKeymapRows(1)->size(), 1);
    QCOMPARE(db.selectMacros().size(), 1);
}

void TestConfigDatabase::stepsLazyCreation_data() {
    // The same rules as for keymaps, here for macro 1 and its steps. There is no column for the
    // name stored afterwards, because it is macro_data_1 in each case.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Existing>("existing"); // what exists under "macro_data_1"
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("steps");
    const QString formed = QStringLiteral("macro_data_1");
    const QString selectFailed = QStringLiteral("failed to select macro data");

    QTest::newRow("never shown") << QString() << Existing::nothing << QStringList() << 0;
    QTest::newRow("table dropped") << formed << Existing::nothing << QStringList{selectFailed} << 0;
    QTest::newRow("table present") << formed << Existing::formedWithRow << QStringList() << 1;
    QTest::newRow("another macro's table")
        << QStringLiteral("macro_data_2") << Existing::nothing << QStringList{selectFailed} << 0;
    QTest::newRow("a fixed table")
        << QStringLiteral("profiles") << Existing::nothing << QStringList{selectFailed} << 0;
    // Select, create and the second select fail in turn, and the result is an empty list of steps
    // instead of an error.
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
    // Written past the class, so that macro 1 can hold a name that does not belong to it.
    QVERIFY(raw(QStringLiteral("UPDATE macros SET data=? WHERE id=1"), {stored}));
    // Tables that macro 1 must never read: macro 2's and a fixed one.
    QVERIFY(db.insertMacro(QStringLiteral("other")));
    QCOMPARE(db.createStepsFor(2), QStringLiteral("macro_data_2"));
    // One step for macro 2; it would show up as a wrong count if macro 1 read macro_data_2, and it
    // must still be there at the end.
    QVERIFY(db.insertStep(2, 1, 0x1E));
    QVERIFY(db.insertProfile(QStringLiteral("kept"), QString()));
    const QString formed = QStringLiteral("macro_data_1");
    if (existing == Existing::formedWithRow) {
        QVERIFY(db.createStepsTable(1));
        QVERIFY(db.insertStep(1, 0, 250));
    } else if (existing == Existing::unusable) {
        // The table lacks the type and code columns, so its name is taken while steps cannot be
        // selected from it.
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
    // "m" comes before "other" in the list, so index 0 is macro 1. Its stored name is corrected to
    // the formed one even where loading the steps failed.
    QCOMPARE(db.selectMacros().value(0).data, formed);
    QCOMPARE(db.selectSteps(2)->size(), 1);
    QCOMPARE(db.selectProfiles().size(), 1);
}

void TestConfigDatabase::storedNamesNeverReachOtherTables_data() {
    QTest::addColumn<int>("index");
    // A row carries just the index, since a struct holding a std::function is not a type QTest can
    // pass through a column. The tag names the row in the test output.
    for (int i = 0; i < foreignNames().size(); ++i) QTest::newRow(foreignNames()[i].tag) << i;
}

void TestConfigDatabase::storedNamesNeverReachOtherTables() {
    QFETCH(int, index);
    const ForeignName& f = foreignNames()[index];
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillRestoredFile(QLatin1String(f.profileKeymap), QLatin1String(f.macroData));
    // A failing QVERIFY inside the helper returns from the helper only. Without this check the
    // test would go on with a half-filled database and report misleading follow-up failures.
    if (QTest::currentTestFailed()) return;
    const QString guarded = QLatin1String(f.guarded);
    const QString before = contentsOf(guarded);
    // The guarded table must have contents to lose; two empty texts would compare equal and prove
    // nothing.
    QVERIFY(!before.isEmpty());

    LogCapture log; // the expected failures of statements on missing tables stay quiet
    f.act(db);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(contentsOf(guarded), before);
    // One line break means two rows, so whichever table a case guards, the tables of profile 7 and
    // macro 1 must still have both of theirs.
    QCOMPARE(contentsOf(QStringLiteral("keymap_7")).count(QLatin1Char('\n')), 1);
    QCOMPARE(contentsOf(QStringLiteral("macro_data_1")).count(QLatin1Char('\n')), 1);
}

void TestConfigDatabase::keyRowWritesOnlyItsKindsColumn_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("column"); // the one of macro, exe, txt that holds the value
    // An empty column name means that the value is dropped: these actions take no text, although
    // the test passes one to each kind.
    QTest::newRow("left button") << int(ActionKind::LeftButton) << QString();
    QTest::newRow("back") << int(ActionKind::Back) << QString();
    QTest::newRow("run application") << int(ActionKind::RunApplication) << QStringLiteral("exe");
    QTest::newRow("open folder") << int(ActionKind::OpenFolder) << QStringLiteral("exe");
    QTest::newRow("macro") << int(ActionKind::Macro) << QStringLiteral("macro");
    QTest::newRow("paste text") << int(ActionKind::PasteText) << QStringLiteral("txt");
}

void TestConfigDatabase::keyRowWritesOnlyItsKindsColumn() {
    QFETCH(int, kind);
    QFETCH(QString, column);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    const QString table = ConfigDatabase::keymapTableName(1);
    QVERIFY(db.createKeymapTable(1));
    // Every column filled first: replacing the row must leave only the kind's own column.
    QVERIFY(raw(QStringLiteral("INSERT INTO keymap_1 VALUES(2, 1, 8, 'old', 'old', 'old')")));

    QVERIFY(db.setKeymapRow(1, 2, release(codes::kXButton2), kind, QStringLiteral("value")));
    // Read with a plain query because isNull tells NULL from an empty string, which a comparison
    // of QStrings would not.
    QSqlQuery q(QSqlDatabase::database());
    QVERIFY(q.exec(QStringLiteral("SELECT id,code,action,macro,exe,txt FROM keymap_1")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    // Codes are unsigned, so they are compared as 64-bit numbers, where the upper half of the
    // 32-bit range stays positive.
    QCOMPARE(q.value(1).toLongLong(), qlonglong(release(codes::kXButton2)));
    QCOMPARE(q.value(2).toInt(), kind);
    // Columns 3 to 5 are macro, exe and txt, in the order of the SELECT. For paste text the
    // expected column is txt: index 5 must hold "value" while 3 and 4 are NULL.
    for (int i = 3; i < 6; ++i) {
        const QString name = q.record().fieldName(i);
        if (name == column)
            QCOMPARE(q.value(i).toString(), QStringLiteral("value"));
        else
            QVERIFY2(q.value(i).isNull(), qPrintable(name));
    }
    // A second row would mean that the write added instead of replaced. Stepping past the last row
    // also finishes the SELECT, which matters below: SQLite refuses to drop a table while a
    // statement on the same connection is still reading it.
    QVERIFY(!q.next());

    QVERIFY(db.deleteKeymapRow(1, 2));
    QCOMPARE(db.selectKeymapRows(1)->size(), 0);
    QVERIFY(db.dropKeymapTable(1));
    QVERIFY(!tables().contains(table));
}

void TestConfigDatabase::stepsKeepOrderAndUnsignedCodes() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    // Macro 7 does not exist, nor does a macros table. The step functions used here need just the
    // id to find their table.
    const QString table = ConfigDatabase::stepsTableName(7);
    QVERIFY(db.createStepsTable(7));
    QCOMPARE(schemaOf(table), QStringLiteral("CREATE TABLE \"macro_data_7\"(id INTEGER PRIMARY "
                                             "KEY NOT NULL, type INT, code INT)"));
    // The last code is the largest an unsigned column must keep.
    const QVector<StepRow> written = {
        {1, code("A")}, {0, 120}, {1, release("A")}, {1, 0xFFFFFFFFu}};
    // The steps get the ids 1 to 4 in the order written, and that order has to come back when they
    // are read.
    for (const StepRow& s : written) QVERIFY(db.insertStep(7, s.type, s.code));
    // The stored number is read directly because the round trip alone could hide a sign error:
    // bound as a signed 32-bit value the code would be stored as -1 and could still turn into
    // 0xFFFFFFFF when read into an unsigned variable.
    QCOMPARE(rawValue(QStringLiteral("SELECT code FROM macro_data_7 WHERE id=4")).toLongLong(),
             4294967295LL);
    const auto read = db.selectSteps(7);
    QVERIFY(read);
    QCOMPARE(read->size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
        QCOMPARE(read->at(i).type, written[i].type);
        QCOMPARE(read->at(i).code, written[i].code);
    }
    // Truncating leaves an empty table, so selecting gives a list of size 0. After the drop there
    // is no table and selecting gives no list at all; loadSteps can only tell the two situations
    // apart through this difference.
    QVERIFY(db.truncateSteps(7));
    QCOMPARE(db.selectSteps(7)->size(), 0);
    QVERIFY(db.dropStepsTable(7));
    QVERIFY(!db.selectSteps(7));
    QVERIFY(!tables().contains(table));
}

void TestConfigDatabase::activeProfileMarkIsTwoStatements() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    for (const char* name : {"a", "b", "c"}) QVERIFY(db.insertProfile(QLatin1String(name), {}));
    // Reads the marks from the database at each call. The names a, b and c list in the same order
    // as the ids 1 to 3, so position and id agree.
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
    // The index leads back to the entry in failures(), as with the foreign names above.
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
    // Comparing the whole list checks wording, number and order. For the active profile case it
    // also shows that the second statement runs although the first one failed.
    QCOMPARE(log.texts(), f.logged);
    QCOMPARE(log.lines().size(), f.logged.size()); // no other level, no driver text
}

void TestConfigDatabase::silentStatementsLogNothing() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    // The database has no tables, so each read below fails inside SQLite and must look like an
    // ordinary empty answer. selectKeymapRow for a single row is among these silent ones, whereas
    // selectKeymapRows and selectSteps log their failure.
    LogCapture log;
    QVERIFY(db.selectProfiles().isEmpty());
    QVERIFY(!db.profileIdByName(QStringLiteral("p")));
    QVERIFY(db.selectMacros().isEmpty());
    QVERIFY(!db.macroIdByName(QStringLiteral("m")));
    QVERIFY(!db.selectKeymapRow(1, 1));
    QVERIFY(db.selectEngineProfiles().isEmpty());
    QVERIFY(db.selectEngineBindings(1).isEmpty());
    QVERIFY(!db.selectEngineMacro(QStringLiteral("m")));
    QVERIFY(db.selectEngineSteps(1).isEmpty());
    QVERIFY(log.lines().isEmpty());
}

void TestConfigDatabase::closedConnectionFailsQuietlyForReads() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillOneOfEach(db);
    db.closeDatabase();
    // Closing removes the connection from Qt's list instead of just closing it, so the calls below
    // find no default connection at all.
    QVERIFY(!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)));

    LogCapture log;
    QVERIFY(db.selectProfiles().isEmpty());
    // Without a connection a write logs the same line as a write refused by the database, while
    // the read before it stays silent and returns an empty list.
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
    // Without a translator installed the source text comes back unchanged, so the English labels
    // can be compared directly. Numbers outside 0 to 9, negative ones included, give an empty
    // label instead of a fallback text.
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
    // Both labels are fetched first and the translator is taken out before the comparisons: a
    // failing QCOMPARE returns at once and would skip a removal placed after it.
    QCoreApplication::installTranslator(&translator);
    const QString label = actionLabel(ActionKind::PasteText);
    const QString outside = actionLabel(12);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(label, QStringLiteral("[Nuv]Paste text"));
    // For an unknown action no lookup may happen at all; looking up an empty text would give
    // "[Nuv]" here.
    QCOMPARE(outside, QString());
}

// Just the actions 1 to 5 have a built-in macro. For 0, the default behavior, and 8, which stands
// for a macro of the user's own, the name is empty.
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
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("dir");
    // The style travels as an int, so no metatype has to be declared for the enum; the test casts
    // it back.
    const int win = int(PathStyle::Windows), native = int(PathStyle::Native);
    // In the Windows style both kinds of slash separate folders, the part after the last one is
    // cut off, and the result is written with forward slashes throughout.
    QTest::newRow("windows") << QStringLiteral("C:\\Program Files\\vornik\\vornik.exe") << win
                             << QStringLiteral("C:/Program Files/vornik");
    QTest::newRow("mixed") << QStringLiteral("C:/a\\b/vornik.exe") << win
                           << QStringLiteral("C:/a/b");
    QTest::newRow("unix") << QStringLiteral("/opt/vornik/vornik") << native
                          << QStringLiteral("/opt/vornik");
    // In the native style a backslash is an ordinary character of a name. The cut is made at the
    // last forward slash, so the folder a\b stays whole and its backslash is not turned around.
    QTest::newRow("linux folder with a backslash")
        << QStringLiteral("/home/u/a\\b/vornik") << native << QStringLiteral("/home/u/a\\b");
    QTest::newRow("linux name ending in a backslash")
        << QStringLiteral("/home/u/a\\/vornik") << native << QStringLiteral("/home/u/a\\");
    // With nothing to cut at, the input comes back unchanged instead of an empty text. The last
    // case shows the same for a backslash that does not count as a separator in the native style.
    QTest::newRow("no separator") << QStringLiteral("vornik.exe") << win
                                  << QStringLiteral("vornik.exe");
    QTest::newRow("only a backslash on linux")
        << QStringLiteral("a\\vornik") << native << QStringLiteral("a\\vornik");
}

void TestConfigDatabase::programDirectory() {
    QFETCH(QString, executable);
    QFETCH(int, style);
    QFETCH(QString, dir);
    QCOMPARE(programDirectoryOf(executable, PathStyle(style)), dir);
}

// A QCoreApplication without a graphical part is enough: the SQL driver plugin and the installed
// translator need an application object, but nothing here opens a window.
QTEST_GUILESS_MAIN(TestConfigDatabase)
#include "tst_config_database.moc"
