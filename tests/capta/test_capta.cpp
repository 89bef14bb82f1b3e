// The recorder library through its two exports, against the simulated desktop: what each
// fed event reports, what is withheld and what reaches the applications.

#include "capta.h"
#include "event_names.h"
#include "modules.h"
#include "sim.h"
#include "sim_driver.h"
#include "winvalues.h"

#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace testing_support;

namespace {

// One hardware event fed to the desktop.
struct Fed {
    // Chooses the route in feed(): vsim_key gets vk and scan, vsim_mouse gets mouse_data. The
    // fields of the other kind stay 0 in the builders below.
    bool keyboard = true;
    uint32_t message = 0;
    uint32_t vk = 0;
    uint32_t scan = 0;
    // The value sits in the high word: 120u << 16 is one wheel notch forward, 0xFF88u << 16 is
    // -120 as a signed 16-bit number, one notch back. For X buttons the high word holds the button
    // number.
    uint32_t mouse_data = 0;
    uint32_t flags = 0;
    // Milliseconds, as a 32-bit count that may wrap. The expected delays are differences of these
    // stamps, so the tests do not depend on how fast they run.
    uint32_t time = 0;
};
using Events = QVector<Fed>;
using Reports = QVector<uint32_t>;

Fed keyDown(uint32_t vk, uint32_t scan, uint32_t time, uint32_t flags = 0) {
    return {true, win::WM_KEYDOWN, vk, scan, 0, flags, time};
}
// Adds LLKHF_UP to the caller's flags, as a real release carries it besides its message.
Fed keyUp(uint32_t vk, uint32_t scan, uint32_t time, uint32_t flags = 0) {
    return {true, win::WM_KEYUP, vk, scan, 0, flags | win::LLKHF_UP, time};
}
// The form Windows gives a key pressed while Alt is down: a WM_SYS message with the Alt flag set.
Fed sysDown(uint32_t vk, uint32_t scan, uint32_t time) {
    return {true, win::WM_SYSKEYDOWN, vk, scan, 0, win::LLKHF_ALTDOWN, time};
}
Fed sysUp(uint32_t vk, uint32_t scan, uint32_t time) {
    return {true, win::WM_SYSKEYUP, vk, scan, 0, win::LLKHF_ALTDOWN | win::LLKHF_UP, time};
}
// The time comes second here, ahead of mouse_data and flags, while vsim_mouse takes it last.
Fed mouse(uint32_t message, uint32_t time, uint32_t mouse_data = 0, uint32_t flags = 0) {
    return {false, message, 0, 0, mouse_data, flags, time};
}

// Keys of the simulated US layout: virtual key and scan code.
constexpr uint32_t kLCtrl = win::VK_LCONTROL, kLCtrlScan = 0x1D;
// Shares its scan code with left Ctrl, so rows that press it also pass LLKHF_EXTENDED, as the
// hardware does. Right and left Alt are the same kind of pair.
constexpr uint32_t kRCtrl = win::VK_RCONTROL, kRCtrlScan = 0x1D;
constexpr uint32_t kRShift = win::VK_RSHIFT, kRShiftScan = 0x36;
constexpr uint32_t kLAlt = win::VK_LMENU, kLAltScan = 0x38;
constexpr uint32_t kRAlt = win::VK_RMENU, kRAltScan = 0x38;
constexpr uint32_t kLWin = win::VK_LWIN, kLWinScan = 0x5B;
constexpr uint32_t kA = 'A', kAScan = 0x1E;
constexpr uint32_t kB = 'B', kBScan = 0x30;
constexpr uint32_t kC = 'C', kCScan = 0x2E;
constexpr uint32_t kZero = '0', kZeroScan = 0x0B;
constexpr uint32_t kF4 = 0x73, kF4Scan = 0x3E;
constexpr uint32_t kF12 = win::VK_F12, kF12Scan = win::SCAN_F12;
constexpr uint32_t kEnter = win::VK_RETURN, kEnterScan = 0x1C;

// Gives back the simulator's verdict: 1 when a hook withheld the event, 0 when it went on to the
// applications. With no hook installed the tests expect 0.
int feed(const Fed& e) {
    return e.keyboard ? vsim_key(e.message, e.vk, e.scan, e.flags, e.time)
                      : vsim_mouse(e.message, e.mouse_data, e.flags, e.time);
}

// Turns reports into text so that a failed QCOMPARE shows hexadecimal codes, in which the delay
// mark 0x80000000 is easy to spot.
QStringList hex(const Reports& reports) {
    QStringList out;
    for (uint32_t r : reports) out << QStringLiteral("0x%1").arg(r, 0, 16);
    return out;
}

// Collects the reports of one recording. The callback finds the collector through a global,
// not through the context, so that a wrong context shows up as a failed comparison.
struct Collector {
    Reports reports;
    // Grows in step with reports, one entry per call, so checkContexts() can test the context of
    // every report.
    QVector<void*> contexts;
    // Optional hook for a test that has to act from inside the library's callback, as
    // callbackEndsRecording() does.
    std::function<void(uint32_t)> onReport;
};
// Null means that reports are dropped. init() and cleanup() clear it, so a test has to set it
// before it can collect anything.
Collector* g_active = nullptr;

// Stores the report before running onReport. A handler that ends the recording therefore still
// leaves the report that triggered it in the list, which the callbackEndsRecording rows expect.
void collect(uint32_t report, void* context) {
    if (!g_active) return;
    Collector* c = g_active;
    c->reports << report;
    c->contexts << context;
    if (c->onReport) c->onReport(report);
}

} // namespace

// The data columns travel through QVariant, so these types must be known to the meta-type system.
// The macro has to stand outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(Fed)
Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(Reports)

class CaptaTest : public QObject {
    Q_OBJECT

public:
    // The result of loading is checked in initTestCase(), where a failure stops the run and shows
    // the loader's error text.
    CaptaTest() : capta_(QStringLiteral("capta")) {}

private:
    Module capta_;
    // Null until initTestCase() resolves it from the library, like removeHook_.
    set_hook_fn setHook_ = nullptr;
    remove_hook_fn removeHook_ = nullptr;
    // init() assigns a fresh value for each row, but the object stays in place, so its address is
    // a stable context to compare against.
    Collector collector_;

    // Starts a recording that reports into collector_ with collector_ as context.
    void start(int delays) {
        // Set before the hooks go in, so that a report arriving right after installation already
        // finds its collector.
        g_active = &collector_;
        // A failing check here returns from start() alone. The test is marked as failed, yet its
        // caller carries on with the next statement.
        QVERIFY(setHook_(delays, collect, &collector_) != 0);
        // Keyboard and mouse are both recorded, with one hook each.
        QCOMPARE(vsim_hook_count(), 2);
    }
    void checkContexts() {
        for (void* context : collector_.contexts)
            QCOMPARE(context, static_cast<void*>(&collector_));
    }

private slots:
    void initTestCase() {
        // Qt skips the remaining tests when this function fails, so they can call both function
        // pointers without checking them.
        QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
        setHook_ = capta_.resolve<set_hook_fn>("set_hook");
        removeHook_ = capta_.resolve<remove_hook_fn>("remove_hook");
        QVERIFY(setHook_);
        QVERIFY(removeHook_);
    }

    // Runs before every data row. Key state, seen events and reports of an earlier row would
    // otherwise leak into the next one's comparison.
    void init() {
        vsim_reset();
        collector_ = Collector{};
        g_active = nullptr;
    }

    // Runs after every row, also after a failed one, whose early return may have left a recording
    // active. The hooks go first, while the collector is still set, and the simulator is reset
    // last.
    void cleanup() {
        if (removeHook_) removeHook_();
        g_active = nullptr;
        vsim_reset();
    }

    void exportsOnlyEntryPoints() {
        QProcess nm;
        // Option -D lists the dynamic symbols and --defined-only drops the imports, which leaves
        // what the library offers to others. A helper function that becomes visible by accident
        // fails the test.
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                        programDir() + QStringLiteral("/capta.so")});
        QVERIFY2(nm.waitForFinished(30000), qPrintable(nm.errorString()));
        QCOMPARE(nm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nm.exitCode(), 0);
        QStringList names;
        const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A symbol line ends with the name, after the address and the type letter. Lines with
            // a single field are no symbols.
            if (fields.size() >= 2) names << fields.last();
        }
        // Makes the comparison independent of the order nm prints in; the expected list is in
        // alphabetical order.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("remove_hook"), QStringLiteral("set_hook")}));
    }

    // Every event withheld; the reports in order.
    void recording_data() {
        QTest::addColumn<int>("delays");
        QTest::addColumn<Events>("events");
        QTest::addColumn<Reports>("reports");

        // Ctrl reports nothing of its own and shows up inside the code of C. With delays on, 0x50
        // is 80 ms, from C's press at 1100 to its release at 1180; the Ctrl press at 1000 does not
        // start the timing.
        const Events ctrlC{keyDown(kLCtrl, kLCtrlScan, 1000), keyDown(kC, kCScan, 1100),
                           keyUp(kC, kCScan, 1180), keyUp(kLCtrl, kLCtrlScan, 1200)};
        QTest::newRow("ctrl+c, delays on")
            << 1 << ctrlC << Reports{code("LCtrl+C"), 0x80000050, release("LCtrl+C")};
        QTest::newRow("ctrl+c, delays off")
            << 0 << ctrlC << Reports{code("LCtrl+C"), release("LCtrl+C")};

        // 620 - 500 = 120 ms, which is 0x78, reported between the press and the release with the
        // top bit as the mark of a delay.
        QTest::newRow("left click, delay between")
            << 1 << Events{mouse(win::WM_LBUTTONDOWN, 500), mouse(win::WM_LBUTTONUP, 620)}
            << Reports{codes::kLeftButton, 0x80000078, release(codes::kLeftButton)};
        // A difference of 0 gives no delay report, even with delays on. Other tests rely on this
        // and use equal stamps to keep delays out of their expected lists.
        QTest::newRow("left click, same time stamp")
            << 1 << Events{mouse(win::WM_LBUTTONDOWN, 500), mouse(win::WM_LBUTTONUP, 500)}
            << Reports{codes::kLeftButton, release(codes::kLeftButton)};
        QTest::newRow("left click, delays off")
            << 0 << Events{mouse(win::WM_LBUTTONDOWN, 500), mouse(win::WM_LBUTTONUP, 620)}
            << Reports{codes::kLeftButton, release(codes::kLeftButton)};
        QTest::newRow("movement only")
            << 1 << Events{mouse(win::WM_MOUSEMOVE, 100), mouse(win::WM_MOUSEMOVE, 200)}
            << Reports{};
        // 0xC8 is 200 ms, from the press at 100 to the release at 300. The movement at 150 neither
        // reports nor restarts the count.
        QTest::newRow("movement is no event between a press and its release")
            << 1
            << Events{mouse(win::WM_RBUTTONDOWN, 100), mouse(win::WM_MOUSEMOVE, 150),
                      mouse(win::WM_RBUTTONUP, 300)}
            << Reports{codes::kRightButton, 0x800000C8, release(codes::kRightButton)};
        // Each button gives a press and a release, while a wheel step is a single report without a
        // release.
        QTest::newRow("other buttons and the wheel")
            << 0
            << Events{mouse(win::WM_MBUTTONDOWN, 1),
                      mouse(win::WM_MBUTTONUP, 2),
                      mouse(win::WM_XBUTTONDOWN, 3, win::XBUTTON2 << 16),
                      mouse(win::WM_XBUTTONUP, 4, win::XBUTTON2 << 16),
                      mouse(win::WM_MOUSEWHEEL, 5, 120u << 16),
                      mouse(win::WM_MOUSEWHEEL, 6, 0xFF88u << 16),
                      mouse(win::WM_MOUSEHWHEEL, 7, 120u << 16)}
            << Reports{codes::kMiddleButton, release(codes::kMiddleButton),
                       codes::kXButton2,     release(codes::kXButton2),
                       codes::kWheelForward, codes::kWheelBackward,
                       codes::kWheelRight};
        // Ctrl is held during the click, but the report is the plain button code. Modifiers join
        // the codes of keys, not those of the mouse.
        QTest::newRow("a click carries no modifiers")
            << 0 << Events{keyDown(kLCtrl, kLCtrlScan, 1), mouse(win::WM_LBUTTONDOWN, 2)}
            << Reports{codes::kLeftButton};

        // The difference is 70000 ms, or 0x11170, and the report carries 0x1170: the part above 16
        // bits is lost and 4464 ms remain.
        QTest::newRow("70 s between events")
            << 1 << Events{keyDown(kA, kAScan, 1000), keyUp(kA, kAScan, 71000)}
            << Reports{code("A"), 0x80001170, release("A")};
        // The subtraction has to be unsigned and 32 bits wide: 0x50 - 0xFFFFFF00 wraps to 0x150,
        // which is 336 ms.
        QTest::newRow("delay across the wrap of the clock")
            << 1 << Events{keyDown(kA, kAScan, 0xFFFFFF00u), keyUp(kA, kAScan, 0x50)}
            << Reports{code("A"), 0x80000150, release("A")};
        // Time 0 is a valid stamp, so it cannot double as a mark for "no event yet". The delay is
        // 100 ms, 0x64.
        QTest::newRow("first event at time 0 still starts the timing")
            << 1 << Events{keyDown(kA, kAScan, 0), keyUp(kA, kAScan, 100)}
            << Reports{code("A"), 0x80000064, release("A")};
        // 400 - 100 = 300 ms, or 0x12C. The Ctrl press and release at 150 and 180 report nothing,
        // so they do not move the starting point. Ctrl is also up again when A is released, so
        // that code is plain.
        QTest::newRow("delay counts from the last reported event")
            << 1
            << Events{keyDown(kA, kAScan, 100), keyDown(kLCtrl, kLCtrlScan, 150),
                      keyUp(kLCtrl, kLCtrlScan, 180), keyUp(kA, kAScan, 400)}
            << Reports{code("A"), 0x8000012C, release("A")};

        QTest::newRow("modifier released before the key")
            << 0
            << Events{keyDown(kLCtrl, kLCtrlScan, 1), keyUp(kLCtrl, kLCtrlScan, 2),
                      keyDown(kC, kCScan, 3)}
            << Reports{code("C")};
        // Enter's extended flag becomes the Ext part of the code, which sets the keypad's Enter
        // apart from the main one.
        QTest::newRow("right ctrl with extended enter")
            << 0
            << Events{keyDown(kRCtrl, kRCtrlScan, 1, win::LLKHF_EXTENDED),
                      keyDown(kEnter, kEnterScan, 2, win::LLKHF_EXTENDED)}
            << Reports{code("RCtrl+Ext+RETURN")};
        // The release is compared with sysRelease(), not release(): a key let go as a system key
        // has a release code of its own.
        QTest::newRow("alt+f4 as system keys")
            << 0
            << Events{sysDown(kLAlt, kLAltScan, 1), sysDown(kF4, kF4Scan, 2),
                      sysUp(kF4, kF4Scan, 3), sysUp(kLAlt, kLAltScan, 4)}
            << Reports{code("LAlt+F4"), sysRelease("LAlt+F4")};
        QTest::newRow("several modifiers")
            << 0
            << Events{keyDown(kRShift, kRShiftScan, 1), keyDown(kLWin, kLWinScan, 2),
                      keyDown(kRAlt, kRAltScan, 3, win::LLKHF_EXTENDED), keyDown(kB, kBScan, 4)}
            << Reports{code("RShift+RAlt+LWin+B")};
        // With scan code 0 the code has to come from the virtual key, so the reports equal those
        // of an A fed with its real scan code.
        QTest::newRow("scan code 0 is looked up")
            << 0 << Events{keyDown(kA, 0, 1), keyUp(kA, 0, 2)} << Reports{code("A"), release("A")};
        // Its code would be 0, which the GUI takes for the end of the recording.
        QTest::newRow("a key without any scan code reports nothing")
            << 0 << Events{keyDown(0xFF, 0, 1), keyUp(0xFF, 0, 2), keyDown(kA, kAScan, 3)}
            << Reports{code("A")};
        // Written as plain numbers instead of through code() and release(): the release is the
        // press code 0x0B plus 0x1000000.
        QTest::newRow("scan code 11 like any other key")
            << 0 << Events{keyDown(kZero, kZeroScan, 1), keyUp(kZero, kZeroScan, 2)}
            << Reports{0x0B, 0x100000B};
        // Deltas whose low byte is 2 or 3 would add up to an X button's code.
        QTest::newRow("high-resolution wheel deltas report nothing")
            << 1
            << Events{mouse(win::WM_MOUSEWHEEL, 1, 2u << 16),
                      mouse(win::WM_MOUSEWHEEL, 2, 3u << 16),
                      mouse(win::WM_MOUSEWHEEL, 3, 0xFF02u << 16),
                      mouse(win::WM_MOUSEWHEEL, 4, 0xFF03u << 16),
                      mouse(win::WM_MOUSEWHEEL, 10, 120u << 16)}
            << Reports{codes::kWheelForward};
    }

    void recording() {
        QFETCH(int, delays);
        QFETCH(Events, events);
        QFETCH(Reports, reports);

        start(delays);
        // Every event must be withheld, including those that report nothing, such as modifiers and
        // movement.
        for (int i = 0; i < events.size(); ++i)
            QVERIFY2(feed(events[i]) == 1, qPrintable(QStringLiteral("event %1 passed").arg(i)));
        QCOMPARE(hex(collector_.reports), hex(reports));
        QCOMPARE(describeSeen(), QStringList{});
        // None of these rows contains F12, so the recording must still be running at the end.
        QCOMPARE(vsim_hook_count(), 2);
        checkContexts();
    }

    // F12 ends the recording whatever the modifiers; afterwards input reaches the
    // applications again and nothing more is reported.
    void f12Ends_data() {
        QTest::addColumn<int>("delays");
        QTest::addColumn<Events>("before");
        QTest::addColumn<Fed>("f12");
        QTest::addColumn<Reports>("reports");

        // Reports{0} is a list holding the one report 0, the mark for the end of the recording,
        // unlike the empty list Reports{}.
        QTest::newRow("press") << 1 << Events{} << keyDown(kF12, kF12Scan, 10) << Reports{0};
        QTest::newRow("press with left ctrl held") << 1 << Events{keyDown(kLCtrl, kLCtrlScan, 5)}
                                                   << keyDown(kF12, kF12Scan, 10) << Reports{0};
        QTest::newRow("press with right alt and right shift held")
            << 1
            << Events{keyDown(kRAlt, kRAltScan, 5, win::LLKHF_EXTENDED),
                      keyDown(kRShift, kRShiftScan, 6)}
            << keyDown(kF12, kF12Scan, 10) << Reports{0};
        QTest::newRow("system key press with alt held")
            << 1 << Events{sysDown(kLAlt, kLAltScan, 5)} << sysDown(kF12, kF12Scan, 10)
            << Reports{0};
        QTest::newRow("release, its press before the recording")
            << 1 << Events{} << keyUp(kF12, kF12Scan, 10) << Reports{0};
        QTest::newRow("scan code 0, looked up")
            << 1 << Events{} << keyDown(kF12, 0, 10) << Reports{0};
        // F12 comes 700 ms after A's release, yet 0 follows that release directly. The 0x64 in the
        // list is the 100 ms between A's press and release.
        QTest::newRow("no delay before the end")
            << 1 << Events{keyDown(kA, kAScan, 100), keyUp(kA, kAScan, 200)}
            << keyDown(kF12, kF12Scan, 900) << Reports{code("A"), 0x80000064, release("A"), 0};
    }

    void f12Ends() {
        QFETCH(int, delays);
        QFETCH(Events, before);
        QFETCH(Fed, f12);
        QFETCH(Reports, reports);

        start(delays);
        // These events are withheld, so none of them may turn up in the list of seen events below.
        for (const Fed& e : before) QCOMPARE(feed(e), 1);
        // A release of F12 whose press reached the system passes, or F12 would stay down.
        const bool release = f12.message == win::WM_KEYUP || f12.message == win::WM_SYSKEYUP;
        QCOMPARE(feed(f12), release ? 0 : 1);
        // The hooks are already gone when the F12 event returns, without a call to remove_hook.
        QCOMPARE(vsim_hook_count(), 0);
        QCOMPARE(hex(collector_.reports), hex(reports));
        checkContexts();

        QCOMPARE(keyPress(kA, kAScan, 2000), 0);
        QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 2001), 0);
        QCOMPARE(vsim_mouse(win::WM_MOUSEMOVE, 0, 0, 2002), 0);
        // Numbers are in hexadecimal: vk=41 is A, 201 is WM_LBUTTONDOWN and 200 is WM_MOUSEMOVE.
        QStringList after{QStringLiteral("key down vk=41 scan=1e"),
                          QStringLiteral("mouse 201 data=0"), QStringLiteral("mouse 200 data=0")};
        // The passed F12 release reached the applications before the later input, so it heads the
        // list.
        if (release) after.prepend(QStringLiteral("key up vk=7b scan=58"));
        QCOMPARE(describeSeen(), after);
        removeHook_(); // the GUI's later call finds nothing to remove
        QCOMPARE(hex(collector_.reports), hex(reports));
    }

    // Synthesised input goes through unrecorded and leaves the recording running.
    void injectedPasses_data() {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QVector<int>>("withheld");
        QTest::addColumn<Reports>("reports");

        // Used without LLKHF_INJECTED, so these rows show that this flag alone is enough to let an
        // event pass.
        const uint32_t lower = win::LLKHF_LOWER_IL_INJECTED;
        QTest::newRow("key") << Events{keyDown(kA, kAScan, 1, win::LLKHF_INJECTED),
                                       keyUp(kA, kAScan, 2, win::LLKHF_INJECTED)}
                             << QVector<int>{0, 0} << Reports{};
        QTest::newRow("key from lower integrity")
            << Events{keyDown(kA, kAScan, 1, lower), keyUp(kA, kAScan, 2, lower)}
            << QVector<int>{0, 0} << Reports{};
        QTest::newRow("click") << Events{mouse(win::WM_LBUTTONDOWN, 1, 0, win::LLMHF_INJECTED),
                                         mouse(win::WM_LBUTTONUP, 2, 0, win::LLMHF_INJECTED)}
                               << QVector<int>{0, 0} << Reports{};
        QTest::newRow("wheel from lower integrity")
            << Events{mouse(win::WM_MOUSEWHEEL, 1, 120u << 16, win::LLMHF_LOWER_IL_INJECTED)}
            << QVector<int>{0} << Reports{};
        // The injected Ctrl goes to the system and stays out of the recorder's modifiers, so the
        // real C that follows is reported bare.
        QTest::newRow("injected modifier is not held")
            << Events{keyDown(kLCtrl, kLCtrlScan, 1, win::LLKHF_INJECTED), keyDown(kC, kCScan, 2)}
            << QVector<int>{0, 1} << Reports{code("C")};
        // A is still withheld and reported after the injected F12, which proves that the recording
        // goes on.
        QTest::newRow("injected f12 does not end")
            << Events{keyDown(kF12, kF12Scan, 1, win::LLKHF_INJECTED), keyDown(kA, kAScan, 2)}
            << QVector<int>{0, 1} << Reports{code("A")};
        // Movement is the exception: it is withheld even when injected, while injected keys,
        // clicks and wheel steps pass.
        QTest::newRow("injected movement is withheld too")
            << Events{mouse(win::WM_MOUSEMOVE, 1, 0, win::LLMHF_INJECTED)} << QVector<int>{1}
            << Reports{};
    }

    void injectedPasses() {
        QFETCH(Events, events);
        QFETCH(QVector<int>, withheld);
        QFETCH(Reports, reports);

        start(1);
        int passed = 0;
        for (int i = 0; i < events.size(); ++i) {
            QCOMPARE(feed(events[i]), withheld[i]);
            if (!withheld[i]) ++passed;
        }
        QCOMPARE(hex(collector_.reports), hex(reports));
        // Each event let through must have arrived exactly once, so the number seen equals the
        // number of zeros returned.
        QCOMPARE(seen().size(), passed);
        QCOMPARE(vsim_hook_count(), 2);
    }

    // Modifiers already down when the recording starts count from its first event. Keys and
    // buttons already down reached the system pressed: their releases pass, unreported, or
    // they would stay down for good.
    void heldAtStart_data() {
        QTest::addColumn<Events>("held");
        QTest::addColumn<Events>("events");
        QTest::addColumn<QVector<int>>("withheld");
        QTest::addColumn<Reports>("reports");

        // Both events carry time 10. The recording runs with delays on, so equal stamps keep delay
        // reports out of the list; other rows here do the same.
        QTest::newRow("left ctrl")
            << Events{keyDown(kLCtrl, kLCtrlScan, 1)}
            << Events{keyDown(kC, kCScan, 10), keyUp(kC, kCScan, 10)} << QVector<int>{1, 1}
            << Reports{code("LCtrl+C"), release("LCtrl+C")};
        // Ctrl's press reached the system before the start, so its release passes with 0. From
        // then on Ctrl no longer counts, and C's release is reported without it.
        QTest::newRow("left ctrl released while recording")
            << Events{keyDown(kLCtrl, kLCtrlScan, 1)}
            << Events{keyDown(kC, kCScan, 10), keyUp(kLCtrl, kLCtrlScan, 10), keyUp(kC, kCScan, 10)}
            << QVector<int>{1, 0, 1} << Reports{code("LCtrl+C"), release("C")};
        // The repeated Ctrl press is withheld, but that does not make the key the recording's own:
        // its release still has to pass, because the system saw the first press.
        QTest::newRow("left ctrl repeated and released while recording")
            << Events{keyDown(kLCtrl, kLCtrlScan, 1)}
            << Events{keyDown(kLCtrl, kLCtrlScan, 10), keyDown(kC, kCScan, 10),
                      keyUp(kC, kCScan, 10), keyUp(kLCtrl, kLCtrlScan, 10)}
            << QVector<int>{1, 1, 1, 0} << Reports{code("LCtrl+C"), release("LCtrl+C")};
        QTest::newRow("right shift and left win")
            << Events{keyDown(kRShift, kRShiftScan, 1), keyDown(kLWin, kLWinScan, 2)}
            << Events{keyDown(kC, kCScan, 10)} << QVector<int>{1} << Reports{code("RShift+LWin+C")};
        QTest::newRow("released before the start")
            << Events{keyDown(kLCtrl, kLCtrlScan, 1), keyUp(kLCtrl, kLCtrlScan, 2)}
            << Events{keyDown(kC, kCScan, 10)} << QVector<int>{1} << Reports{code("C")};
        // The release at 10 passes unreported and does not start the timing. The click at 20
        // begins and ends inside the recording, so it is withheld and reported in full, with no
        // delay in front.
        QTest::newRow("left button: Start record acts on its press")
            << Events{mouse(win::WM_LBUTTONDOWN, 1)}
            << Events{mouse(win::WM_LBUTTONUP, 10), mouse(win::WM_LBUTTONDOWN, 20),
                      mouse(win::WM_LBUTTONUP, 20)}
            << QVector<int>{0, 1, 1} << Reports{codes::kLeftButton, release(codes::kLeftButton)};
        QTest::newRow("key") << Events{keyDown(kA, kAScan, 1)} << Events{keyUp(kA, kAScan, 10)}
                             << QVector<int>{0} << Reports{};
    }

    void heldAtStart() {
        QFETCH(Events, held);
        QFETCH(Events, events);
        QFETCH(QVector<int>, withheld);
        QFETCH(Reports, reports);

        for (const Fed& e : held) QCOMPARE(feed(e), 0); // no hook yet: sets the key state
        // Has to come after the held events, since the recording must find them already down when
        // it starts.
        start(1);
        for (int i = 0; i < events.size(); ++i)
            QVERIFY2(feed(events[i]) == withheld[i], qPrintable(QString::number(i)));
        QCOMPARE(hex(collector_.reports), hex(reports));
        // The releases that passed must have cleared the system's key state; a withheld one would
        // leave the button or A down here.
        QVERIFY(!vsim_key_down(win::VK_LBUTTON));
        QVERIFY(!vsim_key_down(kA));
    }

    // A second start while recording replaces the hooks instead of stacking them, and starts
    // from a clean state.
    void restartReplacesHooks() {
        start(1);
        QCOMPARE(feed(keyDown(kLCtrl, kLCtrlScan, 50)), 1);
        QCOMPARE(feed(keyDown(kA, kAScan, 100)), 1);
        QCOMPARE(hex(collector_.reports), hex(Reports{code("LCtrl+A")}));

        Collector second;
        // Switched before the second set_hook, so a report sent under the new recording cannot
        // land in the first collector.
        g_active = &second;
        QVERIFY(setHook_(1, collect, &second) != 0);
        // Two hooks, not four: the second start takes the place of the first one, without a
        // remove_hook in between.
        QCOMPARE(vsim_hook_count(), 2);
        // The withheld Ctrl press never reached the key state, and the timing starts over. A's
        // press belongs to the first recording: its release is not this one's to report.
        QCOMPARE(feed(keyUp(kA, kAScan, 500)), 0);
        // B is reported as a bare code: no LCtrl from the first recording and no delay, although
        // A's release passed 100 ms earlier.
        QCOMPARE(feed(keyDown(kB, kBScan, 600)), 1);
        QCOMPARE(hex(second.reports), hex(Reports{code("B")}));
        QCOMPARE(second.contexts, QVector<void*>{&second});
        QCOMPARE(hex(collector_.reports), hex(Reports{code("LCtrl+A")}));

        // One call is enough after two starts, since no hooks were stacked.
        removeHook_();
        QCOMPARE(vsim_hook_count(), 0);
        QCOMPARE(keyPress(kA, kAScan, 600), 0);
    }

    // Without a callback everything is withheld and nothing reported, until the end.
    void nullCallback_data() {
        QTest::addColumn<bool>("endWithF12");
        QTest::newRow("ended by remove_hook") << false;
        QTest::newRow("ended by f12") << true;
    }

    void nullCallback() {
        QFETCH(bool, endWithF12);

        g_active = &collector_; // would catch any stray report
        // A missing callback is no reason to refuse the start: the result is still non-zero and
        // both hooks work.
        QVERIFY(setHook_(1, nullptr, nullptr) != 0);
        const Events events{keyDown(kLCtrl, kLCtrlScan, 1),  keyDown(kA, kAScan, 100),
                            keyUp(kA, kAScan, 200),          mouse(win::WM_MOUSEMOVE, 250),
                            mouse(win::WM_LBUTTONDOWN, 300), mouse(win::WM_LBUTTONUP, 400)};
        for (const Fed& e : events) QCOMPARE(feed(e), 1);
        QCOMPARE(describeSeen(), QStringList{});

        if (endWithF12)
            QCOMPARE(feed(keyDown(kF12, kF12Scan, 500)), 1);
        else
            removeHook_();
        QCOMPARE(vsim_hook_count(), 0);
        QCOMPARE(keyPress(kA, kAScan, 600), 0);
        QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 700), 0);
        // The key press and the click fed after the end; nothing from the recording itself may be
        // among them.
        QCOMPARE(seen().size(), 2);
        QCOMPARE(collector_.reports, Reports{});
    }

    void removeHookTwice() {
        start(1);
        QCOMPARE(feed(keyDown(kA, kAScan, 100)), 1);
        removeHook_();
        removeHook_();
        QCOMPARE(vsim_hook_count(), 0);
        // A's press was withheld, but the recording is over, so its release passes like any other
        // input and adds no report.
        QCOMPARE(keyRelease(kA, kAScan, 200), 0);
        QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 300), 0);
        QCOMPARE(seen().size(), 2);
        QCOMPARE(hex(collector_.reports), hex(Reports{code("A")}));
    }

    // On the Linux desktops the hooks run on a thread of their own, so F12 can end a
    // recording while set_hook is still installing its hooks: the recording still ends, and
    // no hook or timer of it stays behind to outlive it.
    void f12DuringStartLeavesNothing() {
        std::atomic<bool> stop{false};
        // Presses F12 without a pause from a second thread, so that over many rounds some presses
        // fall inside set_hook while it is installing.
        std::thread presser([&stop] {
            for (uint32_t t = 1; !stop; t += 2) {
                vsim_key(win::WM_KEYDOWN, kF12, kF12Scan, 0, t);
                vsim_key(win::WM_KEYUP, kF12, kF12Scan, win::LLKHF_UP, t + 1);
                // Empties the simulator's list of seen events once every 1000 presses, since t
                // grows by 2, so the loop does not pile them up.
                if (t % 2000 == 1) vsim_seen_clear();
            }
        });
        // Waits up to five seconds for hooks and timers to reach 0 together, because the recording
        // ends on another thread, at a moment this one cannot know.
        auto settled = [] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (vsim_hook_count() != 0 || vsim_timer_count() != 0) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            return true;
        };
        // The number of the first round that did not settle, or -1 while none has failed.
        int left = -1;
        for (int round = 0; round < 300 && left < 0; ++round) {
            // The callback is null, so no report touches the collector from another thread.
            // Nothing here calls remove_hook either: F12 alone has to end each round.
            setHook_(1, nullptr, nullptr);
            if (!settled()) left = round;
        }
        // Stop and join come before the check, because a failing QVERIFY2 returns at once and
        // destroying a thread that is still joinable terminates the program.
        stop = true;
        presser.join();
        QVERIFY2(left < 0, qPrintable(QStringLiteral("round %1: %2 hooks and %3 timers left")
                                          .arg(left)
                                          .arg(vsim_hook_count())
                                          .arg(vsim_timer_count())));
    }

    // The callback ends the recording from inside itself (the GUI's countdown does): the
    // event in hand stays withheld, nothing more is reported, later input passes.
    void callbackEndsRecording_data() {
        // The report value at which the callback calls remove_hook.
        QTest::addColumn<uint32_t>("stopAt");
        QTest::addColumn<Events>("events");
        QTest::addColumn<QVector<int>>("withheld");
        QTest::addColumn<Reports>("reports");

        // 0x1E is the report for A's press. That press stays withheld, and the release, coming
        // after the end, passes unreported.
        QTest::newRow("at an event")
            << 0x1Eu << Events{keyDown(kA, kAScan, 100), keyUp(kA, kAScan, 200)}
            << QVector<int>{1, 0} << Reports{code("A")};
        // The delay of 100 ms, 0x64, is reported ahead of A's release and ends the recording
        // there. The release is still withheld, but its own report is no longer sent; B then
        // passes.
        QTest::newRow("at a delay")
            << 0x80000064u
            << Events{keyDown(kA, kAScan, 100), keyUp(kA, kAScan, 200), keyDown(kB, kBScan, 300)}
            << QVector<int>{1, 1, 0} << Reports{code("A"), 0x80000064};
        QTest::newRow("at a click")
            << codes::kLeftButton
            << Events{mouse(win::WM_LBUTTONDOWN, 100), mouse(win::WM_LBUTTONUP, 100)}
            << QVector<int>{1, 0} << Reports{codes::kLeftButton};
        // Here the library is already ending the recording when the callback asks for the same, so
        // the two must not get in each other's way.
        QTest::newRow("at the end")
            << 0u << Events{keyDown(kF12, kF12Scan, 100), keyDown(kA, kAScan, 200)}
            << QVector<int>{1, 0} << Reports{0};
    }

    void callbackEndsRecording() {
        QFETCH(uint32_t, stopAt);
        QFETCH(Events, events);
        QFETCH(QVector<int>, withheld);
        QFETCH(Reports, reports);

        remove_hook_fn removeHook = removeHook_;
        // The handler refers to this function's locals, so it may run only while the function
        // does. init() drops it with the old collector before the next row.
        collector_.onReport = [&](uint32_t report) {
            if (report == stopAt) removeHook();
        };
        start(1);
        for (int i = 0; i < events.size(); ++i) QCOMPARE(feed(events[i]), withheld[i]);
        QCOMPARE(hex(collector_.reports), hex(reports));
        QCOMPARE(vsim_hook_count(), 0);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CaptaTest)
#include "test_capta.moc"
