// The action worker through the engine's exports: macro playback, shell actions, paste, and
// stopping in the middle of a macro, on the simulated desktop.
#include "event_names.h"
#include "worker_support.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <vector>

using namespace testing_support;
using namespace worker_tests;

namespace {

// One macro step. The delay is in milliseconds and runs after the code's input, so
// {code("LCtrl+C"), 10000} presses first and then waits ten seconds. Code 0 sends nothing and just
// waits.
struct Step {
    uint32_t code, delay;
};
using Steps = QVector<Step>;

} // namespace

// Lets Steps travel through a test data column. It must stand at global scope, because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(Steps)

class TestWorkerActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void macroReplaysSteps_data();
    void macroReplaysSteps();
    void workerLeftBehindReadsNoTables();
    void emptyActionsDoNothing_data();
    void emptyActionsDoNothing();
    void shellActions_data();
    void shellActions();
    void pasteReplacesClipboardAndSendsCtrlV();
    void stopCutsAMacroShortAndReleasesWhatItHeld_data();
    void stopCutsAMacroShortAndReleasesWhatItHeld();

private:
    // Plays steps bound to F1, followed by the marker macro; returns what the applications saw
    // before the marker.
    QStringList play(const Steps& steps, uint32_t time = 1000);

    // Tables live until the engine is stopped in cleanup().
    Tables& newTables() {
        // Held by pointer so that a growing vector doesn't move earlier tables: the engine keeps
        // the head it was given, and a test may add a second set.
        tables_.push_back(std::make_unique<Tables>());
        return *tables_.back();
    }

    EngineExports engine_;
    std::vector<std::unique_ptr<Tables>> tables_;
};

// A failure here makes Qt Test skip the test functions, so they can call the exports without
// checking them again.
void TestWorkerActions::initTestCase() {
    QVERIFY2(engine_.module.loaded(), qPrintable(engine_.module.error()));
    QVERIFY(engine_.resolve());
}

// Also runs after a failed check has left a test early with the engine still going. The stop must
// come before the tables are freed, and the reset last, so that inputs released by the stop don't
// reach the next test.
void TestWorkerActions::cleanup() {
    engine_.stop();
    tables_.clear();
    vsim_reset();
}

// Relies on the worker playing actions in the order they were triggered: once the marker's inputs
// are the last ones seen, the steps before it are finished, and even a macro that sends nothing
// has a definite end.
QStringList TestWorkerActions::play(const Steps& steps, uint32_t time) {
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    auto* b = t.binding(p, kF1.scan, ENGINE_ACTION_MACRO);
    for (const Step& s : steps) t.step(b, s.code, s.delay);
    bindMarker(t, p, kF2);
    engine_.start(t.head());
    // The returned line matches no expected list, so the caller's comparison fails with the reason
    // in its output. The engine is left for cleanup() to stop.
    if (!tap(kF1, time) || !tap(kF2)) return {QStringLiteral("trigger not captured")};

    const QStringList marker = markerLines();
    QElapsedTimer timer;
    // Each pass waits up to 100 ms for one input more than there are now, and the loop gives up
    // after ten seconds. With fewer than two inputs seen, qMax keeps the start at 0 instead of a
    // negative index.
    timer.start();
    // The marker's two inputs come last; wait for them to show up at the end.
    while (describeSeen().mid(qMax(0, describeSeen().size() - 2)) != marker &&
           timer.elapsed() < 10000)
        vsim_wait_seen(vsim_seen_count() + 1, 100);
    // Stopped before the final look, so the list can't grow while it is examined. An input
    // arriving after the marker would push it from the end and be reported below.
    engine_.stop();
    QStringList seenLines = describeSeen();
    if (seenLines.mid(qMax(0, seenLines.size() - 2)) != marker)
        return seenLines << QStringLiteral("(marker never came)");
    // Drops the marker's own two lines, its key down and key up.
    seenLines.removeLast();
    seenLines.removeLast();
    return seenLines;
}

void TestWorkerActions::macroReplaysSteps_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");
    const QString ctrlDown = "key down vk=a2 scan=00 inj", ctrlUp = "key up vk=a2 scan=00 inj";
    const QString shiftDown = "key down vk=a0 scan=00 inj", shiftUp = "key up vk=a0 scan=00 inj";
    const QString altDown = "key down vk=a4 scan=00 inj", altUp = "key up vk=a4 scan=00 inj";
    const QString cDown = "key down vk=43 scan=2e inj", cUp = "key up vk=43 scan=2e inj";
    const QString aDown = "key down vk=41 scan=1e inj", aUp = "key up vk=41 scan=1e inj";

    // The release step still names Ctrl, so Ctrl stays down past it and goes up when the macro
    // ends.
    QTest::newRow("Ctrl+C, Ctrl released at the end")
        << Steps{{code("LCtrl+C"), 0}, {release("LCtrl+C"), 0}}
        << QStringList{ctrlDown, cDown, cUp, ctrlUp};
    // Code 0 names no modifiers either, yet it must not count as a step without them: the expected
    // inputs equal those of the row above.
    QTest::newRow("pure wait keeps the modifiers")
        << Steps{{code("LCtrl+C"), 0}, {0, 30}, {release("LCtrl+C"), 0}}
        << QStringList{ctrlDown, cDown, cUp, ctrlUp};
    QTest::newRow("left Ctrl to left Shift in bit order")
        << Steps{{code("LCtrl+A"), 0},
                 {release("LCtrl+A"), 0},
                 {code("LShift+A"), 0},
                 {release("LShift+A"), 0}}
        << QStringList{ctrlDown, aDown, aUp, ctrlUp, shiftDown, aDown, aUp, shiftUp};
    // Ctrl comes before Shift both going down and going up; the release isn't the press order
    // reversed.
    QTest::newRow("two modifiers pressed and released in bit order")
        << Steps{{code("LCtrl+LShift+A"), 0}, {release("LCtrl+LShift+A"), 0}}
        << QStringList{ctrlDown, shiftDown, aDown, aUp, ctrlUp, shiftUp};
    // Ctrl has to go up before C goes down, or the applications would see Ctrl+C instead of a
    // plain C.
    QTest::newRow("step without modifiers releases them first")
        << Steps{{code("LCtrl+A"), 0}, {release("LCtrl+A"), 0}, {code("C"), 0}, {release("C"), 0}}
        << QStringList{ctrlDown, aDown, aUp, ctrlUp, cDown, cUp};
    // Windows reports a key let go while Alt is held as a system key message, so a recording holds
    // a different code for it. It must replay as an ordinary key up.
    QTest::newRow("released with Alt held (system key release)")
        << Steps{{code("LAlt+F4"), 0}, {sysRelease("LAlt+F4"), 0}}
        << QStringList{altDown, "key down vk=73 scan=3e inj", "key up vk=73 scan=3e inj", altUp};
    QTest::newRow("extended key") << Steps{{code("Ext+RETURN"), 0}, {release("Ext+RETURN"), 0}}
                                  << QStringList{"key down vk=0d scan=1c ext inj",
                                                 "key up vk=0d scan=1c ext inj"};
    // The wheel distance sits in the upper 16 bits: one notch is 120, 0x78, giving 780000, and one
    // notch back is -120, 0xff88, giving ff880000. X button numbers sit there too, so button 1
    // gives 10000 and button 2 gives 20000.
    QTest::newRow("wheel forward and back")
        << Steps{{codes::kWheelForward, 0}, {codes::kWheelBackward, 0}}
        << QStringList{"mouse 20a data=780000 inj", "mouse 20a data=ff880000 inj"};
    QTest::newRow("X button 1 click")
        << Steps{{codes::kXButton1, 0}, {release(codes::kXButton1), 0}}
        << QStringList{"mouse 20b data=10000 inj", "mouse 20c data=10000 inj"};
    QTest::newRow("X button 2, left, right and middle clicks")
        << Steps{{codes::kXButton2, 0},     {release(codes::kXButton2), 0},
                 {codes::kLeftButton, 0},   {release(codes::kLeftButton), 0},
                 {codes::kRightButton, 0},  {release(codes::kRightButton), 0},
                 {codes::kMiddleButton, 0}, {release(codes::kMiddleButton), 0}}
        << QStringList{"mouse 20b data=20000 inj", "mouse 20c data=20000 inj",
                       "mouse 201 data=0 inj",     "mouse 202 data=0 inj",
                       "mouse 204 data=0 inj",     "mouse 205 data=0 inj",
                       "mouse 207 data=0 inj",     "mouse 208 data=0 inj"};
    // An empty list is still a real check, because play() adds a line of its own if the marker
    // doesn't come after these steps.
    QTest::newRow("mouse codes without playback synthesise nothing")
        << Steps{{codes::kWheelRight, 0}, {codes::kWheelLeft, 0}, {0x2FA, 0}, {0x200, 0}}
        << QStringList{};
    // Unlike a key step without modifiers, a mouse step leaves Ctrl down, so the click lands while
    // Ctrl and A are both held.
    QTest::newRow("mouse steps leave held modifiers alone")
        << Steps{{code("LCtrl+A"), 0},
                 {codes::kLeftButton, 0},
                 {release(codes::kLeftButton), 0},
                 {release("LCtrl+A"), 0}}
        << QStringList{ctrlDown, aDown, "mouse 201 data=0 inj", "mouse 202 data=0 inj",
                       aUp,      ctrlUp};
    // A recording that ended while a key or button was held.
    QTest::newRow("key still held at the end is released")
        << Steps{{code("A"), 0}} << QStringList{aDown, aUp};
    QTest::newRow("Ctrl+A and the left button held at the end, Ctrl released last")
        << Steps{{code("LCtrl+A"), 0}, {codes::kLeftButton, 0}}
        << QStringList{ctrlDown, aDown, "mouse 201 data=0 inj", aUp, "mouse 202 data=0 inj",
                       ctrlUp};
    // Windows uses the extended flag to tell right Ctrl and right Alt from the left ones. The left
    // modifiers in the rows above are expected without it.
    QTest::newRow("right Ctrl, right Alt and both Windows keys are extended")
        << Steps{{code("RCtrl+RAlt+LWin+RWin+A"), 0}, {release("RCtrl+RAlt+LWin+RWin+A"), 0}}
        << QStringList{"key down vk=a3 scan=00 ext inj",
                       "key down vk=a5 scan=00 ext inj",
                       "key down vk=5b scan=00 ext inj",
                       "key down vk=5c scan=00 ext inj",
                       aDown,
                       aUp,
                       "key up vk=a3 scan=00 ext inj",
                       "key up vk=a5 scan=00 ext inj",
                       "key up vk=5b scan=00 ext inj",
                       "key up vk=5c scan=00 ext inj"};
}

void TestWorkerActions::macroReplaysSteps() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(play(steps), expected);
    // Looks at the simulated key state as well as the list of inputs: nothing the macro pressed
    // may remain down after it.
    for (uint32_t vk :
         {win::VK_LCONTROL, win::VK_RCONTROL, win::VK_LSHIFT, win::VK_LMENU, win::VK_RMENU,
          win::VK_LWIN, win::VK_RWIN, uint32_t('A'), uint32_t('C'), win::VK_LBUTTON})
        QVERIFY2(!vsim_key_down(vk), qPrintable(QString::number(vk, 16)));
}

// The GUI frees the tables once stop_engine has returned, also when stop_engine had to leave
// a worker behind; the worker must not read them again.
void TestWorkerActions::workerLeftBehindReadsNoTables() {
    Tables t(Tables::Memory::revocable);
    auto* b = t.binding(t.profile(QString(), 1), kF1.scan, ENGINE_ACTION_MACRO);
    for (uint32_t step : {code("A"), release("A"), code("C"), release("C")}) t.step(b, step);
    engine_.start(t.head());
    vsim_stall_next_injection(2500); // the macro's first input, far longer than the stop waits
    QVERIFY(tap(kF1));
    // The stop has to find the worker inside the blocked input. Stopping sooner could catch it
    // before it had pressed anything.
    QVERIFY(vsim_wait_stalling(10000));

    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    // The stall lasts 2500 ms and has only just begun, so a stop that waited for it to end would
    // break this limit.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    t.revoke(); // from here any read of the tables crashes

    // The worker gets its input through, finds the stop request and lets go of what it pressed.
    QVERIFY(vsim_wait_seen(2, 10000));
    // The macro also types C, but the stop request is found after the first input. The key up is
    // the release of the held A.
    QCOMPARE(describeSeen(),
             QStringList({"key down vk=41 scan=1e inj", "key up vk=41 scan=1e inj"}));
    QVERIFY(!vsim_key_down('A'));
}

void TestWorkerActions::emptyActionsDoNothing_data() {
    QTest::addColumn<int>("action");
    QTest::newRow("run, empty file") << int(ENGINE_ACTION_RUN);
    QTest::newRow("macro, no steps") << int(ENGINE_ACTION_MACRO);
    QTest::newRow("explore, empty file") << int(ENGINE_ACTION_EXPLORE);
    QTest::newRow("paste, empty text") << int(ENGINE_ACTION_PASTE);
    QTest::newRow("script, empty text") << int(ENGINE_ACTION_SCRIPT);
    QTest::newRow("no action") << 0;
    QTest::newRow("unknown action") << 6;
    QTest::newRow("negative action") << -1;
}

// The marker on F2 shows that the worker has got past the F1 action, so the absence of inputs,
// shell requests and clipboard changes is final and not just early.
void TestWorkerActions::emptyActionsDoNothing() {
    QFETCH(int, action);
    vsim_set_clipboard("before");
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    auto* b = t.binding(p, kF1.scan, action);
    Tables::setFile(b, QStringLiteral("C:\\never.exe")); // read only by run and explore
    // Emptied by its first unit alone. The other actions keep the full name, so one that wrongly
    // opened it would show up as a shell request.
    if (action == ENGINE_ACTION_RUN || action == ENGINE_ACTION_EXPLORE) b->file[0] = 0;
    bindMarker(t, p, kF2);
    engine_.start(t.head());
    QVERIFY(tap(kF1)); // swallowed even though it does nothing
    QVERIFY(tap(kF2));
    QVERIFY(vsim_wait_seen(2, 10000));
    engine_.stop();
    QCOMPARE(describeSeen(), markerLines());
    QCOMPARE(shellRequests().size(), 0);
    QCOMPARE(clipboard(), QStringLiteral("before"));
}

void TestWorkerActions::shellActions_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("verb");
    QTest::newRow("run") << int(ENGINE_ACTION_RUN) << "C:\\Program Files\\Tool\\tool.exe"
                         << "open";
    QTest::newRow("explore") << int(ENGINE_ACTION_EXPLORE) << "D:\\Фото\\2024"
                             << "explore";
    // One unit short of ENGINE_FILE_LEN, which leaves room for the terminating zero.
    QTest::newRow("longest file") << int(ENGINE_ACTION_RUN)
                                  << QString(ENGINE_FILE_LEN - 1, QLatin1Char('x')) << "open";
}

void TestWorkerActions::shellActions() {
    QFETCH(int, action);
    QFETCH(QString, file);
    QFETCH(QString, verb);
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    Tables::setFile(t.binding(p, kF1.scan, action), file);
    bindMarker(t, p, kF2);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(tap(kF2));
    // Waiting for the marker makes sure the shell action, queued before it, has been carried out
    // by the time the requests are read.
    QVERIFY(vsim_wait_seen(2, 10000));
    const auto requests = shellRequests();
    // Checked first because a failed comparison leaves the function, so requests[0] isn't reached
    // on an empty list.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].verb, verb);
    QCOMPARE(requests[0].path, file);
}

void TestWorkerActions::pasteReplacesClipboardAndSendsCtrlV() {
    vsim_set_clipboard("copied earlier");
    // Covers Cyrillic, a character that takes two UTF-16 units, and a line break.
    const QString text = QStringLiteral("Привет, world \U0001F600\nline 2");
    Tables& t = newTables();
    Tables::setPasteText(t.binding(t.profile(QString(), 1), kF1.scan, ENGINE_ACTION_PASTE), text);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(vsim_wait_seen(4, 10000));
    // V goes out with scan=00 here, whereas the keys of a macro carry their scan codes. The
    // clipboard is expected to hold the pasted text afterwards, not what was copied earlier.
    QCOMPARE(describeSeen(),
             QStringList({"key down vk=a2 scan=00 inj", "key down vk=56 scan=00 inj",
                          "key up vk=56 scan=00 inj", "key up vk=a2 scan=00 inj"}));
    QCOMPARE(clipboard(), text);

    // The longest text is pasted whole.
    vsim_seen_clear();
    // Fills all ENGINE_PASTE_UNITS units, with none held back for a terminator as in the longest
    // file name.
    const QString longest(ENGINE_PASTE_UNITS, QLatin1Char('p'));
    engine_.stop();
    Tables& t2 = newTables();
    Tables::setPasteText(t2.binding(t2.profile(QString(), 1), kF1.scan, ENGINE_ACTION_PASTE),
                         longest);
    engine_.start(t2.head());
    QVERIFY(tap(kF1));
    // Counts from the clear above; without it the four inputs of the first paste would already
    // satisfy this wait.
    QVERIFY(vsim_wait_seen(4, 10000));
    QCOMPARE(clipboard(), longest);
}

// In each row the first half of the expected lines are the presses before the long wait and the
// second half the releases made by the stop. The test relies on this split.
void TestWorkerActions::stopCutsAMacroShortAndReleasesWhatItHeld_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Ctrl+C held through a 10-second wait")
        << Steps{{code("LCtrl+C"), 10000}, {release("LCtrl+C"), 0}}
        << QStringList{"key down vk=a2 scan=00 inj", "key down vk=43 scan=2e inj",
                       "key up vk=43 scan=2e inj", "key up vk=a2 scan=00 inj"};
    // The button was pressed before A but is released after it: keys go first, then buttons, then
    // modifiers, whatever the order of pressing.
    QTest::newRow("left button and Shift+A held")
        << Steps{{codes::kLeftButton, 0},
                 {code("LShift+A"), 0},
                 {0, 10000},
                 {release("LShift+A"), 0},
                 {release(codes::kLeftButton), 0}}
        << QStringList{"mouse 201 data=0 inj",       "key down vk=a0 scan=00 inj",
                       "key down vk=41 scan=1e inj", "key up vk=41 scan=1e inj",
                       "mouse 202 data=0 inj",       "key up vk=a0 scan=00 inj"};
}

void TestWorkerActions::stopCutsAMacroShortAndReleasesWhatItHeld() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);
    Tables& t = newTables();
    auto* b = t.binding(t.profile(QString(), 1), kF1.scan, ENGINE_ACTION_MACRO);
    for (const Step& s : steps) t.step(b, s.code, s.delay);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(tap(kF1)); // queued behind the first, dropped by the stop
    // Half of the lines are presses: 4 lines give 2, 6 give 3. Once that many are seen, the macro
    // has reached its ten-second wait and the stop cuts into it.
    const int pressed = expected.size() / 2;
    QVERIFY(vsim_wait_seen(pressed, 10000));

    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    // Well below the 10000 ms of the step, so the stop must interrupt the wait instead of sitting
    // it out.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // The worker has ended: nothing more can come.
    QCOMPARE(describeSeen(), expected);
    // The second F1 would have pressed these again had it been played, so this and the exact list
    // above also show that it was dropped.
    for (uint32_t vk :
         {win::VK_LCONTROL, win::VK_LSHIFT, uint32_t('A'), uint32_t('C'), win::VK_LBUTTON})
        QVERIFY2(!vsim_key_down(vk), qPrintable(QString::number(vk, 16)));
}

QTEST_GUILESS_MAIN(TestWorkerActions)
#include "test_worker_actions.moc"
