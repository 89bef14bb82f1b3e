// Compiling hand-filled databases into engine tables.

#include "action_kind.h"
#include "config_database.h"
#include "engine_host.h"
#include "event_names.h"
#include "hand_db.h"
#include "log_capture.h"
#include "program_dir_fixture.h"

#include <QtTest>

#include <memory>

using hand::units;
using testing_support::code;
using testing_support::release;

namespace {

// Lets a unique_ptr give the whole list back through EngineHost. The deleter is not called for a
// null head, so an empty result needs no special case.
struct Freer {
    void operator()(engine_profile* head) const { EngineHost::freeEngineTables(head); }
};
using Compiled = std::unique_ptr<engine_profile, Freer>;

// One open database in a fresh program directory per test.
struct Db {
    // Declared before db and so destroyed after it: the database object goes first, then its
    // directory is removed.
    ProgramDirFixture dir;
    ConfigDatabase db;
    Db(bool installed = false) {
        // The copy must be in place before initDatabase runs on the directory.
        if (installed) QVERIFY(dir.copyInstalledDb());
        QCOMPARE(db.initDatabase(dir.path()), 0);
    }
    Compiled compile() const { return Compiled(EngineHost::compileEngineTables(db)); }
};

// One profile with one key map row, compiled; returns the profile.
Compiled compileOneKey(const Db& d, const QVariant& action, const QVariant& macro = {},
                       const QVariant& exe = {}, const QVariant& txt = {}) {
    // In a new profiles table this row gets id 1, and keymap_1 is the name that belongs to that
    // id. The Db parameter also makes sure that a database is open before these statements run.
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    hand::key(QStringLiteral("keymap_1"), codes::kXButton1, action, macro, exe, txt);
    return d.compile();
}

// Flattens the step list into (code, delay) pairs: an event is (code, 0) and a pause is (0,
// delay). A null binding gives an empty list.
QList<QPair<uint32_t, uint32_t>> stepsOf(const engine_binding* b) {
    QList<QPair<uint32_t, uint32_t>> out;
    for (const macro_step* s = b ? b->steps : nullptr; s; s = s->next)
        out << qMakePair(s->code, s->delay);
    return out;
}

using Steps = QList<QPair<uint32_t, uint32_t>>;

} // namespace

// The test slots follow one path: fill a new Db by hand, compile it, then walk the profile,
// binding and step lists. Because a Db is made per run, rows and tables from one data row do not
// reach the next.
class TestCompileTables : public QObject {
    Q_OBJECT

private slots:
    void noProfilesGivesNullHead_data();
    void noProfilesGivesNullHead();
    void profilesInRowOrderWithFallback();
    void profileWithoutKeymapTableHasNoBindings();
    void bindingsInTableOrder();
    void actionKinds_data();
    void actionKinds();
    void builtinMacrosOfTheInstalledDatabase_data();
    void builtinMacrosOfTheInstalledDatabase();
    void macroNameWithQuotesIsFound_data();
    void macroNameWithQuotesIsFound();
    void scriptWinsOverSteps();
    void eventsAndDelaysKeepTheirOrder();
    void missingMacroLeavesBindingWithoutSteps_data();
    void missingMacroLeavesBindingWithoutSteps();
    void pasteTextIsCut_data();
    void pasteTextIsCut();
    void exeIsCut_data();
    void exeIsCut();
    void fileIsCut_data();
    void fileIsCut();
    void scriptIsCutInBytes_data();
    void scriptIsCutInBytes();
    void cutNamesAreTheOnesLookedUp();
    void codesReadAsUnsigned();
    void storedNamesOtherThanTheIdsOwnAreMissing_data();
    void storedNamesOtherThanTheIdsOwnAreMissing();
    void valuesThatDoNotFitAreSkipped_data();
    void valuesThatDoNotFitAreSkipped();
    void compilingLogsNothing();
};

void TestCompileTables::noProfilesGivesNullHead_data() {
    QTest::addColumn<bool>("withTable");
    QTest::newRow("no profiles table") << false;
    QTest::newRow("empty profiles table") << true;
}

void TestCompileTables::noProfilesGivesNullHead() {
    QFETCH(bool, withTable);
    Db d;
    if (withTable) hand::profilesTable();
    // The database has content, but no profile, so the head must still be null.
    hand::macro(QStringLiteral("m"), QString());
    QVERIFY(!d.compile());
}

void TestCompileTables::profilesInRowOrderWithFallback() {
    Db d;
    hand::profile(0, QStringLiteral("first.exe"), QString());
    hand::profile(1, QString(), QStringLiteral("keymap_2"));
    hand::profile(2, QStringLiteral("Ц.exe"), QString());
    // The fallback flag is 1 when the type is above 0. The types 0, 1, 2, -1, NULL and 2^32
    // therefore give 0, 1, 1, 0, 0, 1. The last one shows that the test is made on 64 bits: cut to
    // 32 bits first, the value would be 0.
    hand::profile(-1, QString(), QString());
    hand::profile(QVariant(), QString(), QString());
    hand::profile(Q_INT64_C(4294967296), QString(), QString()); // 0 in 32 bits, still above 0
    const Compiled head = d.compile();
    QCOMPARE(hand::countProfiles(head.get()), 6);
    const engine_profile* p = head.get();
    const QList<int> fallbacks = {0, 1, 1, 0, 0, 1};
    const QStringList exes = {QStringLiteral("first.exe"),
                              QString(),
                              QStringLiteral("Ц.exe"),
                              QString(),
                              QString(),
                              QString()};
    // None of the profiles has a key map table, so none has bindings.
    for (int i = 0; i < 6; ++i, p = p->next) {
        QCOMPARE(p->fallback, fallbacks[i]);
        QCOMPARE(units(p->exe), exes[i]);
        QVERIFY(!p->bindings);
    }
    // The stored name is copied even though no such table exists.
    QCOMPARE(units(head->next->keymap), QStringLiteral("keymap_2"));
}

void TestCompileTables::profileWithoutKeymapTableHasNoBindings() {
    Db d;
    hand::profile(1, QString(), QStringLiteral("keymap_1")); // table never created
    hand::profile(0, QStringLiteral("a.exe"), QString());    // never loaded
    // The third profile gets id 3, so its table must be keymap_3. It comes last to show that the
    // two profiles without a table do not stop the compiling.
    hand::profile(0, QStringLiteral("b.exe"), QStringLiteral("keymap_3"));
    hand::keymapTable(QStringLiteral("keymap_3"));
    hand::key(QStringLiteral("keymap_3"), codes::kXButton1, int(ActionKind::RunApplication),
              QVariant(), QStringLiteral("C:/x.exe"));
    const Compiled head = d.compile();
    QCOMPARE(hand::countProfiles(head.get()), 3);
    QVERIFY(!head->bindings);
    QVERIFY(!head->next->bindings);
    const engine_profile* third = head->next->next;
    QCOMPARE(hand::countBindings(third), 1);
    QCOMPARE(third->bindings->action, ENGINE_ACTION_RUN);
    QCOMPARE(units(third->bindings->file), QStringLiteral("C:/x.exe"));
}

void TestCompileTables::bindingsInTableOrder() {
    Db d;
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    // Written straight into the table because hand::key takes no id. By id the order is two, five,
    // nine; by order of writing it would start with nine, and by code with five (519), so just one
    // sort gives the expected list.
    hand::exec(QStringLiteral("INSERT INTO keymap_1(id,code,action,exe) VALUES(9,525,6,'nine')"));
    hand::exec(QStringLiteral("INSERT INTO keymap_1(id,code,action,exe) VALUES(2,524,7,'two')"));
    hand::exec(QStringLiteral("INSERT INTO keymap_1(id,code,action,exe) VALUES(5,519,6,'five')"));
    const Compiled head = d.compile();
    QStringList files;
    for (const engine_binding* b = head->bindings; b; b = b->next) files << units(b->file);
    QCOMPARE(files,
             (QStringList{QStringLiteral("two"), QStringLiteral("five"), QStringLiteral("nine")}));
}

// Kinds 1-5 turn into macro bindings (2) with a built-in macro name in place of the row's own.
// Kinds 6 and 7 take the exe column, 8 the macro column and 9 the txt column.
void TestCompileTables::actionKinds_data() {
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("macro");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("paste");
    // Every row carries all three columns, so each kind shows which one it takes.
    QTest::newRow("1 left button") << QVariant(1) << 2 << "const_macro_mlb"
                                   << ""
                                   << "";
    QTest::newRow("2 right button") << QVariant(2) << 2 << "const_macro_mrb"
                                    << ""
                                    << "";
    QTest::newRow("3 middle button") << QVariant(3) << 2 << "const_macro_mmb"
                                     << ""
                                     << "";
    QTest::newRow("4 forward") << QVariant(4) << 2 << "const_macro_mfb"
                               << ""
                               << "";
    QTest::newRow("5 back") << QVariant(5) << 2 << "const_macro_mbb"
                            << ""
                            << "";
    // Run and open folder fill the same file field and differ in the action alone, 1 against 3.
    QTest::newRow("6 run application") << QVariant(6) << 1 << ""
                                       << "the exe"
                                       << "";
    QTest::newRow("7 open folder") << QVariant(7) << 3 << ""
                                   << "the exe"
                                   << "";
    QTest::newRow("8 macro") << QVariant(8) << 2 << "the macro"
                             << ""
                             << "";
    QTest::newRow("9 paste text") << QVariant(9) << 4 << ""
                                  << ""
                                  << "the txt";
    // Kinds without a meaning of their own, here 0, 10 and 12, still give a binding. It has the
    // macro action but no name, so there is nothing to play.
    QTest::newRow("0 default") << QVariant(0) << 2 << ""
                               << ""
                               << "";
    QTest::newRow("10") << QVariant(10) << 2 << ""
                        << ""
                        << "";
    QTest::newRow("12") << QVariant(12) << 2 << ""
                        << ""
                        << "";
}

void TestCompileTables::actionKinds() {
    QFETCH(QVariant, kind);
    QFETCH(int, action);
    QFETCH(QString, macro);
    QFETCH(QString, file);
    QFETCH(QString, paste);
    Db d;
    const Compiled head = compileOneKey(d, kind, QStringLiteral("the macro"),
                                        QStringLiteral("the exe"), QStringLiteral("the txt"));
    QCOMPARE(hand::countBindings(head.get()), 1);
    const engine_binding& b = *head->bindings;
    QCOMPARE(b.code, codes::kXButton1);
    QCOMPARE(b.action, action);
    QCOMPARE(units(b.macro), macro);
    QCOMPARE(units(b.file), file);
    QCOMPARE(hand::pasteText(b), paste);
    // No macros were stored, so even the rows with a macro name end up without steps.
    QVERIFY(!b.steps);
}

// The left column is the kind stored in the key map, the right one the button code that its macro
// should press.
void TestCompileTables::builtinMacrosOfTheInstalledDatabase_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("press");
    QTest::newRow("left button") << int(ActionKind::LeftButton) << codes::kLeftButton;
    QTest::newRow("right button") << int(ActionKind::RightButton) << codes::kRightButton;
    QTest::newRow("middle button") << int(ActionKind::MiddleButton) << codes::kMiddleButton;
    QTest::newRow("forward") << int(ActionKind::Forward) << codes::kXButton2;
    QTest::newRow("back") << int(ActionKind::Back) << codes::kXButton1;
}

void TestCompileTables::builtinMacrosOfTheInstalledDatabase() {
    QFETCH(int, kind);
    QFETCH(uint, press);
    // The built-in macros come from the installed database, so this test works on a copy of it and
    // not on an empty one.
    Db d(true);
    QVERIFY(d.db.insertProfile(QStringLiteral("Standard"), QString()));
    // The profile, its key map and the row are made in this order through ConfigDatabase itself.
    // Profile 1 must get the table name keymap_1.
    QCOMPARE(d.db.loadKeymap(1, QString()).table, QStringLiteral("keymap_1"));
    QVERIFY(d.db.setKeymapRow(1, 4, codes::kXButton1, kind));
    const Compiled head = d.compile();
    QCOMPARE(head->fallback, 1);
    QCOMPARE(hand::countBindings(head.get()), 1);
    QCOMPARE(head->bindings->action, ENGINE_ACTION_MACRO);
    // A click is a press and a release without a pause; the release is the press with bit 24 set.
    // For "forward" that is 0x20D, then 0x100020D.
    QCOMPARE(stepsOf(head->bindings), (Steps{{press, 0}, {press | 0x1000000u, 0}}));
}

void TestCompileTables::macroNameWithQuotesIsFound_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("apostrophe") << QStringLiteral("Bob's combo");
    QTest::newRow("double quote") << QStringLiteral("the \"fast\" one");
    // Pasted between single quotes, this name would become a condition that also matches the macro
    // called x.
    QTest::newRow("statement") << QStringLiteral("x' OR name='y");
}

void TestCompileTables::macroNameWithQuotesIsFound() {
    QFETCH(QString, name);
    Db d;
    // A decoy for the "statement" row: if x were found instead, its macro_data_9 has no table and
    // the steps would be missing. It also takes id 1, so the macro under test gets id 2 and owns
    // macro_data_2.
    hand::macro(QStringLiteral("x"), QStringLiteral("macro_data_9"));
    hand::macro(name, QStringLiteral("macro_data_2"));
    hand::stepsTable(QStringLiteral("macro_data_2"));
    hand::step(QStringLiteral("macro_data_2"), 1, 1, 0x1E);
    const Compiled head = compileOneKey(d, 8, name);
    QCOMPARE(units(head->bindings->macro), name);
    QCOMPARE(stepsOf(head->bindings), (Steps{{code("A"), 0}}));
}

void TestCompileTables::scriptWinsOverSteps() {
    Db d;
    // The Cyrillic letter takes two bytes in UTF-8, so the comparison below also shows that
    // scripts are stored as UTF-8 and not as 16-bit units.
    const QString script = QStringLiteral("print('ж')\n");
    hand::macro(QStringLiteral("both"), QStringLiteral("macro_data_1"), script);
    hand::stepsTable(QStringLiteral("macro_data_1"));
    hand::step(QStringLiteral("macro_data_1"), 1, 1, 0x1E);
    const Compiled head = compileOneKey(d, 8, QStringLiteral("both"));
    const engine_binding& b = *head->bindings;
    QCOMPARE(b.action, ENGINE_ACTION_SCRIPT);
    QCOMPARE(hand::scriptText(b), script.toUtf8());
    // The stored steps are left out altogether once a script is present, while the macro's name is
    // still filled in.
    QVERIFY(!b.steps);
    QCOMPARE(units(b.macro), QStringLiteral("both"));
}

void TestCompileTables::eventsAndDelaysKeepTheirOrder() {
    Db d;
    hand::macro(QStringLiteral("m"), QStringLiteral("macro_data_1"));
    const QString t = QStringLiteral("macro_data_1");
    hand::stepsTable(t);
    // Written out of order: the id alone decides.
    hand::step(t, 30, 1, release("A"));
    hand::step(t, 10, 1, 0x1E);
    // Type 0 is a pause; types 1 and 2 both come out as plain events. Sorted by id the rows read:
    // press A, pause 40, release A, pause 0, pause 65535, press B.
    hand::step(t, 50, 2, 0x30);
    hand::step(t, 20, 0, 40);
    // A pause of 0 is kept as a step of its own, (0, 0), and is not dropped as empty.
    hand::step(t, 40, 0, 0);
    hand::step(t, 45, 0, 65535);
    const Compiled head = compileOneKey(d, 8, QStringLiteral("m"));
    QCOMPARE(
        stepsOf(head->bindings),
        (Steps{{code("A"), 0}, {0, 40}, {release("A"), 0}, {0, 0}, {0, 65535}, {code("B"), 0}}));
}

// Three ways for a macro to have nothing to play: no row with that name, a row that names no steps
// table, and a row whose steps table does not exist.
void TestCompileTables::missingMacroLeavesBindingWithoutSteps_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("macroRow");
    QTest::newRow("deleted macro") << QString() << false;
    QTest::newRow("never shown") << QString() << true;
    QTest::newRow("steps table dropped") << QStringLiteral("macro_data_1") << true;
}

void TestCompileTables::missingMacroLeavesBindingWithoutSteps() {
    QFETCH(QString, data);
    QFETCH(bool, macroRow);
    Db d;
    // In the "deleted macro" row another macro is stored, so the macros table exists and just the
    // name is not found.
    if (macroRow)
        hand::macro(QStringLiteral("gone"), data);
    else
        hand::macro(QStringLiteral("other"), QString());
    const Compiled head = compileOneKey(d, 8, QStringLiteral("gone"));
    // The binding itself must stay, with its code and action; losing it would change what the key
    // does.
    QCOMPARE(hand::countBindings(head.get()), 1);
    QCOMPARE(head->bindings->action, ENGINE_ACTION_MACRO);
    QCOMPARE(head->bindings->code, codes::kXButton1);
    QVERIFY(!head->bindings->steps);
}

// The text array holds 8192 units, and the last is kept for the closing NUL, so 8191 can be used.
// The rows sit just below, at and above that limit.
void TestCompileTables::pasteTextIsCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept");
    QTest::newRow("8190") << QString(8190, QLatin1Char('a')) << 8190;
    QTest::newRow("8191") << QString(8191, QLatin1Char('b')) << 8191;
    QTest::newRow("8192") << QString(8192, QLatin1Char('c')) << 8191;
    QTest::newRow("10000") << QString(10000, QChar(u'й')) << 8191;
    // 5000 signs of two units each make 10000 units. 8191 is odd, so the cut falls inside the pair
    // that starts at unit 8190.
    QString pairs;
    for (int i = 0; i < 5000; ++i) pairs += QStringLiteral("\U0001F600");
    QTest::newRow("pair cut in two") << pairs << 8191;
}

void TestCompileTables::pasteTextIsCut() {
    QFETCH(QString, text);
    QFETCH(int, kept);
    Db d;
    const Compiled head = compileOneKey(d, 9, {}, {}, text);
    const engine_binding& b = *head->bindings;
    QCOMPARE(b.action, ENGINE_ACTION_PASTE);
    const QString got = hand::pasteText(b);
    QCOMPARE(got.size(), kept);
    QVERIFY(got == text.left(kept)); // unit for unit, a pair may be cut in two
    // Each unit takes two bytes, so the rest starts at byte 2 * kept. For 8191 units these are the
    // last two bytes; for 8190 they are the last four. All must be zero, with nothing left over
    // behind the text.
    for (size_t i = 2 * static_cast<size_t>(kept); i < ENGINE_TEXT_BYTES; ++i)
        QCOMPARE(b.text[i], static_cast<unsigned char>(0));
}

// The exe array has room for 1024 units including the NUL, so a path of 1024 already loses its
// last one.
void TestCompileTables::exeIsCut_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::newRow("1023") << 1023 << 1023;
    QTest::newRow("1024") << 1024 << 1023;
    QTest::newRow("5000") << 5000 << 1023;
}

void TestCompileTables::exeIsCut() {
    QFETCH(int, length);
    QFETCH(int, kept);
    Db d;
    QString exe;
    // The letters run through the alphabet, so text copied from a wrong position would not compare
    // equal, as it would with a single repeated letter.
    for (int i = 0; i < length; ++i) exe += QChar(u'a' + i % 26);
    hand::profile(1, exe, QString());
    const Compiled head = d.compile();
    QCOMPARE(units(head->exe), exe.left(kept));
    QCOMPARE(head->exe[ENGINE_EXE_LEN - 1], engine_char(0));
}

// 4096 units including the NUL. Both kinds are tried because both write to the file field.
void TestCompileTables::fileIsCut_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::newRow("run 4095") << int(ActionKind::RunApplication) << 4095 << 4095;
    QTest::newRow("run 4096") << int(ActionKind::RunApplication) << 4096 << 4095;
    QTest::newRow("explore 9000") << int(ActionKind::OpenFolder) << 9000 << 4095;
}

void TestCompileTables::fileIsCut() {
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(int, kept);
    Db d;
    // The prefix takes three of the units, so the path is exactly the wanted length.
    const QString path = QStringLiteral("C:/") + QString(length - 3, QChar(u'ф'));
    const Compiled head = compileOneKey(d, kind, {}, path);
    QCOMPARE(units(head->bindings->file), path.left(kept));
}

// Scripts are cut by UTF-8 bytes, not by characters. The limit is 16382, which leaves the last two
// bytes of the array for zeros.
void TestCompileTables::scriptIsCutInBytes_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("kept");
    const QString ascii16382 = QString(16382, QLatin1Char('#'));
    QTest::newRow("16382 bytes") << ascii16382 << ascii16382.toUtf8();
    QTest::newRow("16383 bytes") << ascii16382 + QLatin1Char('x') << ascii16382.toUtf8();
    // 8191 two-byte letters end exactly at byte 16382; one more three-byte sign is cut whole.
    const QString cyr = QString(8191, QChar(u'д'));
    QTest::newRow("two-byte letters") << cyr + QChar(u'€') << cyr.toUtf8();
    // 5461 three-byte signs fill 16383 bytes: the last sign is cut in two.
    const QString euro = QString(5461, QChar(u'€'));
    // 5461 * 3 = 16383, one byte too many, so the expected text ends with two of the last sign's
    // three bytes.
    QTest::newRow("three-byte cut") << euro << euro.toUtf8().left(16382);
}

void TestCompileTables::scriptIsCutInBytes() {
    QFETCH(QString, script);
    QFETCH(QByteArray, kept);
    Db d;
    hand::macro(QStringLiteral("s"), QString(), script);
    const Compiled head = compileOneKey(d, 8, QStringLiteral("s"));
    const engine_binding& b = *head->bindings;
    QCOMPARE(b.action, ENGINE_ACTION_SCRIPT);
    QCOMPARE(hand::scriptText(b), kept);
    // With two zero bytes at an even offset, the text has an end whether it is read as bytes or as
    // 16-bit units.
    QCOMPARE(b.text[ENGINE_TEXT_BYTES - 2], static_cast<unsigned char>(0));
    QCOMPARE(b.text[ENGINE_TEXT_BYTES - 1], static_cast<unsigned char>(0));
}

void TestCompileTables::cutNamesAreTheOnesLookedUp() {
    Db d;
    // 137 units for the key map name and 140 for the macro name, both more than the 127 that are
    // kept.
    const QString longKeymap = QStringLiteral("keymap_") + QString(130, QLatin1Char('k'));
    const QString longMacro = QString(140, QLatin1Char('m'));
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    hand::key(QStringLiteral("keymap_1"), codes::kXButton2, int(ActionKind::Macro), longMacro);
    // The macro is stored under the cut name alone. The binding therefore gets its steps just when
    // the lookup uses the name after the cut, not the full one from the key map row.
    hand::macro(longMacro.left(127), QStringLiteral("macro_data_1"));
    hand::stepsTable(QStringLiteral("macro_data_1"));
    hand::step(QStringLiteral("macro_data_1"), 1, 1, 0x30);
    // A long stored key map name is kept cut, and names no table of this profile.
    hand::profile(0, QString(), longKeymap);
    // This table exists and holds a row, so the count of 0 below comes from the name not being the
    // one for profile 2, not from a missing table.
    hand::keymapTable(longKeymap.left(127));
    hand::key(longKeymap.left(127), codes::kXButton1, int(ActionKind::PasteText), {}, {},
              QStringLiteral("t"));
    const Compiled head = d.compile();
    QCOMPARE(hand::countBindings(head.get()), 1);
    QCOMPARE(units(head->bindings->macro), longMacro.left(127));
    QCOMPARE(stepsOf(head->bindings), (Steps{{code("B"), 0}}));
    QCOMPARE(units(head->next->keymap), longKeymap.left(127));
    QCOMPARE(hand::countBindings(head->next), 0);
}

void TestCompileTables::codesReadAsUnsigned() {
    Db d;
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    // Read as a signed 32-bit number this would be -1; it must arrive as 0xFFFFFFFF.
    hand::key(QStringLiteral("keymap_1"), 4294967295LL, int(ActionKind::PasteText), {}, {},
              QStringLiteral("a"));
    hand::key(QStringLiteral("keymap_1"), release(codes::kXButton2), 9, {}, {},
              QStringLiteral("b"));
    hand::macro(QStringLiteral("m"), QStringLiteral("macro_data_1"));
    hand::stepsTable(QStringLiteral("macro_data_1"));
    // Bit 31 is set here, so a step's code must pass through unsigned too, with all its bits kept.
    hand::step(QStringLiteral("macro_data_1"), 1, 1, 0x8400001CLL);
    hand::key(QStringLiteral("keymap_1"), 0x1E, int(ActionKind::Macro), QStringLiteral("m"));
    const Compiled head = d.compile();
    QList<uint32_t> codes;
    for (const engine_binding* b = head->bindings; b; b = b->next) codes << b->code;
    QCOMPARE(codes, (QList<uint32_t>{0xFFFFFFFFu, 0x100020Du, 0x1Eu}));
    // The macro row was added last, so it is the third binding.
    QCOMPARE(stepsOf(head->bindings->next->next), (Steps{{0x8400001Cu, 0}}));
}

// Profile 3 may read keymap_3 alone, and macro 2 macro_data_2 alone. Any other stored name counts
// as missing: a wrong key map name leaves the profile without bindings, and a wrong steps name
// leaves the binding without steps.
void TestCompileTables::storedNamesOtherThanTheIdsOwnAreMissing_data() {
    QTest::addColumn<QString>("keymap"); // stored for profile 3
    QTest::addColumn<QString>("data");   // stored for macro 2, the one profile 3 plays
    QTest::addColumn<bool>("bound");     // profile 3 reads keymap_3
    QTest::addColumn<Steps>("steps");    // what its binding plays
    const QString own = QStringLiteral("keymap_3");
    const QString ownData = QStringLiteral("macro_data_2");
    QTest::newRow("own names") << own << ownData << true << Steps{{code("A"), 0}};
    QTest::newRow("another profile's key map")
        << QStringLiteral("keymap_7") << ownData << false << Steps{};
    // SQLite would find keymap_3 under this name: only the exact name counts.
    QTest::newRow("own name in capitals")
        << QStringLiteral("KEYMAP_3") << ownData << false << Steps{};
    // Pasted into a quoted identifier, this text would close the quotes and add a row of its own.
    // Compared as a whole it is simply not keymap_3.
    QTest::newRow("name ending the identifier early")
        << QStringLiteral("keymap_3\" UNION SELECT 513,9,NULL,NULL,'injected' FROM profiles --")
        << ownData << false << Steps{};
    // That table exists and holds a press of B, so an empty list shows that it was passed over and
    // not that it was absent.
    QTest::newRow("another macro's steps")
        << own << QStringLiteral("macro_data_1") << true << Steps{};
    QTest::newRow("steps name ending the identifier early")
        << own << QStringLiteral("macro_data_2\" UNION SELECT 1,513 --") << true << Steps{};
}

void TestCompileTables::storedNamesOtherThanTheIdsOwnAreMissing() {
    QFETCH(QString, keymap);
    QFETCH(QString, data);
    QFETCH(bool, bound);
    QFETCH(Steps, steps);
    Db d;
    hand::profilesTable();
    // The ids are given by hand, so that the names can be checked against ids other than 1.
    // Profile 3 comes before 7 in the compiled list, which makes it the head.
    hand::exec(QStringLiteral("INSERT INTO profiles(id,name,exe,type,keymap) VALUES(3,'three','',"
                              "1,?),(7,'seven','',0,'keymap_7')"),
               {keymap});
    hand::keymapTable(QStringLiteral("keymap_3"));
    hand::key(QStringLiteral("keymap_3"), codes::kXButton1, int(ActionKind::Macro),
              QStringLiteral("m"));
    hand::keymapTable(QStringLiteral("keymap_7"));
    hand::key(QStringLiteral("keymap_7"), codes::kXButton2, int(ActionKind::PasteText), {}, {},
              QStringLiteral("seven"));
    // Must be inserted before "m": it takes id 1, so that "m" gets id 2 and macro_data_2 is its
    // own table.
    hand::macro(QStringLiteral("other"), QStringLiteral("macro_data_1"));
    hand::macro(QStringLiteral("m"), data);
    hand::stepsTable(QStringLiteral("macro_data_1"));
    hand::step(QStringLiteral("macro_data_1"), 1, 1, 0x30);
    hand::stepsTable(QStringLiteral("macro_data_2"));
    // A is the step of the right table and B that of the wrong one, so the result tells which of
    // them was read.
    hand::step(QStringLiteral("macro_data_2"), 1, 1, 0x1E);

    const Compiled head = d.compile();
    QCOMPARE(hand::countProfiles(head.get()), 2);
    QCOMPARE(hand::countBindings(head.get()), bound ? 1 : 0);
    if (bound) {
        QCOMPARE(head->bindings->code, codes::kXButton1);
        QCOMPARE(head->bindings->action, ENGINE_ACTION_MACRO);
        QCOMPARE(stepsOf(head->bindings), steps);
    }
    // The other profile keeps its own bindings whatever profile 3 names.
    QCOMPARE(hand::countBindings(head->next), 1);
    QCOMPARE(hand::pasteText(*head->next->bindings), QStringLiteral("seven"));
}

// Codes, kinds and events must be whole numbers from 0 to 2^32-1, and pauses from 0 to 65535. A
// row with any other value is left out, while its neighbours stay.
void TestCompileTables::valuesThatDoNotFitAreSkipped_data() {
    QTest::addColumn<QString>("field"); // code, kind: a key map row; event, pause, type: a step
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("kept");
    // An invalid QVariant, stored as NULL.
    const QVariant null;
    // SQLite does not enforce column types: text that is no number stays text in an INT column,
    // and 1.5 stays a fraction. Such values can therefore really be read back.
    const QVariant notANumber(QStringLiteral("x9"));
    const QVariant fraction(1.5);
    const QVariant max64(Q_INT64_C(9223372036854775807));
    struct Row {
        const char* tag;
        const char* field;
        QVariant value;
        bool kept;
    };
    // Several values look fine once cut to 32 bits: 4294967305 would become 9, the paste kind, and
    // 4294967326 would become 30, the A key. The range must be checked before the value is
    // narrowed.
    const Row rows[] = {
        {"code 0", "code", 0, true},
        {"code 2^32-1", "code", Q_INT64_C(4294967295), true},
        {"code -1", "code", -1, false},
        {"code 2^32", "code", Q_INT64_C(4294967296), false},
        {"code 2^32+524", "code", Q_INT64_C(4295967820), false},
        {"code 2^63-1", "code", max64, false},
        {"code fraction", "code", fraction, false},
        {"code text", "code", notANumber, false},
        {"code NULL", "code", null, false},
        {"kind 9", "kind", 9, true},
        {"kind 12", "kind", 12, true},
        {"kind 2^32-1", "kind", Q_INT64_C(4294967295), true},
        {"kind 2^32+9", "kind", Q_INT64_C(4294967305), false},
        {"kind -6", "kind", -6, false},
        {"kind fraction", "kind", QVariant(8.5), false},
        {"kind text", "kind", notANumber, false},
        {"kind NULL", "kind", null, false},
        {"event 2^32-1", "event", Q_INT64_C(4294967295), true},
        {"event -1", "event", -1, false},
        {"event 2^32+30", "event", Q_INT64_C(4294967326), false},
        {"event text", "event", notANumber, false},
        {"event NULL", "event", null, false},
        {"pause 0", "pause", 0, true},
        {"pause 65535", "pause", 65535, true},
        {"pause 65536", "pause", 65536, false},
        {"pause -1", "pause", -1, false},
        {"pause 2^32-1", "pause", Q_INT64_C(4294967295), false},
        {"pause 2^63-1", "pause", max64, false},
        {"pause fraction", "pause", fraction, false},
        {"pause text", "pause", notANumber, false},
        {"pause NULL", "pause", null, false},
        {"type 2", "type", 2, true},
        {"type -1", "type", -1, false},
        {"type 2^32", "type", Q_INT64_C(4294967296), false},
        {"type fraction", "type", fraction, false},
        {"type text", "type", notANumber, false},
        {"type NULL", "type", null, false},
    };
    for (const Row& r : rows)
        QTest::newRow(r.tag) << QString::fromLatin1(r.field) << r.value << r.kept;
}

void TestCompileTables::valuesThatDoNotFitAreSkipped() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, kept);
    Db d;
    const QString keymap = QStringLiteral("keymap_1");
    const QString steps = QStringLiteral("macro_data_1");
    hand::profile(1, QString(), keymap);
    hand::keymapTable(keymap);
    hand::macro(QStringLiteral("m"), steps);
    hand::stepsTable(steps);
    // Tells the two groups apart: a bad key map value changes the number of bindings, a bad step
    // value the number of steps.
    const bool keyField = field == QLatin1String("code") || field == QLatin1String("kind");
    // Written before the good binding, so when it is kept it comes first in the list. The check
    // further down steps over it.
    if (field == QLatin1String("code"))
        hand::key(keymap, value, 9, {}, {}, QStringLiteral("v"));
    else if (field == QLatin1String("kind"))
        hand::key(keymap, codes::kXButton1, value, {}, {}, QStringLiteral("v"));
    // A well-formed binding and well-formed steps around the value under test.
    hand::key(keymap, codes::kXButton2, 8, QStringLiteral("m"));
    // No ids are given, so the steps are read back in the order of these inserts: A, the value
    // under test, B.
    const QString insert = QStringLiteral("INSERT INTO macro_data_1(type,code) VALUES(?,?)");
    hand::exec(insert, {1, code("A")});
    if (field == QLatin1String("event"))
        hand::exec(insert, {1, value});
    else if (field == QLatin1String("pause"))
        hand::exec(insert, {0, value});
    else if (field == QLatin1String("type"))
        hand::exec(insert, {value, 0x20});
    // A step after the doubtful one shows that a skipped row does not end the reading of the
    // macro.
    hand::exec(insert, {1, code("B")});

    const Compiled head = d.compile();
    const engine_binding* macro = head->bindings;
    if (keyField) {
        QCOMPARE(hand::countBindings(head.get()), kept ? 2 : 1);
        if (kept) {
            // Compared as 64-bit numbers, so that a code changed on the way cannot match after a
            // second narrowing.
            if (field == QLatin1String("code")) QCOMPARE(qint64(macro->code), value.toLongLong());
            macro = macro->next;
        }
    } else {
        QCOMPARE(hand::countBindings(head.get()), 1);
    }
    // Whatever happened to the row under test, the good binding must be there with its steps.
    QCOMPARE(macro->code, codes::kXButton2);
    // The expected list grows by one step when the value is kept. A pause of 65535 gives (0x1E,
    // 0), (0, 65535), (0x30, 0); a pause of 65536 leaves just the first and the last.
    Steps expected{{0x1E, 0}};
    if (kept && field == QLatin1String("event"))
        expected << qMakePair(uint32_t(value.toLongLong()), 0u);
    if (kept && field == QLatin1String("pause"))
        expected << qMakePair(0u, uint32_t(value.toLongLong()));
    // Type 2 comes out as an event with the code 0x20 that was stored beside it.
    if (kept && field == QLatin1String("type")) expected << qMakePair(0x20u, 0u);
    expected << qMakePair(0x30u, 0u);
    QCOMPARE(stepsOf(macro), expected);
}

void TestCompileTables::compilingLogsNothing() {
    Db d;
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    // Two things are missing on purpose, a key map table and a macro, as these are the cases where
    // a message might be expected.
    hand::profile(0, QString(), QStringLiteral("missing"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    hand::key(QStringLiteral("keymap_1"), codes::kXButton1, int(ActionKind::Macro),
              QStringLiteral("no such macro"));
    // Created after the setup, so that messages from filling the database are not counted.
    LogCapture log;
    const Compiled head = d.compile();
    QCOMPARE(hand::countProfiles(head.get()), 2);
    // Looks at the lines of all levels and categories, where texts() would show one level of the
    // default category.
    QVERIFY(log.lines().isEmpty());
}

// Qt loads its SQL drivers as plugins and needs an application object for that, but no window
// system.
QTEST_GUILESS_MAIN(TestCompileTables)
#include "tst_compile_tables.moc"
