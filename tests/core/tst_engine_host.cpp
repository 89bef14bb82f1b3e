// Loading the engine library by name and the order of the host's calls around it.

#include "action_kind.h"
#include "config_database.h"
#include "engine_host.h"
#include "event_code.h"
#include "hand_db.h"
#include "log_capture.h"
#include "modules.h"
#include "program_dir_fixture.h"

#include <QLibrary>
#include <QtTest>

namespace {

// The stand-in library's own record of calls, read through a second handle on the same file.
class FakeRecord {
public:
    // The path comes from EngineHost's own naming function, so both handles refer to one file.
    // QLibrary loads a file once per process, and this object therefore sees the same data that
    // the host's calls change.
    explicit FakeRecord(const QString& programDir)
        : library_(EngineHost::libraryFileName(programDir)) {
        library_.load();
    }
    QString calls() {
        auto fn = reinterpret_cast<const char* (*)()>(library_.resolve("fake_calls"));
        // The marker differs from an empty record on purpose: one test expects no calls at all,
        // and a library without fake_calls must not pass for that.
        return fn ? QString::fromLatin1(fn()) : QStringLiteral("<no record>");
    }
    const void* head() {
        auto fn = reinterpret_cast<const void* (*)()>(library_.resolve("fake_head"));
        return fn ? fn() : nullptr;
    }
    void clear() {
        // Called before each scenario, so that calls() afterwards lists only what that scenario
        // caused.
        if (auto fn = reinterpret_cast<void (*)()>(library_.resolve("fake_clear"))) fn();
    }

private:
    QLibrary library_;
};

// Two profiles, one binding: something to compile.
void fillTwoProfiles() {
    // Needs an open database, so call it after initDatabase. The second profile has no keymap
    // table but is still compiled, which is why the tests below expect "start:2" and not
    // "start:1".
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::profile(0, QStringLiteral("a.exe"), QString());
    hand::keymapTable(QStringLiteral("keymap_1"));
    hand::key(QStringLiteral("keymap_1"), codes::kXButton1, int(ActionKind::RunApplication), {},
              QStringLiteral("C:/x.exe"));
}

} // namespace

class TestEngineHost : public QObject {
    Q_OBJECT

private slots:
    void loadsTheEngineByName();
    void missingLibrarySkipsEveryCall();
    void missingExportsSkipOnlyTheirCalls();
    void engineStartsOnlyWithBothEntries_data();
    void engineStartsOnlyWithBothEntries();
    void destructorStopsTheEngine();
};

void TestEngineHost::loadsTheEngineByName() {
    LogCapture log;
    EngineHost host;
    QVERIFY(host.load(testing_support::programDir()));
    QVERIFY(host.isLoaded());
    QCOMPARE(log.texts(), QStringList{QStringLiteral("engine library loaded")});
    QVERIFY(host.startEntry());
    QVERIFY(host.stopEntry());
    QVERIFY(host.getRunEntry());
    QVERIFY(host.setRunEntry());
    QVERIFY(host.checkScriptEntry());
    host.unload();
    QVERIFY(!host.isLoaded());
    // After unload the entry pointers would point into code that may no longer be mapped, so the
    // host must give null for them.
    QVERIFY(!host.startEntry());
    QVERIFY(!host.checkScriptEntry());
}

void TestEngineHost::missingLibrarySkipsEveryCall() {
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillTwoProfiles();

    // Capturing starts only after the database is set up, so the log holds nothing but the host's
    // own message.
    LogCapture log;
    EngineHost host;
    QVERIFY(!host.load(dir.path()));
    QCOMPARE(log.texts(), QStringList{QStringLiteral("engine library NOT loaded")});
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(!host.startEntry() && !host.stopEntry() && !host.getRunEntry() && !host.setRunEntry() &&
            !host.checkScriptEntry());

    // The database has profiles to compile, yet without a library the host must keep no tables, as
    // nothing could read them.
    host.restartEngine(db);
    QVERIFY(!host.engineTables());
    host.stopEngine();
    // getRun falls back to 0, while setRun and checkScript return an empty optional, which a
    // caller can tell apart from any number the engine might return.
    QCOMPARE(host.getRun(), 0);
    QCOMPARE(host.setRun("x"), std::optional<int32_t>());
    QCOMPARE(host.checkScript("print(1)"), std::optional<int32_t>());
}

void TestEngineHost::missingExportsSkipOnlyTheirCalls() {
    const QString programDir = QStringLiteral(FAKE_ENGINE_DIR);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);

    EngineHost host;
    QVERIFY(host.load(programDir));
    FakeRecord fake(programDir);
    fake.clear();
    QVERIFY(host.startEntry() && host.stopEntry() && host.getRunEntry());
    // This library has no set_run and check_script. The missing entries must not stop the host
    // from using the three that exist.
    QVERIFY(!host.setRunEntry() && !host.checkScriptEntry());
    QCOMPARE(host.getRun(), 1);
    QCOMPARE(host.setRun(nullptr), std::optional<int32_t>());
    QCOMPARE(host.checkScript("print(1)"), std::optional<int32_t>());
    QCOMPARE(fake.calls(), QStringLiteral("get_run;"));

    // No profiles: the engine is still started, with a null head.
    fake.clear();
    host.restartEngine(db);
    // Stop is called before every start, even when nothing was running yet.
    QCOMPARE(fake.calls(), QStringLiteral("stop;start:0;"));
    // Null tables therefore do not mean that the engine is stopped: with no profiles it runs on a
    // null head.
    QVERIFY(!host.engineTables());

    fillTwoProfiles();
    fake.clear();
    host.restartEngine(db);
    QCOMPARE(fake.calls(), QStringLiteral("stop;start:2;"));
    QVERIFY(host.engineTables());
    // The engine gets the very list the host keeps, not a copy, so the host has to hold it until
    // the engine has been stopped.
    QCOMPARE(fake.head(), static_cast<const void*>(host.engineTables()));
    QCOMPARE(hand::units(host.engineTables()->bindings->file), QStringLiteral("C:/x.exe"));

    // Hiding again while running: stopped first, then started on freshly built tables.
    hand::key(QStringLiteral("keymap_1"), codes::kXButton2, int(ActionKind::OpenFolder), {},
              QStringLiteral("C:/dir"));
    fake.clear();
    host.restartEngine(db);
    QCOMPARE(fake.calls(), QStringLiteral("stop;start:2;"));
    // The recorded "start:2" is the same as before because it counts profiles. Two bindings, where
    // the first hiding had one, show that the tables were built anew.
    QCOMPARE(hand::countBindings(host.engineTables()), 2);

    fake.clear();
    host.stopEngine();
    QCOMPARE(fake.calls(), QStringLiteral("stop;"));
    QVERIFY(!host.engineTables());
}

void TestEngineHost::engineStartsOnlyWithBothEntries_data() {
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QString>("calls"); // by hiding, then coming back
    const QString loaded = QStringLiteral("engine library loaded");
    // Hiding stops first and then has no start to call; coming back stops again. That makes two
    // stops and no start.
    QTest::newRow("without start_engine") << QStringLiteral(FAKE_STOP_ONLY_DIR)
                                          << QStringList{loaded} << QStringLiteral("stop;stop;");
    // Nothing could ever stop it, and coming back would free the tables it reads.
    QTest::newRow("without stop_engine")
        << QStringLiteral(FAKE_START_ONLY_DIR)
        << QStringList{loaded, QStringLiteral("engine library has no stop_engine: the engine "
                                              "is never started")}
        << QString();
}

void TestEngineHost::engineStartsOnlyWithBothEntries() {
    QFETCH(QString, programDir);
    QFETCH(QStringList, logged);
    QFETCH(QString, calls);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillTwoProfiles();

    EngineHost host;
    {
        // The inner scope ends the capture right after load, so only messages from loading are
        // compared.
        LogCapture log;
        QVERIFY(host.load(programDir));
        QCOMPARE(log.texts(), logged);
    }
    FakeRecord fake(programDir);
    fake.clear();
    // Holds for both rows: even where the library does export start_engine, the host withholds the
    // entry when stop_engine is missing.
    QVERIFY(!host.startEntry());
    host.restartEngine(db);
    QVERIFY(!host.engineTables());
    host.stopEngine();
    QCOMPARE(fake.calls(), calls);
    // No start was made, so the library never received a head.
    QVERIFY(!fake.head());
}

void TestEngineHost::destructorStopsTheEngine() {
    const QString programDir = QStringLiteral(FAKE_ENGINE_DIR);
    ProgramDirFixture dir;
    ConfigDatabase db;
    QCOMPARE(db.initDatabase(dir.path()), 0);
    fillTwoProfiles();
    FakeRecord fake(programDir); // keeps the library mapped after the host unloads it
    {
        EngineHost host;
        QVERIFY(host.load(programDir));
        host.restartEngine(db);
        // Clears the stop and start of the hiding above, so what remains in the record after the
        // block can only come from the host's destructor.
        fake.clear();
    }
    QCOMPARE(fake.calls(), QStringLiteral("stop;"));
}

QTEST_GUILESS_MAIN(TestEngineHost)
#include "tst_engine_host.moc"
