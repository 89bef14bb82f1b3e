// Recording a macro through the recording dialog, with the simulated desktop feeding the real
// recorder library that the dialog loads.

#include "../core/log_capture.h"
#include "action_kind.h"
#include "event_names.h"
#include "macro.h"
#include "macros_fixture.h"
#include "sim_driver.h"
#include "ui_macro_dialog.h"

#include <QIcon>

#include <atomic>
#include <thread>

using macros_test::Window;
using namespace testing_support;

namespace {

using Steps = QList<QPair<int, uint>>; // (type, code)
using Feed = std::function<void()>;

// Scan codes of the A and C keys. A plain press is stored under the same number that is fed in, so
// these constants serve both as input and as expected step code.
constexpr uint32_t kAScan = 0x1E, kCScan = 0x2E;

// Reads the steps back from the database, not from the page, so a check sees what was really
// stored. A failed select gives an empty list, just like a macro without steps.
Steps steps(Window& w, const QString& name) {
    Steps out;
    const auto rows = w.db().selectSteps(w.idOf(name));
    if (rows)
        for (const StepRow& r : *rows) out << qMakePair(r.type, uint(r.code));
    return out;
}

// A failed check inside an answer returns early: the dialog is closed all the same, so the
// test goes on to report it instead of waiting.
struct CloseOnExit {
    Macro* dialog;
    // QVERIFY and QCOMPARE return from the enclosing function when they fail, so a destructor is
    // what still runs on such a path. The visibility test keeps a dialog that has already closed
    // from being cancelled again.
    ~CloseOnExit() {
        if (dialog->isVisible()) dialog->on_cancel();
    }
};

// What the dialog showed and did during one recording.
struct Run {
    QString started;  // label_info right after "Start record"
    QString finished; // label_info when the recording ended
    // True when no hook is left once the recording has ended, taken while the dialog is still
    // open.
    bool recorderGone = false;
    bool inputPassesAgain = false;
};

QString info(Macro* dialog) {
    return dialog->form()->label_info->text();
}

// Opens the recording dialog on the current macro, optionally with delays, starts the
// recording, feeds the desktop, ends it with F12 (or lets the countdown run out when
// endWithF12 is false) and presses "Done".
Run record(Window& w, bool delays, const Feed& feed, bool endWithF12 = true) {
    Run run;
    // The answer is set up before the button is pressed at the end of this function, because the
    // dialog is modal and has to be served while that press is still in progress. It fills run by
    // reference, so the result is complete when the press returns.
    ui_support::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<Macro*>(modal);
        QVERIFY(dialog);
        CloseOnExit guard{dialog};
        // The button is disabled when the recorder library could not be loaded, as
        // withoutRecorderNothingIsEmptied shows. Nothing below could work then.
        QVERIFY(dialog->form()->button_rec->isEnabled());
        // Has to be set before the start, since the check box is hidden while a recording runs.
        dialog->form()->check_delay->setChecked(delays);
        QVERIFY(ui_support::press(dialog, "button_rec"));
        run.started = info(dialog);
        QVERIFY(!dialog->form()->button_rec->isEnabled());
        QVERIFY(dialog->form()->check_delay->isHidden());
        QCOMPARE(dialog->form()->button_cancel->text(), QStringLiteral("Done"));
        // The hooks must be in place before the feed begins, or its first events would go past the
        // recorder.
        QVERIFY(vsim_hook_count() > 0);
        // A check that fails inside the feed returns from the feed only. The recording is still
        // ended and the dialog still closed by the lines that follow.
        feed();
        if (endWithF12) {
            // The simulated input calls return 1 when a hook swallowed the event and 0 when it
            // went on to the desktop. F12 is swallowed too, and it ends the recording instead of
            // becoming a step.
            QCOMPARE(keyPress(win::VK_F12, win::SCAN_F12, 90000), 1);
        } else {
            while (dialog->secondsLeft() > 0) dialog->on_timeout();
        }
        run.finished = info(dialog);
        // Counted before "Done" is pressed, so it proves that the end of the recording removes the
        // hooks, not the closing of the dialog.
        run.recorderGone = vsim_hook_count() == 0;
        // The F12 release, or any key, reaches the desktop again.
        run.inputPassesAgain = keyRelease(win::VK_F12, win::SCAN_F12, 90010) == 0;
        QVERIFY(ui_support::press(dialog, "button_cancel"));
    });
    // The result of the press is not checked here. If no dialog opened, run keeps its empty texts
    // and false flags, which fails a caller that compares them.
    ui_support::press(w.nuv.get(), "button_rec_macro");
    return run;
}

const QString kStarted = QStringLiteral("Record started. Press F12 to finish. [ 30 seconds left ]");
const QString kSuccess = QStringLiteral("Successfully recorded");

} // namespace

class TestMacroRecording : public QObject {
    Q_OBJECT
private slots:
    // Reset on both sides of each test and data row, so that one that returned early leaves no
    // simulated state to the next.
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }
    void recordsWhatTheDesktopFeeds_data();
    void recordsWhatTheDesktopFeeds();
    void countdownRunsOut();
    void cancelBeforeStartChangesNothing_data();
    void cancelBeforeStartChangesNothing();
    void declinedReplacementOpensNothing();
    void scriptMacroRecordedOver();
    void lostStepsAreReported();
    void reportsAfterTheEndAreDropped();
    void withoutRecorderNothingIsEmptied();
    void recordedMacroReplaysThroughTheEngine();
};

// The pauses are differences between the time stamps of the feed: 1080 - 1000 = 80, 1380 - 1080 =
// 300, 1400 - 1380 = 20 and 2400 - 1400 = 1000. The Ctrl release at 1100 neither makes a step nor
// restarts the count, otherwise the second pause would be 280. No pause stands before the first
// press.
void TestMacroRecording::recordsWhatTheDesktopFeeds_data() {
    QTest::addColumn<bool>("delays");
    QTest::addColumn<Steps>("expected");
    // The release of the button that pressed "Start record", Ctrl+C, a click, a wheel step.
    const Steps withDelays{
        {1, code("LCtrl+C")},     {0, 80}, {1, release("LCtrl+C")},          {0, 300},
        {1, codes::kLeftButton},  {0, 20}, {1, release(codes::kLeftButton)}, {0, 1000},
        {1, codes::kWheelForward}};
    // Type 0 is a pause and type 1 a key, button or wheel code. Dropping type 0 leaves five of the
    // nine steps, in the same order.
    Steps withoutDelays;
    for (const auto& s : withDelays)
        if (s.first == 1) withoutDelays << s;
    QTest::newRow("delays on") << true << withDelays;
    QTest::newRow("delays off") << false << withoutDelays;
}

void TestMacroRecording::recordsWhatTheDesktopFeeds() {
    QFETCH(bool, delays);
    QFETCH(Steps, expected);
    Window w;
    w.addMacro(QStringLiteral("rec"));
    const Run run = record(w, delays, [] {
        // The button that pressed "Start record" is released: never stored.
        vsim_mouse(win::WM_LBUTTONUP, 0, 0, 900);
        // Ctrl is swallowed like the other keys but gets no step of its own. It shows up only as
        // part of the code of the C pressed while it is held.
        QCOMPARE(keyPress(win::VK_LCONTROL, 0x1D, 950), 1);
        QCOMPARE(keyPress('C', kCScan, 1000), 1);
        QCOMPARE(keyRelease('C', kCScan, 1080), 1);
        QCOMPARE(keyRelease(win::VK_LCONTROL, 0x1D, 1100), 1);
        QCOMPARE(vsim_mouse(win::WM_LBUTTONDOWN, 0, 0, 1380), 1);
        QCOMPARE(vsim_mouse(win::WM_LBUTTONUP, 0, 0, 1400), 1);
        // The wheel distance travels in the high word of the mouse data. 120 is one notch, and its
        // positive sign means forward, hence kWheelForward in the expected steps.
        QCOMPARE(vsim_mouse(win::WM_MOUSEWHEEL, 120u << 16, 0, 2400), 1);
    });
    QCOMPARE(run.started, kStarted);
    QCOMPARE(run.finished, kSuccess);
    QVERIFY(run.recorderGone);
    QVERIFY(run.inputPassesAgain);
    QCOMPARE(steps(w, QStringLiteral("rec")), expected); // nothing of F12
    // The page shows the new steps without being reloaded by the test. A line names the key first
    // and the modifier after it.
    QCOMPARE(w.shownLines().first(), QStringLiteral("Press, C + LCTRL"));
}

// Drives the countdown by calling on_timeout() directly, so the test need not wait thirty seconds.
// One text is taken at the start and one after each tick, 1 + 30 = 31 in all: index 29 reads 1
// second left, and index 30 is already the success message.
void TestMacroRecording::countdownRunsOut() {
    Window w;
    w.addMacro(QStringLiteral("rec"));
    QStringList texts;
    ui_support::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<Macro*>(modal);
        QVERIFY(dialog);
        CloseOnExit guard{dialog};
        QVERIFY(ui_support::press(dialog, "button_rec"));
        texts << info(dialog);
        QCOMPARE(keyPress('A', kAScan, 10), 1);
        // The tick that brings secondsLeft() to 0 is also the one that ends the recording, so the
        // last text added is the final one.
        while (dialog->secondsLeft() > 0) {
            dialog->on_timeout();
            texts << info(dialog);
        }
        QCOMPARE(vsim_hook_count(), 0);
        QCOMPARE(keyPress('A', kAScan, 20), 0); // reaches the desktop again
        QVERIFY(ui_support::press(dialog, "button_cancel"));
    });
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QCOMPARE(texts.size(), 31);
    QCOMPARE(texts.first(), kStarted);
    QCOMPARE(texts.at(1),
             QStringLiteral("Record started. Press F12 to finish. [ 29 seconds left ]"));
    QCOMPARE(texts.at(29),
             QStringLiteral("Record started. Press F12 to finish. [ 1 seconds left ]"));
    QCOMPARE(texts.last(), kSuccess);
    // A was still held when the time ran out. No release is made up for it, and the second press,
    // sent after the end, is not stored.
    QCOMPARE(steps(w, QStringLiteral("rec")), (Steps{{1, kAScan}}));
}

void TestMacroRecording::cancelBeforeStartChangesNothing_data() {
    QTest::addColumn<bool>("script");
    QTest::newRow("recorded steps") << false;
    QTest::newRow("script") << true;
}

// The user agrees to replace the data but cancels before starting. Steps and script must both
// survive, so the old data may be cleared only when a recording really starts, not when the
// question is answered.
void TestMacroRecording::cancelBeforeStartChangesNothing() {
    QFETCH(bool, script);
    Window w;
    w.addMacro(QStringLiteral("kept"));
    const qint64 id = w.idOf(QStringLiteral("kept"));
    QVERIFY(w.db().insertStep(id, 1, kAScan));
    if (script) QVERIFY(w.db().setMacroScript(id, QStringLiteral("print(1)")));
    // The step and the script were written straight to the database. Loading the list again makes
    // the page show them before its lines are taken as the reference.
    w.nuv->loadMacroList(static_cast<int>(id));
    const QStringList lines = w.shownLines();

    bool dialogSeen = false;
    // The cast picks out the recording dialog, and any other modal widget is passed over without
    // action.
    w.answerQuestion(true, [&](QWidget* modal) {
        if (auto* d = qobject_cast<Macro*>(modal)) {
            dialogSeen = true;
            ui_support::press(d, "button_cancel");
        }
    });
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QCOMPARE(w.question, QStringLiteral("Replace existing data ?"));
    QVERIFY(dialogSeen);
    QCOMPARE(steps(w, QStringLiteral("kept")), (Steps{{1, kAScan}}));
    QCOMPARE(w.storedScript(id), script ? QStringLiteral("print(1)") : QString());
    QCOMPARE(w.shownLines(), lines);
}

void TestMacroRecording::declinedReplacementOpensNothing() {
    Window w;
    w.addMacro(QStringLiteral("kept"));
    const qint64 id = w.idOf(QStringLiteral("kept"));
    QVERIFY(w.db().insertStep(id, 1, kAScan));
    w.nuv->loadMacroList(static_cast<int>(id));
    w.answerQuestion(false);
    bool dialogSeen = false;
    // No dialog is expected, so a timer looks for one instead of an answer waiting for it. If one
    // did open, cancelling it would let the press return and the test fail instead of hanging.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<Macro*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            ui_support::press(d, "button_cancel");
        }
    });
    watch.start(10);
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QVERIFY(!dialogSeen);
    QCOMPARE(steps(w, QStringLiteral("kept")), (Steps{{1, kAScan}}));
}

void TestMacroRecording::scriptMacroRecordedOver() {
    Window w;
    w.addMacro(QStringLiteral("was a script"));
    const qint64 id = w.idOf(QStringLiteral("was a script"));
    QVERIFY(w.db().setMacroScript(id, QStringLiteral("print('old')")));
    w.nuv->loadMacroList(static_cast<int>(id));
    bool recorded = false;
    w.answerQuestion(true, [&](QWidget* modal) {
        auto* d = qobject_cast<Macro*>(modal);
        if (!d) return;
        recorded = true;
        ui_support::press(d, "button_rec");
        keyPress('A', kAScan, 5);
        keyRelease('A', kAScan, 6);
        keyPress(win::VK_F12, win::SCAN_F12, 7);
        ui_support::press(d, "button_cancel");
    });
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QVERIFY(recorded);
    // Recording over a script has to clear it in the stored row and in the page's own copy, and
    // data must name the steps table. With the script left in place the page would go on showing
    // it instead of the steps.
    QCOMPARE(w.storedScript(id), QString());
    QCOMPARE(w.nuv->macrosPage().currentMacro()->script, QString());
    QCOMPARE(w.nuv->macrosPage().currentMacro()->data, ConfigDatabase::stepsTableName(id));
    QCOMPARE(w.shownLines(),
             (QStringList{QStringLiteral("Press, A"), QStringLiteral("Release, A")}));
    // Icons are compared as rendered images because QIcon has no comparison by content. The null
    // check matters: two null images are equal, so a missing resource would otherwise go
    // unnoticed.
    const QImage keymap = QIcon(QStringLiteral(":/bg/img/keymap.png")).pixmap(16, 16).toImage();
    QVERIFY(!keymap.isNull());
    QCOMPARE(w.list()->currentItem()->icon().pixmap(16, 16).toImage(), keymap);
}

void TestMacroRecording::lostStepsAreReported() {
    Window w;
    w.addMacro(QStringLiteral("rec"));
    // Runs on the window's own connection. An exclusive SQLite transaction shuts out writes made
    // over other connections, which is how the recorder's write is made to fail.
    QSqlQuery lock(w.db().handle());
    const Run run = record(w, false, [&] {
        QCOMPARE(keyPress('A', kAScan, 10), 1);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Still 1: the event is swallowed even though its step is lost.
        QCOMPARE(keyRelease('A', kAScan, 20), 1); // cannot be stored
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The lock is gone, so this step is stored again. One failed write is counted but does not
        // end the recording.
        QCOMPARE(keyPress('C', kCScan, 30), 1);
    });
    QCOMPARE(run.finished, QStringLiteral("Recorded with errors: 1 step(s) could not be stored"));
    QCOMPARE(steps(w, QStringLiteral("rec")), (Steps{{1, kAScan}, {1, kCScan}}));
}

// A report that reaches the page once its recording has ended, on the GUI thread or from a
// hook thread of the backend's own, is dropped: nothing is stored, and the thread that waits
// for it goes on.
void TestMacroRecording::reportsAfterTheEndAreDropped() {
    Window w;
    w.addMacro(QStringLiteral("rec"));
    const Run run = record(w, false, [] { QCOMPARE(keyPress('A', kAScan, 1000), 1); });
    QCOMPARE(run.finished, kSuccess);
    QCOMPARE(steps(w, QStringLiteral("rec")), (Steps{{1, kAScan}}));

    // First the simple case, a late report on the GUI thread itself. The same call from another
    // thread follows.
    recordCallback(kCScan, &w.nuv->macrosPage());
    // Atomic because the late thread writes it while the GUI thread polls it.
    std::atomic<bool> returned{false};
    std::thread late([&] {
        recordCallback(kCScan, &w.nuv->macrosPage());
        returned = true;
    });
    QTRY_VERIFY(returned.load()); // the GUI thread serves the handed-over report meanwhile
    // Joined only after the flag is set. Joining at once would block the GUI thread while the
    // other thread waits for it to take the report.
    late.join();
    QCOMPARE(steps(w, QStringLiteral("rec")), (Steps{{1, kAScan}}));
}

void TestMacroRecording::withoutRecorderNothingIsEmptied() {
    QStringList files = macros_test::programFiles();
    // Without this file among the program files, the dialog finds no recorder library to load.
    files.removeAll(QStringLiteral("capta.so"));
    Window w(files);
    w.addMacro(QStringLiteral("kept"));
    const qint64 id = w.idOf(QStringLiteral("kept"));
    QVERIFY(w.db().insertStep(id, 1, kAScan));
    w.nuv->loadMacroList(static_cast<int>(id));

    // Set up before the dialog is opened, because the message is logged when the library fails to
    // load there.
    LogCapture log;
    bool disabled = false;
    w.answerQuestion(true, [&](QWidget* modal) {
        auto* d = qobject_cast<Macro*>(modal);
        if (!d) return;
        disabled = !d->form()->button_rec->isEnabled();
        d->on_record(); // even when called, nothing happens
        ui_support::press(d, "button_cancel");
    });
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QVERIFY(disabled);
    QVERIFY(log.texts().contains(QStringLiteral("hook library NOT loaded")));
    // The replacement was confirmed and on_record() was called, yet the old step is still there.
    // The table must not be emptied before a recorder is known to be available.
    QCOMPARE(steps(w, QStringLiteral("kept")), (Steps{{1, kAScan}}));
}

void TestMacroRecording::recordedMacroReplaysThroughTheEngine() {
    Window w;
    w.addMacro(QStringLiteral("typed"));
    record(w, true, [] {
        keyPress('A', kAScan, 100);
        keyRelease('A', kAScan, 130);
    });
    // The pause is 130 - 100 = 30 ms.
    QCOMPARE(steps(w, QStringLiteral("typed")), (Steps{{1, kAScan}, {0, 30}, {1, release("A")}}));

    // A standard profile whose X button 1 plays the macro.
    QVERIFY(w.db().insertProfile(QStringLiteral("Standard"), QString()));
    const qint64 profile = w.db().profileIdByName(QStringLiteral("Standard")).value_or(-1);
    w.db().loadKeymap(profile, QString());
    // The row refers to the macro by its name, so this text must match the name given to
    // addMacro() above.
    QVERIFY(w.db().setKeymapRow(profile, 6, codes::kXButton1, static_cast<int>(ActionKind::Macro),
                                QStringLiteral("typed")));
    // Forgets what the desktop has seen so far, so that the wait and the comparison below count
    // only the replay.
    vsim_seen_clear();
    w.nuv->on_min();
    // The high word of the mouse data tells which X button it is, 1 being the first. Both events
    // are swallowed, so the desktop sees the macro but not the click.
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0), 1);
    // The replay is not finished when the click returns, so the test waits for its two events, at
    // most 15 seconds.
    QVERIFY2(vsim_wait_seen(2, 15000), qPrintable(describeSeen().join(QLatin1Char('\n'))));
    w.nuv->on_restore();
    // The numbers are hexadecimal: 41 is the virtual key of A and 1e its scan code. Three steps
    // give only two lines because the pause produces no event.
    QCOMPARE(describeSeen(), (QStringList{QStringLiteral("key down vk=41 scan=1e inj"),
                                          QStringLiteral("key up vk=41 scan=1e inj")}));
}

QTEST_MAIN(TestMacroRecording)
#include "tst_macro_recording.moc"
