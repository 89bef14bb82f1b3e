// The engine through its exports, the way the GUI uses it, on the simulated desktop.
#include "engine.h"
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

// Waits until the engine treats code as bound: a release of a bound trigger is withheld and
// queues nothing, so probing with releases changes nothing.
bool waitUntilBound(uint32_t vk, uint32_t scan, bool bound, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    do {
        if (keyRelease(vk, scan) == (bound ? 1 : 0)) return true;
        QTest::qSleep(5);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

} // namespace

class TestEngineHooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void exportsExactlyTheEntryPoints();
    void boundPressAndReleaseAreWithheld_data();
    void boundPressAndReleaseAreWithheld();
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
        << 0x1001Eu << uint(win::VK_LCONTROL) << uint(win::WM_KEYUP) << true;
    QTest::newRow("left Ctrl binding, right Ctrl")
        << 0x1001Eu << uint(win::VK_RCONTROL) << uint(win::WM_KEYUP) << false;
    QTest::newRow("left Ctrl binding, no modifier")
        << 0x1001Eu << 0u << uint(win::WM_KEYUP) << false;
    QTest::newRow("plain binding, Ctrl held")
        << 0x1Eu << uint(win::VK_LCONTROL) << uint(win::WM_KEYUP) << false;
    QTest::newRow("Alt binding, released as system key")
        << 0x10001Eu << uint(win::VK_LMENU) << uint(win::WM_SYSKEYUP) << true;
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

void TestEngineHooks::injectedInputPasses() {
    Tables& t = newTables();
    t.binding(t.profile(QString(), 1), 0x1E, 0);
    t.binding(t.head(), 0x201, 0);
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
    t.binding(p, 0x201, 0);
    t.binding(p, 0x20D, 0);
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
    t.binding(t.profile(QString(), 1), 0x1002E, 0);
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
    QCOMPARE(keyRelease('A', kScanA), 1);
    QCOMPARE(keyRelease('C', kScanC), 0);

    vsim_set_foreground(0x20, 6, "C:\\Windows\\explorer.exe");
    QVERIFY(waitUntilBound('C', kScanC, true));
    QCOMPARE(keyRelease('A', kScanA), 0);

    vsim_set_foreground(0x30, 5, "C:\\Games\\GAME.EXE");
    QVERIFY(waitUntilBound('A', kScanA, true));

    vsim_set_foreground(0x40, 7, nullptr); // a process that cannot be opened
    QVERIFY(waitUntilBound('C', kScanC, true));
}

void TestEngineHooks::eachPressQueuesOneJob() {
    Tables& t = newTables();
    auto* b = t.binding(t.profile(QString(), 1), 0x1E, ENGINE_ACTION_MACRO);
    t.step(b, 0x30); // B down
    t.step(b, 0x1000030);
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
