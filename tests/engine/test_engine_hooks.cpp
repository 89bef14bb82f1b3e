// The engine through its exports, the way the GUI uses it, on the simulated desktop.
#include "engine.h"
#include "event_names.h"
#include "modules.h"
#include "sim_driver.h"
#include "tables.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <vector>

using namespace testing_support;

namespace {

constexpr uint32_t kScanA = 0x1E, kScanC = 0x2E;

// Waits until the engine captures a key, pressing and releasing it as a probe: bind probes to
// action 0, so that the jobs they queue do nothing. A release follows its press, so an
// uncaptured probe leaves nothing behind either.
bool waitUntilBound(uint32_t vk, uint32_t scan, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    do {
        const bool captured = keyPress(vk, scan) == 1;
        keyRelease(vk, scan);
        if (captured) return true;
        QTest::qSleep(5);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

// One step of a sequence fed to a running (or not yet running) engine.
struct Feed {
    enum Kind {
        keyDown,    // hardware key press of vk/scan
        keyUp,      // its release
        buttonDown, // left button
        buttonUp,
        start,      // starts the engine on the row's tables
        toGame,     // brings game.exe to the front and waits until its profile is current
        toStandard, // the same for another program: the standard profile
        unseenUp,   // vk released where no hook sees it (the secure desktop)
    } kind;
    uint32_t vk = 0;
    uint32_t scan = 0;
    int withheld = -1; // for key and button events: 1 withheld, 0 passed
};
using Feeds = QVector<Feed>;

constexpr uint32_t kScanF9 = 0x43, kScanF10 = 0x44; // probes of the two profiles

Feed down(uint32_t vk, uint32_t scan, int withheld) {
    return {Feed::keyDown, vk, scan, withheld};
}
Feed up(uint32_t vk, uint32_t scan, int withheld) {
    return {Feed::keyUp, vk, scan, withheld};
}
Feed ctrlDown() {
    return down(win::VK_LCONTROL, 0x1D, 0);
}
Feed ctrlUp() {
    return up(win::VK_LCONTROL, 0x1D, 0);
}
Feed step(Feed::Kind kind, uint32_t vk = 0, int withheld = -1) {
    return {kind, vk, 0, withheld};
}

} // namespace

Q_DECLARE_METATYPE(Feeds)

class TestEngineHooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void exportsExactlyTheEntryPoints();
    void boundPressAndReleaseAreWithheld_data();
    void boundPressAndReleaseAreWithheld();
    void releaseFollowsItsPress_data();
    void releaseFollowsItsPress();
    void wheelNeverFormsAButtonCode();
    void injectedInputPasses();
    void mouseMovementIsNeverWithheld();
    void mouseCodesCarryNoModifiers();
    void modifierHeldAtStartCounts();
    void modifierKeysAreNeverWithheld();
    void emptyTablesCaptureNothing();
    void secondStartKeepsTheFirstTables();
    void stopRemovesTheHooks();
    void profileFollowsTheForegroundWindow();
    void eachPressQueuesOneJob();

private:
    // Tables live until cleanup() has stopped the engine: the worker reads them while idle.
    Tables& newTables() {
        tables_.push_back(std::make_unique<Tables>());
        return *tables_.back();
    }
    std::vector<std::unique_ptr<Tables>> tables_;
    Module engine_{QStringLiteral("engine")};
    start_engine_fn start_ = nullptr;
    stop_engine_fn stop_ = nullptr;
};

void TestEngineHooks::initTestCase() {
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    start_ = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    QVERIFY(start_ && stop_);
}

void TestEngineHooks::cleanup() {
    stop_();
    tables_.clear();
    vsim_reset();
}

void TestEngineHooks::exportsExactlyTheEntryPoints() {
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    programDir() + QStringLiteral("/engine.so")});
    QVERIFY(nm.waitForFinished(30000));
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() == 3 && f[1] != QLatin1String("A")) names << f[2];
    }
    names.sort();
    QCOMPARE(names,
             QStringList({"check_script", "get_run", "set_run", "start_engine", "stop_engine"}));
}

void TestEngineHooks::boundPressAndReleaseAreWithheld_data() {
    QTest::addColumn<uint>("binding");
    QTest::addColumn<uint>("modifierVk"); // 0: none held
    QTest::addColumn<uint>("releaseMessage");
    QTest::addColumn<bool>("withheld");
    QTest::newRow("plain key") << 0x1Eu << 0u << uint(win::WM_KEYUP) << true;
    QTest::newRow("left Ctrl binding, left Ctrl")
        << code("LCtrl+A") << uint(win::VK_LCONTROL) << uint(win::WM_KEYUP) << true;
    QTest::newRow("left Ctrl binding, right Ctrl")
        << code("LCtrl+A") << uint(win::VK_RCONTROL) << uint(win::WM_KEYUP) << false;
    QTest::newRow("left Ctrl binding, no modifier")
        << code("LCtrl+A") << 0u << uint(win::WM_KEYUP) << false;
    QTest::newRow("plain binding, Ctrl held")
        << 0x1Eu << uint(win::VK_LCONTROL) << uint(win::WM_KEYUP) << false;
    QTest::newRow("Alt binding, released as system key")
        << code("LAlt+A") << uint(win::VK_LMENU) << uint(win::WM_SYSKEYUP) << true;
    QTest::newRow("scan code 11 like any key") << 0x0Bu << 0u << uint(win::WM_KEYUP) << true;
}

void TestEngineHooks::boundPressAndReleaseAreWithheld() {
    QFETCH(uint, binding);
    QFETCH(uint, modifierVk);
    QFETCH(uint, releaseMessage);
    QFETCH(bool, withheld);
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), binding, 0); // action 0: captured, does nothing
    QVERIFY(start_(t.head()) != 1);

    const uint32_t scan = binding & 0xFF;
    const uint32_t vk = scan == 0x0B ? 0x30 : 'A';
    const uint32_t modScan = modifierVk == win::VK_LMENU ? 0x38 : 0x1D;
    const uint32_t modFlags = modifierVk == win::VK_RCONTROL ? win::LLKHF_EXTENDED : 0;
    if (modifierVk) QCOMPARE(keyPress(modifierVk, modScan, 1, modFlags), 0);
    const uint32_t downMessage = modifierVk == win::VK_LMENU ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN;
    QCOMPARE(vsim_key(downMessage, vk, scan, 0, 2), withheld ? 1 : 0);
    QCOMPARE(vsim_key(releaseMessage, vk, scan, win::LLKHF_UP, 3), withheld ? 1 : 0);
    if (modifierVk) QCOMPARE(keyRelease(modifierVk, modScan, 4, modFlags), 0);

    // The application with the focus sees the modifier, and the key only when unbound.
    QStringList keys;
    for (const auto& in : seen())
        if (in.vk == vk) keys << QString::number(in.message, 16);
    QCOMPARE(keys.isEmpty(), withheld);
}

// A release is withheld exactly when its press was, whatever the modifiers, the profile or
// the engine's state at the release, so no key or button is left down for the system.
void TestEngineHooks::releaseFollowsItsPress_data() {
    QTest::addColumn<QVector<uint>>("game");     // bindings of the profile of game.exe
    QTest::addColumn<QVector<uint>>("standard"); // bindings of the fallback profile
    QTest::addColumn<Feeds>("feeds");
    const uint32_t c = 'C', a = 'A';
    QTest::newRow("plain C bound: Ctrl+C passes, C released after Ctrl")
        << QVector<uint>{} << QVector<uint>{0x2E}
        << Feeds{step(Feed::start), ctrlDown(), down(c, kScanC, 0), ctrlUp(), up(c, kScanC, 0)};
    QTest::newRow("Ctrl+C bound: C pressed alone, then Ctrl, then C up")
        << QVector<uint>{} << QVector<uint>{code("LCtrl+C")}
        << Feeds{step(Feed::start), down(c, kScanC, 0), ctrlDown(), up(c, kScanC, 0), ctrlUp()};
    QTest::newRow("Ctrl+C bound: withheld press, released after Ctrl")
        << QVector<uint>{} << QVector<uint>{code("LCtrl+C")}
        << Feeds{step(Feed::start), ctrlDown(), down(c, kScanC, 1), ctrlUp(), up(c, kScanC, 1)};
    QTest::newRow("button held when the engine starts")
        << QVector<uint>{} << QVector<uint>{codes::kLeftButton}
        << Feeds{step(Feed::buttonDown, 0, 0), step(Feed::start), step(Feed::buttonUp, 0, 0),
                 step(Feed::buttonDown, 0, 1), step(Feed::buttonUp, 0, 1)};
    QTest::newRow("key held when the engine starts")
        << QVector<uint>{} << QVector<uint>{0x1E}
        << Feeds{down(a, kScanA, 0), step(Feed::start), up(a, kScanA, 0)};
    QTest::newRow("auto-repeat keeps the one mark")
        << QVector<uint>{} << QVector<uint>{0x1E}
        << Feeds{step(Feed::start),  down(a, kScanA, 1), down(a, kScanA, 1),
                 down(a, kScanA, 1), up(a, kScanA, 1),   up(a, kScanA, 0)};
    QTest::newRow("press passes under one profile, released under another that binds it")
        << QVector<uint>{0x1E} << QVector<uint>{}
        << Feeds{step(Feed::start), step(Feed::toStandard), down(a, kScanA, 0), step(Feed::toGame),
                 up(a, kScanA, 0)};
    QTest::newRow("press withheld under one profile, released under another")
        << QVector<uint>{0x1E} << QVector<uint>{}
        << Feeds{step(Feed::start), step(Feed::toGame), down(a, kScanA, 1), step(Feed::toStandard),
                 up(a, kScanA, 1)};
    QTest::newRow("a repeat that passes clears the mark")
        << QVector<uint>{0x1E} << QVector<uint>{}
        << Feeds{step(Feed::start),      step(Feed::toGame), down(a, kScanA, 1),
                 step(Feed::toStandard), down(a, kScanA, 0), up(a, kScanA, 0)};
    // The tracked modifiers follow the system's key state.
    QTest::newRow("Ctrl released on the secure desktop")
        << QVector<uint>{} << QVector<uint>{0x2E}
        << Feeds{step(Feed::start), ctrlDown(), step(Feed::unseenUp, win::VK_LCONTROL),
                 down(c, kScanC, 1), up(c, kScanC, 1)};
    QTest::newRow("right Alt released on the secure desktop, left Alt still held")
        << QVector<uint>{} << QVector<uint>{code("LAlt+C")}
        << Feeds{step(Feed::start),
                 down(win::VK_LMENU, 0x38, 0),
                 down(win::VK_RMENU, 0x38, 0),
                 step(Feed::unseenUp, win::VK_RMENU),
                 down(c, kScanC, 1),
                 up(c, kScanC, 1),
                 up(win::VK_LMENU, 0x38, 0)};
}

void TestEngineHooks::releaseFollowsItsPress() {
    QFETCH(QVector<uint>, game);
    QFETCH(QVector<uint>, standard);
    QFETCH(Feeds, feeds);
    Tables& t = newTables();
    auto* gameProfile = t.profile(QStringLiteral("game.exe"), 0);
    t.binding(gameProfile, kScanF9, 0);
    for (uint code : game) t.binding(gameProfile, code, 0); // action 0: captured, does nothing
    auto* standardProfile = t.profile(QString(), 1);
    t.binding(standardProfile, kScanF10, 0);
    for (uint code : standard) t.binding(standardProfile, code, 0);

    for (int i = 0; i < feeds.size(); ++i) {
        const Feed& f = feeds[i];
        const QByteArray where = QByteArray::number(i);
        int result = -1;
        switch (f.kind) {
        case Feed::keyDown:
            result = keyPress(f.vk, f.scan, uint32_t(100 + i));
            break;
        case Feed::keyUp:
            result = keyRelease(f.vk, f.scan, uint32_t(100 + i));
            break;
        case Feed::buttonDown:
            result = vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, uint32_t(100 + i));
            break;
        case Feed::buttonUp:
            result = vsim_mouse(win::WM_LBUTTONUP, 0, 0, uint32_t(100 + i));
            break;
        case Feed::start:
            QVERIFY(start_(t.head()) != 1);
            break;
        case Feed::toGame:
            vsim_set_foreground(0x10, 5, "C:\\Games\\game.exe");
            QVERIFY2(waitUntilBound(0x78, kScanF9), where.constData());
            break;
        case Feed::toStandard:
            vsim_set_foreground(0x20, 6, "C:\\Windows\\notepad.exe");
            QVERIFY2(waitUntilBound(0x79, kScanF10), where.constData());
            break;
        case Feed::unseenUp:
            vsim_unseen_key(f.vk, 0);
            break;
        }
        if (f.withheld >= 0) QVERIFY2(result == f.withheld, where.constData());
    }
    // Nothing is left down for the system.
    for (uint32_t vk : {uint32_t('A'), uint32_t('C'), win::VK_LCONTROL, win::VK_LMENU,
                        win::VK_RMENU, win::VK_LBUTTON})
        QVERIFY2(!vsim_key_down(vk), qPrintable(QString::number(vk, 16)));
}

// High-resolution wheel deltas whose low byte is 2 or 3 add up to no X button's code: the
// scroll reaches the system and no binding of an X button fires.
void TestEngineHooks::wheelNeverFormsAButtonCode() {
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    t.binding(p, codes::kXButton1, ENGINE_ACTION_RUN);
    Tables::setFile(t.binding(p, codes::kXButton2, ENGINE_ACTION_RUN),
                    QStringLiteral("C:\\x2.exe"));
    Tables::setFile(p->bindings, QStringLiteral("C:\\x1.exe"));
    start_(t.head());
    const uint32_t deltas[] = {0x00020000, 0x00030000, 0xFF020000, 0xFF030000};
    for (uint32_t data : deltas) QCOMPARE(vsim_mouse(win::WM_MOUSEWHEEL, data, 0, 1), 0);
    QCOMPARE(vsim_seen_count(), size_t(4));
    // The X buttons themselves are still captured; their jobs run in order after any others.
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 0x10000, 0, 2), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 0x10000, 0, 3), 1);
    QElapsedTimer timer;
    timer.start();
    while (shellRequests().isEmpty() && timer.elapsed() < 5000) QTest::qWait(5);
    stop_();
    const auto requests = shellRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, QStringLiteral("C:\\x1.exe"));
}

void TestEngineHooks::injectedInputPasses() {
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), 0x1E, 0);
    t.binding(t.head(), codes::kLeftButton, 0);
    start_(t.head());
    QCOMPARE(vsim_key(win::WM_KEYDOWN, 'A', kScanA, win::LLKHF_INJECTED, 1), 0);
    QCOMPARE(vsim_key(win::WM_KEYDOWN, 'A', kScanA, win::LLKHF_LOWER_IL_INJECTED, 1), 0);
    QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, win::LLMHF_INJECTED, 1), 0);
    QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, win::LLMHF_LOWER_IL_INJECTED, 1), 0);
    // Hardware input of the same codes is captured.
    QCOMPARE(keyPress('A', kScanA, 2), 1);
    QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 2), 1);
}

void TestEngineHooks::mouseMovementIsNeverWithheld() {
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), win::WM_MOUSEMOVE, 0); // 0x200 as a foreign binding
    start_(t.head());
    QCOMPARE(vsim_mouse(win::WM_MOUSEMOVE, 0, 0, 1), 0);
    QCOMPARE(vsim_seen_count(), size_t(1));
}

void TestEngineHooks::mouseCodesCarryNoModifiers() {
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    t.binding(p, codes::kLeftButton, 0);
    t.binding(p, codes::kXButton2, 0);
    start_(t.head());
    keyPress(win::VK_LCONTROL, 0x1D);
    QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 1), 1);
    QCOMPARE(vsim_mouse(win::WM_LBUTTONUP, 0, 0, 2), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 0x20000, 0, 3), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 0x20000, 0, 4), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 0x10000, 0, 5), 0); // X button 1 is not bound
    QCOMPARE(vsim_mouse(win::WM_RBUTTONDOWN, 0, 0, 6), 0);
}

void TestEngineHooks::modifierHeldAtStartCounts() {
    keyPress(win::VK_LCONTROL, 0x1D); // reaches the system before the engine starts
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), code("LCtrl+C"), 0);
    start_(t.head());
    QCOMPARE(keyPress('C', kScanC, 1), 1);
    QCOMPARE(keyRelease('C', kScanC, 2), 1);
    keyRelease(win::VK_LCONTROL, 0x1D);
    QCOMPARE(keyPress('C', kScanC, 3), 0);
}

void TestEngineHooks::modifierKeysAreNeverWithheld() {
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    t.binding(p, 0x1D, 0); // the scan code of Ctrl, as a foreign binding
    t.binding(p, 0x2A, 0); // and of left Shift
    start_(t.head());
    QCOMPARE(keyPress(win::VK_LCONTROL, 0x1D), 0);
    QCOMPARE(keyRelease(win::VK_LCONTROL, 0x1D), 0);
    QCOMPARE(keyPress(win::VK_LSHIFT, 0x2A), 0);
    QCOMPARE(keyRelease(win::VK_LSHIFT, 0x2A), 0);
}

void TestEngineHooks::emptyTablesCaptureNothing() {
    QVERIFY(start_(nullptr) != 1);
    QCOMPARE(keyPress('A', kScanA), 0);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 0x10000, 0, 1), 0);
    stop_();
    Tables& t = newTables();
    t.profile(QString(), 1); // a profile without bindings
    start_(t.head());
    QCOMPARE(keyPress('A', kScanA), 0);
}

void TestEngineHooks::secondStartKeepsTheFirstTables() {
    Tables& first = newTables();
    Tables& second = newTables();
    first.binding(first.profile(QString(), 1), 0x1E, 0);
    second.binding(second.profile(QString(), 1), 0x2E, 0);
    QVERIFY(start_(first.head()) != 1);
    QCOMPARE(start_(second.head()), 1);
    QCOMPARE(vsim_hook_count(), 2);
    QCOMPARE(keyPress('A', kScanA), 1);
    QCOMPARE(keyPress('C', kScanC), 0);
}

void TestEngineHooks::stopRemovesTheHooks() {
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), 0x1E, 0);
    const int32_t mouseHook = start_(t.head());
    QVERIFY(mouseHook != 0 && mouseHook != 1);
    QCOMPARE(vsim_hook_count(), 2);
    stop_();
    QCOMPARE(vsim_hook_count(), 0);
    QCOMPARE(keyPress('A', kScanA), 0);
    stop_();                        // stopping a stopped engine does nothing
    QVERIFY(start_(t.head()) != 1); // and it starts again
    QCOMPARE(keyPress('A', kScanA), 1);
}

void TestEngineHooks::profileFollowsTheForegroundWindow() {
    Tables& t = newTables();
    auto* game = t.profile(QStringLiteral("game.exe"), 0);
    t.binding(game, 0x1E, 0);
    auto* standard = t.profile(QString(), 1);
    t.binding(standard, 0x2E, 0);

    vsim_set_foreground(0x10, 5, "C:\\Games\\GAME.EXE");
    start_(t.head()); // the choice is made at once
    QCOMPARE(keyPress('A', kScanA), 1);
    QCOMPARE(keyRelease('A', kScanA), 1);
    QCOMPARE(keyPress('C', kScanC), 0);
    QCOMPARE(keyRelease('C', kScanC), 0);

    vsim_set_foreground(0x20, 6, "C:\\Windows\\explorer.exe");
    QVERIFY(waitUntilBound('C', kScanC));
    QCOMPARE(keyPress('A', kScanA), 0);
    QCOMPARE(keyRelease('A', kScanA), 0);

    vsim_set_foreground(0x30, 5, "C:\\Games\\GAME.EXE");
    QVERIFY(waitUntilBound('A', kScanA));

    vsim_set_foreground(0x40, 7, nullptr); // a process that cannot be opened
    QVERIFY(waitUntilBound('C', kScanC));
}

void TestEngineHooks::eachPressQueuesOneJob() {
    Tables& t = newTables();
    auto* b = t.binding(t.profile(QString(), 1), 0x1E, ENGINE_ACTION_MACRO);
    t.step(b, 0x30); // B down
    t.step(b, release("B"));
    start_(t.head());
    // Auto-repeat: three presses of a held key, one release.
    QCOMPARE(keyPress('A', kScanA, 10), 1);
    QCOMPARE(keyPress('A', kScanA, 40), 1);
    QCOMPARE(keyPress('A', kScanA, 70), 1);
    QCOMPARE(keyRelease('A', kScanA, 90), 1);
    QVERIFY(vsim_wait_seen(6, 5000));
    QTest::qWait(200); // nothing more may follow
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << "key down vk=42 scan=30 inj"
                 << "key up vk=42 scan=30 inj";
    QCOMPARE(describeSeen(), expected);
}

QTEST_GUILESS_MAIN(TestEngineHooks)
#include "test_engine_hooks.moc"
