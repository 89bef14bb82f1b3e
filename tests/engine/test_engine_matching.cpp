/*
 * Checks how the engine picks a profile for a program name, matches a key code to a binding and
 * turns a bound press into a queued job. Profile and binding lists come from Tables, and the
 * engine functions are called directly, on a Run local to the case where one is needed. The
 * foreground cases first set a simulated window, then let follow_foreground() choose run.current,
 * the profile that offer_trigger() works with. That simulated window is shared state, so it is
 * reset around each case.
 */
#include "engine_core.h"
#include "event_names.h"
#include "sim_driver.h"
#include "tables.h"

#include <QtTest>

using namespace testing_support;

namespace {

int queued(engine::Run& run) {
    int n = 0;
    std::lock_guard<std::mutex> g(run.queue_lock);
    for (auto* j = run.head; j; j = j->next) ++n;
    return n;
}

std::u16string wide(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

} // namespace

class TestEngineMatching : public QObject {
    Q_OBJECT
private slots:
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }

    void selectProfile_data();
    void selectProfile();
    void emptyListSelectsNothing();
    void firstMatchingBindingWins();
    void offerQueuesPressesOnly();
    void offerWithoutCurrentProfilePasses();
    void queueIsFirstInFirstOut();
    void followForeground_data();
    void followForeground();
    void foregroundLookedAtOnlyWhenTheWindowChanges();
};

// Profiles are given as "exe/fallback" items in list order; the expected result is an index.
void TestEngineMatching::selectProfile_data() {
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QString>("name"); // empty: no name
    QTest::addColumn<int>("expected");

    const QStringList appAndFallback{"game.exe/0", "/1"};
    QTest::newRow("exact exe") << appAndFallback << "game.exe" << 0;
    QTest::newRow("case-insensitive") << appAndFallback << "GAME.EXE" << 0;
    QTest::newRow("other exe takes fallback") << appAndFallback << "notepad.exe" << 1;
    QTest::newRow("no name takes fallback") << appAndFallback << "" << 1;
    QTest::newRow("two profiles, one exe: first wins")
        << QStringList{"/1", "game.exe/0", "Game.exe/0"} << "game.exe" << 1;
    QTest::newRow("no fallback, no match: first")
        << QStringList{"a.exe/0", "b.exe/0"} << "c.exe" << 0;
    QTest::newRow("last fallback wins") << QStringList{"/1", "a.exe/0", "/1"} << "c.exe" << 2;
    QTest::newRow("match before a later fallback") << QStringList{"a.exe/0", "/1"} << "A.exe" << 0;
    QTest::newRow("empty exe never matches a name") << QStringList{"/0", "/0"} << "x.exe" << 0;
    // Names are compared whole: index 1 is not taken for a shorter name, so the fallback at 0 is.
    QTest::newRow("prefix is no match") << QStringList{"/1", "game.exe/0"} << "game.ex" << 0;
    // Case folding has to reach beyond ASCII here, or the fallback at 0 would be picked.
    QTest::newRow("cyrillic folds")
        << QStringList{"/1", QString::fromUtf8("игра.exe/0")} << QString::fromUtf8("ИГРА.EXE") << 1;
}

void TestEngineMatching::selectProfile() {
    QFETCH(QStringList, profiles);
    QFETCH(QString, name);
    QFETCH(int, expected);
    Tables t;
    std::vector<engine_profile*> made;
    // Keeps the pointers in row order, so the expected index can be checked as the identity of one
    // profile.
    for (const QString& p : profiles) {
        const auto parts = p.split(QLatin1Char('/'));
        made.push_back(t.profile(parts[0], parts[1].toInt()));
    }
    const auto n = wide(name);
    // An empty name goes in as null, not as an empty string; n has to outlive the call because the
    // pointer leads into it.
    const auto* picked = engine::select_profile_for(
        t.head(), name.isEmpty() ? nullptr : reinterpret_cast<const engine_char*>(n.c_str()));
    QCOMPARE(picked, made[size_t(expected)]);
}

void TestEngineMatching::emptyListSelectsNothing() {
    const char16_t name[] = u"game.exe";
    QVERIFY(!engine::select_profile_for(nullptr, reinterpret_cast<const engine_char*>(name)));
}

void TestEngineMatching::firstMatchingBindingWins() {
    Tables t;
    auto* p = t.profile();
    t.binding(p, 0x1E, 2);
    auto* first = t.binding(p, code("LCtrl+C"), 1);
    t.binding(p, code("LCtrl+C"), 3);
    // The binding is stored under the press code yet found by the release code, so the release
    // mark plays no part in the match. Of the two equal bindings the earlier one is expected.
    QCOMPARE(engine::find_binding(p, release("LCtrl+C")), first);
    QVERIFY(!engine::find_binding(p, 0x2E));
    QVERIFY(!engine::find_binding(t.profile(), 0x1E)); // no bindings
    QVERIFY(!engine::find_binding(nullptr, 0x1E));
}

// A result of 1 means the event is withheld, 0 that it passes on. The steps depend on their order,
// because the run remembers a withheld press until its release. Nothing is popped, so the count
// goes from 0 to 1 at time 500 and to 2 at time 595.
void TestEngineMatching::offerQueuesPressesOnly() {
    Tables t;
    auto* p = t.profile(QString(), 1);
    auto* b = t.binding(p, code("LCtrl+C"), 2);
    engine::Run run;
    run.profiles = t.head();
    run.current = p;

    QCOMPARE(engine::offer_trigger(run, code("LCtrl+C"), 500, 0x00), 1);
    QCOMPARE(queued(run), 1);
    QCOMPARE(run.head->code, code("LCtrl+C"));
    QCOMPARE(run.head->time, 500u);
    QCOMPARE(run.head->binding, b);
    QCOMPARE(engine::offer_trigger(run, release("LCtrl+C"), 580, 0x80),
             1); // release: withheld, no job
    QCOMPARE(queued(run), 1);
    // A release is withheld only when its press was: a second one passes.
    QCOMPARE(engine::offer_trigger(run, sysRelease("LCtrl+C"), 590, 0xA0), 0);
    QCOMPARE(engine::offer_trigger(run, code("LCtrl+C"), 595, 0x00), 1);
    QCOMPARE(engine::offer_trigger(run, sysRelease("LCtrl+C"), 598, 0xA0),
             1); // sys release likewise
    QCOMPARE(queued(run), 2);
    QCOMPARE(engine::offer_trigger(run, 0x2E, 600, 0), 0);            // no Ctrl: passes
    QCOMPARE(engine::offer_trigger(run, code("RCtrl+C"), 600, 0), 0); // right Ctrl: passes
    QCOMPARE(engine::offer_trigger(run, code("LCtrl+VOLUME_DOWN"), 600, 1),
             0); // extended: another key
    QCOMPARE(queued(run), 2);
}

void TestEngineMatching::offerWithoutCurrentProfilePasses() {
    engine::Run run;
    QCOMPARE(engine::offer_trigger(run, 0x1E, 1, 0), 0);
    Tables t;
    run.current = t.profile(); // current profile without bindings
    QCOMPARE(engine::offer_trigger(run, 0x1E, 1, 0), 0);
    QCOMPARE(queued(run), 0);
}

void TestEngineMatching::queueIsFirstInFirstOut() {
    Tables t;
    auto* p = t.profile();
    t.binding(p, 0x1E, 2);
    engine::Run run;
    run.current = p;
    // Presses with no release between them each make a job, and the times 1 to 3 tell the jobs
    // apart.
    for (uint32_t i = 1; i <= 3; ++i) engine::offer_trigger(run, 0x1E, i, 0);
    for (uint32_t i = 1; i <= 3; ++i) {
        engine::engine_job* job = engine::pop_job(run);
        QVERIFY(job);
        QCOMPARE(job->time, i);
        // A popped job belongs to the caller, who has to free it.
        engine::free_job(job);
    }
    QVERIFY(!engine::pop_job(run));
    // The tail must be cleared with the last job, or the next append would link onto a job already
    // freed.
    QVERIFY(!run.tail);
    engine::offer_trigger(run, 0x1E, 9, 0); // appending after the queue ran empty
    QCOMPARE(queued(run), 1);
}

void TestEngineMatching::followForeground_data() {
    QTest::addColumn<QByteArray>("image"); // empty: the process cannot be opened
    QTest::addColumn<int>("expected");     // 0 the game profile, 1 the fallback
    QTest::newRow("GAME.EXE") << QByteArray("C:\\Games\\GAME.EXE") << 0;
    QTest::newRow("other program") << QByteArray("C:\\Windows\\notepad.exe") << 1;
    QTest::newRow("cannot be opened") << QByteArray() << 1;
    // The name is what follows the last backslash. Without one there is no name, so even text
    // equal to the profile's exe gives the fallback.
    QTest::newRow("no separator, no name") << QByteArray("game.exe") << 1;
    QTest::newRow("path ends in separator") << QByteArray("C:\\Games\\") << 1;
}

void TestEngineMatching::followForeground() {
    QFETCH(QByteArray, image);
    QFETCH(int, expected);
    Tables t;
    auto* game = t.profile(QStringLiteral("game.exe"), 0);
    auto* fallback = t.profile(QString(), 1);
    engine::Run run;
    run.profiles = t.head();
    vsim_set_foreground(0x10, 7, image.isEmpty() ? nullptr : image.constData());
    engine::follow_foreground(run);
    QCOMPARE(run.current.load(), expected == 0 ? game : fallback);
}

// The program is looked up only when the window handle differs from the last one: 0x10 gives game,
// 0x10 again changes nothing, 0x20 gives the fallback.
void TestEngineMatching::foregroundLookedAtOnlyWhenTheWindowChanges() {
    Tables t;
    auto* game = t.profile(QStringLiteral("game.exe"), 0);
    auto* fallback = t.profile(QString(), 1);
    engine::Run run;
    run.profiles = t.head();
    vsim_set_foreground(0x10, 7, "C:\\game.exe");
    engine::follow_foreground(run);
    QCOMPARE(run.current.load(), game);
    // Another program behind the same window handle is not noticed.
    vsim_set_foreground(0x10, 8, "C:\\other.exe");
    engine::follow_foreground(run);
    QCOMPARE(run.current.load(), game);
    vsim_set_foreground(0x20, 8, "C:\\other.exe");
    engine::follow_foreground(run);
    QCOMPARE(run.current.load(), fallback);
    // No foreground window at all is a change too.
    vsim_set_foreground(0, 0, nullptr);
    // The step before already left the fallback here, so game is set by hand to make the next
    // change visible.
    run.current = game;
    engine::follow_foreground(run);
    QCOMPARE(run.current.load(), fallback);
}

QTEST_APPLESS_MAIN(TestEngineMatching)
#include "test_engine_matching.moc"
