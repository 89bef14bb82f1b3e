// The whole chain without a window: a database filled through the statement catalogue is
// compiled, the engine library loaded by name runs on the simulated desktop, a button is
// pressed, the action's effect is awaited, and the engine is stopped again.

#include "action_kind.h"
#include "config_database.h"
#include "engine_host.h"
#include "event_names.h"
#include "modules.h"
#include "program_dir_fixture.h"
#include "sim_driver.h"

#include <QFile>
#include <QtTest>

using namespace testing_support;

namespace {

// Upper limit in milliseconds for each wait. The waits end as soon as their condition holds, so
// only a failing run takes this long.
constexpr int kWaitMs = 15000;

// The fixture of one run: sim reset first and last, the engine stopped before either.
struct Chain {
    // Members are destroyed in reverse order: host goes first and stops the engine, then the
    // database, then the directory fixture that holds its file, and the simulator last. Moving a
    // member changes that order.
    SimReset sim;
    ProgramDirFixture dir;
    ConfigDatabase db;
    EngineHost host;
    const qint64 profile = 1;

    // Returns a bool instead of using QVERIFY inside, so that the caller's own QVERIFY ends the
    // test when a step fails. The database lives in the fixture's directory, while the engine
    // library is loaded from programDir().
    bool setUp() {
        if (!dir.copyInstalledDb() || db.initDatabase(dir.path()) != 0) return false;
        if (!host.load(programDir())) return false;
        if (!db.insertProfile(QStringLiteral("Standard"), QString())) return false;
        // The tests address the new profile as id 1 without asking for it; the table name keymap_1
        // confirms that the insert really produced that id.
        return db.loadKeymap(profile, QString()).table == QStringLiteral("keymap_1");
    }
    // A macro recorded through the catalogue: type 1 rows are codes, type 0 rows pauses.
    void recordMacro(const QString& name, const QVector<StepRow>& steps) {
        // Steps are stored under the macro's id, not its name, so the id is looked up right after
        // the insert. Call this before restartEngine, which compiles what the database holds at
        // that moment.
        QVERIFY(db.insertMacro(name));
        const auto id = db.macroIdByName(name);
        QVERIFY(id);
        QCOMPARE(db.loadSteps(*id, QString()).table, ConfigDatabase::stepsTableName(*id));
        for (const StepRow& s : steps) QVERIFY(db.insertStep(*id, s.type, s.code));
    }
};

// Presses and releases X button 1 (the thumb button); both must be withheld.
void pressThumbButton() {
    // The high word of the mouse data names the X button, so 1u << 16 is 0x10000, button 1. A
    // result of 1 means the engine withheld the event, 0 that it went on to the applications.
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0), 1);
}

// The code the keymap rows are bound to. It has to stand for the same button that pressThumbButton
// sends, or no binding would fire.
const uint32_t kThumb = codes::kXButton1;

} // namespace

// Each test builds its own Chain, writes its keymap row, and only then calls restartEngine,
// because the tables are compiled there. Effects are awaited before stopEngine, since the engine
// does its work after the press has already returned.
class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void mouseButtonKindsClickTheirButton_data();
    void mouseButtonKindsClickTheirButton();
    void runAndOpenFolderAskTheShell_data();
    void runAndOpenFolderAskTheShell();
    void macroKindPlaysItsKeys();
    void scriptMacroRuns();
    void pasteTextPastes();
    void hidingAgainUsesTheDatabaseAsItIsThen();
};

void TestEndToEnd::mouseButtonKindsClickTheirButton_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("clicks");
    // Builds the two lines expected from describeSeen: the messages are hexadecimal and "inj"
    // marks injected input. For the left button that gives "mouse 201 data=0 inj" and then "mouse
    // 202 data=0 inj".
    auto click = [](const char* down, const char* up, const char* data) {
        return QStringList{
            QStringLiteral("mouse %1 data=%2 inj").arg(QLatin1String(down), QLatin1String(data)),
            QStringLiteral("mouse %1 data=%2 inj").arg(QLatin1String(up), QLatin1String(data))};
    };
    QTest::newRow("left button") << int(ActionKind::LeftButton) << click("201", "202", "0");
    QTest::newRow("right button") << int(ActionKind::RightButton) << click("204", "205", "0");
    QTest::newRow("middle button") << int(ActionKind::MiddleButton) << click("207", "208", "0");
    QTest::newRow("forward") << int(ActionKind::Forward) << click("20b", "20c", "20000");
    // Back injects X button 1, the same button that is bound here. The engine must let its own
    // injected events through: capturing them would keep the click from the applications and
    // trigger the binding again.
    QTest::newRow("back") << int(ActionKind::Back) << click("20b", "20c", "10000");
}

void TestEndToEnd::mouseButtonKindsClickTheirButton() {
    QFETCH(int, kind);
    QFETCH(QStringList, clicks);
    Chain c;
    QVERIFY(c.setUp());
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, kind));
    // On a host that has not started anything yet, this call is simply the start: it compiles the
    // tables from the database and hands them to the engine.
    c.host.restartEngine(c.db);
    QVERIFY(c.host.engineTables());

    pressThumbButton();
    // Waits for the number of events, then compares the whole list. The physical thumb button must
    // not appear in it, because both of its events were withheld.
    QVERIFY2(vsim_wait_seen(clicks.size(), kWaitMs),
             qPrintable(describeSeen().join(QLatin1Char('\n'))));
    QCOMPARE(describeSeen(), clicks);

    c.host.stopEngine();
    // Stopping has to remove the hooks and also drop the compiled tables, which the engine reads
    // while it runs.
    QCOMPARE(vsim_hook_count(), 0);
    QVERIFY(!c.host.engineTables());
    // Stopped: the button reaches the applications again.
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 0);
}

void TestEndToEnd::runAndOpenFolderAskTheShell_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("verb");
    // The path mixes Cyrillic letters, a space and single quotes, so it shows that the text
    // survives both the SQL statement and the conversion for the engine unchanged.
    QTest::newRow("run application")
        << int(ActionKind::RunApplication) << QStringLiteral("C:/Games/Мой 'game'.exe")
        << QStringLiteral("open");
    QTest::newRow("open folder") << int(ActionKind::OpenFolder)
                                 << QStringLiteral("C:/Users/me/Downloads")
                                 << QStringLiteral("explore");
}

void TestEndToEnd::runAndOpenFolderAskTheShell() {
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, verb);
    Chain c;
    QVERIFY(c.setUp());
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, kind, path));
    c.host.restartEngine(c.db);

    pressThumbButton();
    // The wait accepts one or more requests, and the exact count is compared after the stop, so a
    // second request made by then fails the test.
    QTRY_VERIFY_WITH_TIMEOUT(vsim_shell_count() >= 1, kWaitMs);
    c.host.stopEngine();
    const QVector<ShellRequest> requests = shellRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].verb, verb);
    QCOMPARE(requests[0].path, path);
    // A shell action injects no input, and the press itself was withheld, so the applications have
    // seen nothing at all.
    QVERIFY(describeSeen().isEmpty());
}

void TestEndToEnd::macroKindPlaysItsKeys() {
    Chain c;
    QVERIFY(c.setUp());
    // A, a pause, B: press and release each.
    c.recordMacro(QStringLiteral("Bob's keys"),
                  {{1, code("A")}, {1, release("A")}, {0, 30}, {1, code("B")}, {1, release("B")}});
    // The row refers to the macro by name, and the apostrophe in it has to match the stored name
    // exactly for the steps to be found.
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, static_cast<int>(ActionKind::Macro),
                              QStringLiteral("Bob's keys")));
    c.host.restartEngine(c.db);

    pressThumbButton();
    // Five rows were recorded but four events are awaited: the pause row delays the playback and
    // injects nothing. The expected lines are hexadecimal, so vk=41 is A, vk=42 is B, and scan=30
    // is B's scan code, unrelated to the pause of 30.
    QVERIFY2(vsim_wait_seen(4, kWaitMs), qPrintable(describeSeen().join(QLatin1Char('\n'))));
    c.host.stopEngine();
    QCOMPARE(describeSeen(), (QStringList{QStringLiteral("key down vk=41 scan=1e inj"),
                                          QStringLiteral("key up vk=41 scan=1e inj"),
                                          QStringLiteral("key down vk=42 scan=30 inj"),
                                          QStringLiteral("key up vk=42 scan=30 inj")}));
}

void TestEndToEnd::scriptMacroRuns() {
    Chain c;
    QVERIFY(c.setUp());
    const QString marker = c.dir.path() + QStringLiteral("/script ran.txt");
    c.recordMacro(QStringLiteral("scripted"), {{1, code("A")}, {1, release("A")}});
    const auto id = c.db.macroIdByName(QStringLiteral("scripted"));
    QVERIFY(id);
    // The marker path goes into a Python raw string, r'...', so a backslash in it would not start
    // an escape sequence.
    QVERIFY(c.db.setMacroScript(
        *id, QStringLiteral("with open(%1, 'w', encoding='utf-8') as f:\n    f.write('ран')\n")
                 .arg(QStringLiteral("r'") + marker + QLatin1Char('\''))));
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, static_cast<int>(ActionKind::Macro),
                              QStringLiteral("scripted")));
    c.host.restartEngine(c.db);
    // The row's kind is still Macro. Compiling turns it into a script action because the macro has
    // a script, even though it has recorded steps too.
    QCOMPARE(c.host.engineTables()->bindings->action, ENGINE_ACTION_SCRIPT);

    pressThumbButton();
    // Gives an empty string while the file does not exist or has no content yet, so the polling
    // below simply tries again until the script has written it.
    auto written = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(), QStringLiteral("ран"), kWaitMs);
    c.host.stopEngine();
    QVERIFY(describeSeen().isEmpty()); // the steps are not played
}

void TestEndToEnd::pasteTextPastes() {
    Chain c;
    QVERIFY(c.setUp());
    // Holds both kinds of quotes, Cyrillic, a dash and an emoji that takes two UTF-16 units, so a
    // conversion that handles single units only would show.
    const QString text = QStringLiteral("Привет, \"мир\" – it's \U0001F600");
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, static_cast<int>(ActionKind::PasteText), text));
    c.host.restartEngine(c.db);

    pressThumbButton();
    QTRY_COMPARE_WITH_TIMEOUT(clipboard(), text, kWaitMs);
    // Four events make up the paste: Ctrl down, V down, V up, Ctrl up. The clipboard is checked
    // first because it must hold the text when they arrive.
    QVERIFY2(vsim_wait_seen(4, kWaitMs), qPrintable(describeSeen().join(QLatin1Char('\n'))));
    c.host.stopEngine();
    // Ctrl+V: V goes down and up while Ctrl is held.
    const QStringList seen = describeSeen();
    // Either the generic Ctrl code (11) or the left Ctrl code (a2) is accepted. indexOf gives -1
    // when no line matches.
    const int ctrlDown =
        seen.indexOf(QRegularExpression(QStringLiteral("key down vk=(11|a2).* inj")));
    const int vDown = seen.indexOf(QRegularExpression(QStringLiteral("key down vk=56 .*inj")));
    const int vUp = seen.indexOf(QRegularExpression(QStringLiteral("key up vk=56 .*inj")));
    const int ctrlUp = seen.indexOf(QRegularExpression(QStringLiteral("key up vk=(11|a2).* inj")));
    // One check against zero is enough: the indexes must rise strictly, as in 0 < 1 < 2 < 3, so a
    // missing later event, being -1, breaks the chain.
    QVERIFY2(ctrlDown >= 0 && ctrlDown < vDown && vDown < vUp && vUp < ctrlUp,
             qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestEndToEnd::hidingAgainUsesTheDatabaseAsItIsThen() {
    Chain c;
    QVERIFY(c.setUp());
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, int(ActionKind::RunApplication),
                              QStringLiteral("C:/first.exe")));
    c.host.restartEngine(c.db);
    // Edited while the engine runs: only the next hiding sees it.
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, int(ActionKind::OpenFolder),
                              QStringLiteral("C:/second")));
    pressThumbButton();
    // The first request has to arrive before the restart, which stops the engine and replaces the
    // tables. The simulator's count runs on across restarts, so the second press is awaited as 2.
    QTRY_COMPARE_WITH_TIMEOUT(vsim_shell_count(), size_t(1), kWaitMs);

    c.host.restartEngine(c.db);
    pressThumbButton();
    QTRY_COMPARE_WITH_TIMEOUT(vsim_shell_count(), size_t(2), kWaitMs);
    c.host.stopEngine();
    const QVector<ShellRequest> requests = shellRequests();
    QCOMPARE(requests[0].verb, QStringLiteral("open"));
    QCOMPARE(requests[0].path, QStringLiteral("C:/first.exe"));
    QCOMPARE(requests[1].verb, QStringLiteral("explore"));
    QCOMPARE(requests[1].path, QStringLiteral("C:/second"));
}

// Creates a QCoreApplication but no GUI application, which suits a test without windows.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
