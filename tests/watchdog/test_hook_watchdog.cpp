// Hooks that the desktop drops (as Windows drops a low-level hook that overran its time-out)
// are noticed by the engine and the recorder and installed again.
#include "capta.h"
#include "engine.h"
#include "event_code.h"
#include "modules.h"
#include "sim_driver.h"
#include "tables.h"

#include <QtTest>

using namespace testing_support;

namespace {

constexpr uint32_t kScanA = 0x1E;
constexpr uint32_t kCodeA = 0x1E; // key A, no modifiers
constexpr uint32_t kCodeX1 = codes::kXButton1;
constexpr uint32_t kX1 = 0x00010000; // mouseData of X button 1

int pressA() {
    const int withheld = keyPress(0, kScanA);
    keyRelease(0, kScanA);
    return withheld;
}

int clickX1() {
    const int withheld = vsim_mouse(win::WM_XBUTTONDOWN, kX1, 0, 0);
    vsim_mouse(win::WM_XBUTTONUP, kX1, 0, 0);
    return withheld;
}

// Waits until the desktop's clock has moved on, so that the next input is newer than the
// hooks' last call.
void nextTick() {
    const uint32_t start = vsim_tick();
    while (vsim_tick() == start) QTest::qSleep(1);
}

QStringList debugLines() {
    QStringList lines;
    char buffer[256];
    for (size_t i = 0; i < vsim_debug_count(); ++i) {
        vsim_debug_get(i, buffer, sizeof buffer);
        lines << QString::fromUtf8(buffer);
    }
    return lines;
}

} // namespace

class TestHookWatchdog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void lostHooksAreInstalledAgain_data();
    void lostHooksAreInstalledAgain();
    void reinstallKeepsWithheldPresses();

private:
    // Starts the library of the row ("engine" or "capta") with A and X1 withheld.
    void startLibrary(const QString& library);
    void stopLibrary(const QString& library);

    Module engine_{QStringLiteral("engine")};
    Module capta_{QStringLiteral("capta")};
    start_engine_fn start_ = nullptr;
    stop_engine_fn stop_ = nullptr;
    set_hook_fn setHook_ = nullptr;
    remove_hook_fn removeHook_ = nullptr;
    std::unique_ptr<Tables> tables_;
};

void TestHookWatchdog::initTestCase() {
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
    start_ = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    setHook_ = capta_.resolve<set_hook_fn>("set_hook");
    removeHook_ = capta_.resolve<remove_hook_fn>("remove_hook");
    QVERIFY(start_ && stop_ && setHook_ && removeHook_);
}

void TestHookWatchdog::cleanup() {
    stop_();
    removeHook_();
    tables_.reset();
    vsim_reset();
}

void TestHookWatchdog::startLibrary(const QString& library) {
    if (library == QLatin1String("engine")) {
        tables_ = std::make_unique<Tables>();
        engine_profile* p = tables_->profile(QString(), 1);
        tables_->binding(p, kCodeA, 0); // action 0: the job does nothing
        tables_->binding(p, kCodeX1, 0);
        QVERIFY(start_(tables_->head()) != 0);
    } else {
        // A recording withholds everything; nothing is reported to a null callback.
        QVERIFY(setHook_(1, nullptr, nullptr) != 0);
    }
}

void TestHookWatchdog::stopLibrary(const QString& library) {
    if (library == QLatin1String("engine"))
        stop_();
    else
        removeHook_();
}

void TestHookWatchdog::lostHooksAreInstalledAgain_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<uint>("dropped"); // VSIM_KEYBOARD | VSIM_MOUSE bits, 0: none
    // Input after the drop, in order: k a key stroke, m a click, each on a later tick.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("reinstalled");

    for (const char* library : {"engine", "capta"}) {
        QTest::addRow("%s keyboard dropped", library)
            << library << uint(VSIM_KEYBOARD) << "k" << true;
        QTest::addRow("%s mouse dropped", library) << library << uint(VSIM_MOUSE) << "m" << true;
        QTest::addRow("%s both dropped", library)
            << library << uint(VSIM_KEYBOARD | VSIM_MOUSE) << "mk" << true;
        QTest::addRow("%s keyboard dropped, typing last", library)
            << library << uint(VSIM_KEYBOARD) << "mk" << true;
        // The sign is input newer than the hooks' last call: while the mouse hook saw the
        // latest input, a lost keyboard hook shows only once a key stroke comes last.
        QTest::addRow("%s keyboard dropped, mouse last", library)
            << library << uint(VSIM_KEYBOARD) << "km" << false;
        // Quiet desktop: no input the hooks missed, so nothing is done.
        QTest::addRow("%s dropped, no input since", library)
            << library << uint(VSIM_KEYBOARD) << "" << false;
        // Hooks alive and seeing every input: never installed again.
        QTest::addRow("%s nothing dropped", library) << library << 0u << "km" << false;
    }
}

void TestHookWatchdog::lostHooksAreInstalledAgain() {
    QFETCH(QString, library);
    QFETCH(uint, dropped);
    QFETCH(QString, input);
    QFETCH(bool, reinstalled);

    startLibrary(library);
    QCOMPARE(vsim_hook_count(), 2);
    QCOMPARE(vsim_timer_count(), 1);
    QCOMPARE(pressA(), 1);
    QCOMPARE(clickX1(), 1);

    int left = 2;
    if (dropped & VSIM_KEYBOARD) left -= vsim_drop_hooks(VSIM_KEYBOARD);
    if (dropped & VSIM_MOUSE) left -= vsim_drop_hooks(VSIM_MOUSE);
    QCOMPARE(vsim_hook_count(), left);

    for (const QChar device : input) {
        nextTick();
        // Input of a device whose hook is gone reaches the applications.
        if (device == QLatin1Char('k'))
            QCOMPARE(pressA(), (dropped & VSIM_KEYBOARD) ? 0 : 1);
        else
            QCOMPARE(clickX1(), (dropped & VSIM_MOUSE) ? 0 : 1);
    }

    QCOMPARE(vsim_run_timers(), 1);
    const QString line = library == QLatin1String("engine")
                             ? QStringLiteral("vornik engine: input hooks lost, installed again")
                             : QStringLiteral("vornik recorder: input hooks lost, installed again");
    QCOMPARE(debugLines(), reinstalled ? QStringList{line} : QStringList{});
    if (reinstalled) {
        QCOMPARE(vsim_hook_count(), 2);
        QCOMPARE(pressA(), 1);
        QCOMPARE(clickX1(), 1);
        // Once installed again, a quiet round changes nothing.
        QCOMPARE(vsim_run_timers(), 1);
        QCOMPARE(debugLines().size(), 1);
        QCOMPARE(vsim_hook_count(), 2);
    } else {
        QCOMPARE(vsim_hook_count(), left);
    }

    stopLibrary(library);
    QCOMPARE(vsim_hook_count(), 0);
    QCOMPARE(vsim_timer_count(), 0);
    // Nothing is left down for the system.
    QVERIFY(!vsim_key_down(0x41));
    QVERIFY(!vsim_key_down(0x05 /* VK_XBUTTON1 */));
}

void TestHookWatchdog::reinstallKeepsWithheldPresses() {
    // A press withheld before the loss keeps its mark: its release, after the hooks were
    // installed again, is withheld too, and the key never reaches the system half pressed.
    startLibrary(QStringLiteral("engine"));
    QCOMPARE(keyPress(0, kScanA), 1);
    QCOMPARE(vsim_drop_hooks(VSIM_KEYBOARD), 1);
    nextTick();
    vsim_mouse(win::WM_MOUSEMOVE, 0, 0, 0); // seen by the mouse hook: nothing lost there
    nextTick();
    keyPress(0, 0x30); // B, which no hook sees
    keyRelease(0, 0x30);
    QCOMPARE(vsim_run_timers(), 1);
    QCOMPARE(vsim_hook_count(), 2);
    QCOMPARE(keyRelease(0, kScanA), 1);
    QVERIFY(!vsim_key_down(0x41));

    stop_();
    QCOMPARE(vsim_timer_count(), 0);
    QCOMPARE(vsim_run_timers(), 0);
    QCOMPARE(vsim_hook_count(), 0);
}

QTEST_GUILESS_MAIN(TestHookWatchdog)
#include "test_hook_watchdog.moc"
