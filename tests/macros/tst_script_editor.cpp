// The script editor through its widgets: the test that must pass before "Ok", the presets,
// the limits, and what is stored.

#include "action_kind.h"
#include "event_names.h"
#include "form_checks.h"
#include "macros_fixture.h"
#include "script.h"
#include "script_check.h"
#include "sim_driver.h"
#include "system.h"
#include "ui_script_dialog.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QToolTip>
#include <algorithm>

using macros_test::Window;
using testing_support::programDir;
using namespace testing_support;

namespace {

// Runs act on the script editor once it opens from "Script" (after any question, which
// answerQuestion handles) and closes it afterwards if act left it open.
bool openEditor(Window& w, const std::function<void(Script*)>& act) {
    // Set before act runs, because act waits with the event loop running and the timer keeps
    // firing. Without this guard the next tick would start act a second time on the same editor.
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* editor = qobject_cast<Script*>(QApplication::activeModalWidget());
        if (!editor || opened) return;
        opened = true;
        act(editor);
        // A failed QVERIFY inside act leaves only the lambda, so the editor can still be open
        // here. Closing it lets the press end and the calling test go on.
        if (editor->isVisible()) editor->on_cancel();
    });
    // The watch has to run before the press. Nothing waits after the press returns, so the editor
    // can be noticed only while the press is still being handled.
    watch.start(10);
    ui_support::press(w.nuv.get(), "button_script_macro");
    return opened;
}

void setText(Script* s, const QString& text) {
    s->form()->script_text->setPlainText(text);
}
// The caption is the one sign of a running test used by these helpers: "Stop" during the test,
// "Test" otherwise.
bool testing(Script* s) {
    return s->form()->button_check->text() == QLatin1String("Stop");
}
// Presses "Test" and waits for the test's end, the event loop running meanwhile.
QString test(Script* s) {
    ui_support::press(s, "button_check");
    QElapsedTimer clock;
    // The wait ends after 30 seconds at the latest. The caption is read before the first wait, so
    // a test that ended within the press itself costs no time.
    clock.start();
    while (testing(s) && clock.elapsed() < 30000) QTest::qWait(10);
    // The text for a timeout matches neither kPassed nor kFailed, so a test that hangs fails the
    // caller's comparison instead of passing for a result.
    return testing(s) ? QStringLiteral("still testing") : s->form()->label_result->text();
}
bool okEnabled(Script* s) {
    return s->form()->button_ok->isEnabled();
}

// The time differs from run to run, so a pass is matched by pattern, as in "Script ok! Execution
// time(ms): 12". A failure has one fixed text and is compared as a whole.
const QRegularExpression kPassed(QStringLiteral("^Script ok! Execution time\\(ms\\): \\d+$"));
const QString kFailed = QStringLiteral("Script execution error!");

} // namespace

class TestScriptEditor : public QObject {
    Q_OBJECT
private slots:
    // The simulation is reset on both sides of each test, so input or state left by a test that
    // stopped early does not reach the next one.
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }
    void okOnlyAfterAPassingTest();
    void emptyScriptIsStored();
    void replacingRecordedSteps_data();
    void replacingRecordedSteps();
    void noQuestionWithoutSteps_data();
    void noQuestionWithoutSteps();
    void quotesStoredAndRunUnchanged();
    void presets();
    void longScriptRunsUntilStopped();
    void cancelWhileTestingEndsTheTest();
    void withoutPythonRuntimeTheTipSaysWhatToInstall();
    void lengthLimit_data();
    void lengthLimit();
    void withoutEngineNothingCanBeStored_data();
    void withoutEngineNothingCanBeStored();
};

// Follows "Ok" through one editor session: off at the start, on after a pass, off after an edit,
// on after a new pass, off after a failure. A pass counts for the exact text that was tested.
void TestScriptEditor::okOnlyAfterAPassingTest() {
    Window w;
    w.addMacro(QStringLiteral("s"));
    QVERIFY(openEditor(w, [](Script* s) {
        QCOMPARE(s->size(), (form_checks::BareForm<Ui::ScriptDialog>().dialog.size()));
        QVERIFY(!okEnabled(s));
        QVERIFY(s->form()->label_result->text().isEmpty());
        setText(s, QStringLiteral("x = 1\nprint(x)\n"));
        QVERIFY(!okEnabled(s));
        QVERIFY(s->isEnabled());
        QVERIFY(kPassed.match(test(s)).hasMatch());
        QVERIFY(s->isEnabled());
        QVERIFY(okEnabled(s));
        // The added line is only a comment and changes nothing in what the script does. It still
        // takes the pass away, since any edit asks for a new test.
        s->form()->script_text->appendPlainText(QStringLiteral("# edited"));
        QVERIFY(!okEnabled(s));
        QVERIFY(kPassed.match(test(s)).hasMatch());
        QVERIFY(okEnabled(s));
        // This is valid Python that fails only when it is run, so the failure shows that the test
        // executes the script and does not merely parse it.
        setText(s, QStringLiteral("1/0"));
        QCOMPARE(test(s), kFailed);
        QVERIFY(!okEnabled(s));
        ui_support::press(s, "button_ok"); // disabled: nothing happens
        QVERIFY(s->isVisible());
    }));
    // Two texts passed in this session, but passing stores nothing by itself. Only an enabled "Ok"
    // does, and it was never pressed while enabled.
    QCOMPARE(w.storedScript(w.idOf(QStringLiteral("s"))), QString());
}

void TestScriptEditor::emptyScriptIsStored() {
    Window w;
    w.addMacro(QStringLiteral("s"));
    const qint64 id = w.idOf(QStringLiteral("s"));
    // The macro starts with a stored script, so the empty text at the end shows that it was
    // overwritten and not just left alone.
    QVERIFY(w.db().setMacroScript(id, QStringLiteral("print('old')")));
    // The script was written straight to the database, so the list is loaded again to make the
    // window show it before the editor opens.
    w.nuv->loadMacroList(static_cast<int>(id));
    QVERIFY(openEditor(w, [](Script* s) {
        QCOMPARE(s->form()->script_text->toPlainText(), QStringLiteral("print('old')"));
        setText(s, QString());
        QVERIFY(kPassed.match(test(s)).hasMatch());
        ui_support::press(s, "button_ok");
    }));
    QCOMPARE(w.storedScript(id), QString());
    QVERIFY(w.shownLines().isEmpty());
    // The page keeps its own record of the current macro. It has to follow the save as well as the
    // database does, or the editor would open next time with the old text.
    QCOMPARE(w.nuv->macrosPage().currentMacro()->script, QString());
}

// With "no" the editor never opens and save has no effect, so that row needs only one value for
// it. The steps may go only when the question was accepted and the script was then saved.
void TestScriptEditor::replacingRecordedSteps_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("stepsKept");
    QTest::newRow("no: the editor stays closed") << false << false << true;
    QTest::newRow("yes, then cancel: the steps stay") << true << false << true;
    QTest::newRow("yes, then save: the script replaces them") << true << true << false;
}

void TestScriptEditor::replacingRecordedSteps() {
    QFETCH(bool, yes);
    QFETCH(bool, save);
    QFETCH(bool, stepsKept);
    Window w;
    w.addMacro(QStringLiteral("keys"));
    const qint64 id = w.idOf(QStringLiteral("keys"));
    // One press and one release are enough to make this a macro with recorded steps, which is what
    // brings up the question.
    QVERIFY(w.db().insertStep(id, 1, code("A")));
    QVERIFY(w.db().insertStep(id, 1, release("A")));
    w.nuv->loadMacroList(static_cast<int>(id));

    // The answer is arranged before the button is pressed, because the question comes up while
    // that press is still being handled.
    w.answerQuestion(yes);
    // With "no" the lambda does not run. The watch in openEditor takes notice of a Script dialog
    // only, so the question does not count as an opened editor.
    const bool opened = openEditor(w, [&](Script* s) {
        QVERIFY(s->form()->script_text->toPlainText().isEmpty());
        setText(s, QStringLiteral("print(2)"));
        QVERIFY(kPassed.match(test(s)).hasMatch());
        ui_support::press(s, save ? "button_ok" : "button_cancel");
    });
    // Checked in the "no" row too: there an editor that stayed closed for some other reason would
    // otherwise look like a correct refusal.
    QCOMPARE(w.question, QStringLiteral("Replace existing data ?"));
    QCOMPARE(opened, yes);
    const auto steps = w.db().selectSteps(id);
    QVERIFY(steps);
    QCOMPARE(steps->size(), stepsKept ? 2 : 0);
    QCOMPARE(w.storedScript(id), save ? QStringLiteral("print(2)") : QString());
    // The list shows either the two steps, one line each, or the script's text in their place,
    // never a mix of both.
    QCOMPARE(w.shownLines(),
             stepsKept ? (QStringList{QStringLiteral("Press, A"), QStringLiteral("Release, A")})
                       : QStringList{QStringLiteral("print(2)")});
}

void TestScriptEditor::noQuestionWithoutSteps_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("empty macro") << "";
    QTest::newRow("script macro") << "print(3)";
}

void TestScriptEditor::noQuestionWithoutSteps() {
    QFETCH(QString, script);
    Window w;
    w.addMacro(QStringLiteral("m"));
    const qint64 id = w.idOf(QStringLiteral("m"));
    if (!script.isEmpty()) QVERIFY(w.db().setMacroScript(id, script));
    w.nuv->loadMacroList(static_cast<int>(id));
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A question would be an Action dialog. Cancelling it lets the press return, so an
        // unwanted question fails the check on asked instead of leaving the test hanging. This
        // watch ignores the editor, and the one in openEditor ignores the question.
        if (auto* a = qobject_cast<Action*>(QApplication::activeModalWidget())) {
            asked = true;
            a->on_cancel();
        }
    });
    watch.start(5);
    QVERIFY(
        openEditor(w, [&](Script* s) { QCOMPARE(s->form()->script_text->toPlainText(), script); }));
    QVERIFY(!asked);
}

// Takes a script with both kinds of quotes through test, storage and a run from a mouse button.
// The marker file it writes shows that the quotes arrived unchanged at each stage.
void TestScriptEditor::quotesStoredAndRunUnchanged() {
    Window w;
    w.addMacro(QStringLiteral("quotes"));
    const qint64 id = w.idOf(QStringLiteral("quotes"));
    // The apostrophe in the file name is deliberate: the path goes into the script, so it needs
    // the same care as the printed text. The script puts it in a raw string with double quotes.
    const QString marker = w.folder.file(QStringLiteral("it's ran.txt"));
    const QString script =
        QStringLiteral("print(\"it's\")\nopen(r\"%1\", 'a').write(\"it's\")\n").arg(marker);
    QVERIFY(openEditor(w, [&](Script* s) {
        setText(s, script);
        QVERIFY(kPassed.match(test(s)).hasMatch());
        ui_support::press(s, "button_ok");
    }));
    QCOMPARE(w.storedScript(id), script);
    // The script opens the file for appending. Left in place, the file would satisfy the wait
    // below at once and would end up holding the text twice.
    QFile::remove(marker); // written by the test run

    // The stored text runs as it passed, from a button.
    QVERIFY(w.db().insertProfile(QStringLiteral("Standard"), QString()));
    const qint64 profile = w.db().profileIdByName(QStringLiteral("Standard")).value_or(-1);
    w.db().loadKeymap(profile, QString());
    QVERIFY(w.db().setKeymapRow(profile, 6, codes::kXButton1, static_cast<int>(ActionKind::Macro),
                                QStringLiteral("quotes")));
    w.nuv->on_min();
    // The high word of the mouse data names the X button, so 1 shifted by 16 is the first one,
    // bound to the macro above. Press and release must both return 1, the result for withheld
    // input.
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0), 1);
    // The button only starts the script, and the script runs on its own time, so its file is
    // awaited for up to 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 15000);
    w.nuv->on_restore();
    QFile f(marker);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Exactly one copy of the text means that one click ran the script once.
    QCOMPARE(f.readAll(), QByteArray("it's"));
}

// The first two presets are checked by their text only. The third is also run through the test.
void TestScriptEditor::presets() {
    Window w;
    w.addMacro(QStringLiteral("p"));
    QVERIFY(openEditor(w, [](Script* s) {
        QComboBox* combo = s->form()->combo_preset;
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("Mouse script example"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Keyboard script example"));
        QCOMPARE(combo->itemText(2), QStringLiteral("OS script example"));
        QCOMPARE(combo->currentIndex(), 0);
        for (int i = 0; i < 3; ++i) {
            combo->setCurrentIndex(i);
            ui_support::press(s, "button_apply_preset");
            QCOMPARE(s->form()->script_text->toPlainText(), Script::presetText(i));
            QVERIFY(Script::presetText(i).endsWith(QLatin1Char('\n')));
            // No test has run yet at this point, so putting a preset into the editor must not
            // count as a pass, even though the text comes from the program itself.
            QVERIFY(!okEnabled(s));
        }
        QVERIFY(Script::presetText(0).contains(QStringLiteral("import mouse\n")));
        QVERIFY(Script::presetText(1).contains(
            QStringLiteral("keyboard.press_and_release('shift+s,a,b,c')\n")));
        // Index 3 is one past the last preset and must give an empty text.
        QVERIFY(Script::presetText(3).isEmpty());
        // The operating system example is this system's own and passes its test here.
        combo->setCurrentIndex(2);
        ui_support::press(s, "button_apply_preset");
        QVERIFY(kPassed.match(test(s)).hasMatch());
        QVERIFY(okEnabled(s));
    }));
}

// The script never ends by itself, so the test can finish only through "Stop". Stopping before an
// error counts as a pass, and the text may be saved.
void TestScriptEditor::longScriptRunsUntilStopped() {
    Window w;
    w.addMacro(QStringLiteral("loop"));
    const QString script = QStringLiteral("import time\nwhile True:\n    time.sleep(0.05)\n");
    int ticks = 0;
    QTimer heartbeat;
    // The ticks arrive only when the event loop of this thread runs, so counting them tells
    // whether the window stayed alive during the script test.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    QVERIFY(openEditor(w, [&](Script* s) {
        setText(s, script);
        heartbeat.start(100);
        ui_support::press(s, "button_check");
        // Running, with "Stop" offered, the text kept as it is under test.
        QVERIFY(testing(s));
        QVERIFY(s->isEnabled());
        // The text is locked so that the result belongs to what is in the editor when the test
        // ends.
        QVERIFY(s->form()->script_text->isReadOnly());
        QVERIFY(!okEnabled(s));
        // The label counts the seconds: past 2 s the test is still running.
        const QRegularExpression running(QStringLiteral("^Script running: (\\d+) s$"));
        auto shownSeconds = [&] {
            const auto m = running.match(s->form()->label_result->text());
            // Any other text gives -1, so the check for 0 or more also proves that the label shows
            // the running message.
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        QVERIFY(shownSeconds() >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(shownSeconds() >= 2, 20000);
        // Read before the stop, so the final time cannot be smaller: with 2 shown, a label of "2.3
        // s" passes and "1.9 s" does not.
        const int shown = shownSeconds();
        // The same button now stops the test. The checks after it do not wait, so the stop must be
        // complete when the press returns.
        ui_support::press(s, "button_check");
        heartbeat.stop();
        QVERIFY(!testing(s));
        QCOMPARE(s->form()->button_check->text(), QStringLiteral("Test"));
        const QRegularExpression stopped(
            QStringLiteral("^Script stopped after (\\d+\\.\\d) s, no error until then$"));
        const auto m = stopped.match(s->form()->label_result->text());
        QVERIFY2(m.hasMatch(), qPrintable(s->form()->label_result->text()));
        QVERIFY2(m.captured(1).toDouble() >= shown, qPrintable(m.captured(1)));
        // The tip holds the reason for a failure, and a stopped script has none.
        QVERIFY(s->form()->label_result->toolTip().isEmpty());
        QVERIFY(!s->form()->script_text->isReadOnly());
        // Stopped before any error: it may be saved.
        QVERIFY(okEnabled(s));
        ui_support::press(s, "button_ok");
    }));
    // The script ran for about 2 seconds or more with a tick due each 100 ms, so some 20 are
    // expected. Asking for more than 5 leaves room for a slow machine.
    QVERIFY2(ticks > 5, "the event loop ran while the script was tested");
    QCOMPARE(w.storedScript(w.idOf(QStringLiteral("loop"))), script);
}

void TestScriptEditor::cancelWhileTestingEndsTheTest() {
    Window w;
    w.addMacro(QStringLiteral("c"));
    QVERIFY(openEditor(w, [&](Script* s) {
        // A busy loop that neither sleeps nor ends, so the test has to be ended from outside the
        // script.
        setText(s, QStringLiteral("while True: pass\n"));
        ui_support::press(s, "button_check");
        QVERIFY(testing(s));
        ui_support::press(s, "button_cancel");
        // The dialog is still read after its cancel, here and again in openEditor, so the object
        // has to outlive its closing.
        QVERIFY(!s->isVisible());
        QVERIFY(!testing(s));
    }));
    QCOMPARE(w.storedScript(w.idOf(QStringLiteral("c"))), QString());
    // A test of the next editor runs at once.
    QVERIFY(openEditor(w, [&](Script* s) {
        setText(s, QStringLiteral("print(1)\n"));
        QVERIFY(kPassed.match(test(s)).hasMatch());
    }));
}

void TestScriptEditor::withoutPythonRuntimeTheTipSaysWhatToInstall() {
    // The helper as a file of the program folder (not a link to the build's), beside a
    // library under the runtime's name that lacks its calls: no runtime for the engine.
    QStringList files = macros_test::programFiles();
    files.removeAll(QStringLiteral("vornik_check"));
    Window w(files);
    // QFile::copy does not overwrite, so the name has to be free in the folder. That is why it was
    // taken out of the list above.
    QVERIFY(QFile::copy(programDir() + QStringLiteral("/vornik_check"),
                        w.folder.file(QStringLiteral("vornik_check"))));
    QVERIFY(QFile::copy(QStringLiteral(VORNIK_RUNTIME_LACKING_CALLS),
                        w.folder.file(QStringLiteral("libpython3.11.so.1.0"))));
    w.addMacro(QStringLiteral("s"));
    QVERIFY(openEditor(w, [&](Script* s) {
        setText(s, QStringLiteral("print(1)"));
        QCOMPARE(test(s), kFailed);
        const QString tip = s->form()->label_result->toolTip();
        // The label gives the same short text for every failure of a run, and the tip tells them
        // apart. Here it must be the platform's own wording, naming the version and where to put
        // it.
        QCOMPARE(tip, sys::noRuntimeReason());
        QVERIFY2(tip.contains(QLatin1String("Python 3.11")), qPrintable(tip));
        QVERIFY2(tip.contains(QLatin1String("next to")), qPrintable(tip));
        QVERIFY(!okEnabled(s));
        // The tip is drawn in dark text on a light ground, not in the labels' white.
        QLabel* label = s->form()->label_result;
        QToolTip::showText(label->mapToGlobal(QPoint(10, 10)), tip, label);
        QTRY_VERIFY(QApplication::topLevelWidgets().end() !=
                    std::find_if(QApplication::topLevelWidgets().begin(),
                                 QApplication::topLevelWidgets().end(), [](QWidget* t) {
                                     return t->inherits("QTipLabel") && t->isVisible();
                                 }));
        for (QWidget* t : QApplication::topLevelWidgets()) {
            // The tip's widget is a private class of Qt, so it can be recognised only by its class
            // name.
            if (!t->inherits("QTipLabel") || !t->isVisible()) continue;
            const QImage shot = t->grab().toImage();
            QVERIFY(!shot.isNull());
            // Taken close to the right edge at half height, where the background is expected
            // rather than letters. Lightness goes from 0 to 255, so above 200 is clearly light.
            const QColor ground = shot.pixelColor(shot.width() - 3, shot.height() / 2);
            QVERIFY2(ground.lightness() > 200, qPrintable(ground.name()));
            // Inside the frame: the text's own pixels.
            int dark = 0;
            // Four pixels are left out on each side so that a dark frame is not counted as text.
            for (int x = 4; x < shot.width() - 4; ++x)
                for (int y = 4; y < shot.height() - 4; ++y)
                    if (shot.pixelColor(x, y).lightness() < 90) ++dark;
            QVERIFY2(dark > 20, "no dark text on the tip");
        }
        QToolTip::hideText();
    }));
}

void TestScriptEditor::lengthLimit_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("accepted");
    // The limit itself is still accepted. It counts UTF-8 bytes, not characters.
    QTest::newRow("at the limit") << script_check::kMaxScriptBytes << true;
    QTest::newRow("one byte over") << script_check::kMaxScriptBytes + 1 << false;
}

void TestScriptEditor::lengthLimit() {
    QFETCH(int, bytes);
    QFETCH(bool, accepted);
    Window w;
    w.addMacro(QStringLiteral("long"));
    // A comment of two-byte letters, so that bytes and characters differ.
    QString text = QStringLiteral("#");
    while (text.toUtf8().size() + 2 <= bytes) text += QChar(0x0436);
    while (text.toUtf8().size() < bytes) text += QLatin1Char('x');
    // With a limit of 16382, the first text is "#", 8190 two-byte letters and one "x". One byte
    // over gives "#" and 8191 letters. Both have 8192 characters, so only a count of bytes can
    // tell them apart.
    QCOMPARE(text.toUtf8().size(), bytes);
    QVERIFY(openEditor(w, [&](Script* s) {
        setText(s, text);
        const QString result = test(s);
        if (accepted) {
            QVERIFY2(kPassed.match(result).hasMatch(), qPrintable(result));
        } else {
            // The limit is written out here and not taken from kMaxScriptBytes, so changing the
            // constant makes this row fail until the text is changed too.
            QCOMPARE(
                result,
                QStringLiteral("Script too long: %1 bytes, at most 16382 can be run").arg(bytes));
        }
        QCOMPARE(okEnabled(s), accepted);
        // Pressed in both rows: in the refused one the button is disabled, and the empty stored
        // script below shows that the press did nothing.
        ui_support::press(s, "button_ok");
    }));
    QCOMPARE(w.storedScript(w.idOf(QStringLiteral("long"))), accepted ? text : QString());
}

void TestScriptEditor::withoutEngineNothingCanBeStored_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("engine library") << "engine.so"
                                    << "The engine library is missing: scripts cannot be tested.";
    QTest::newRow("test program") << "vornik_check"
                                  << "The test program vornik_check is missing.";
}

void TestScriptEditor::withoutEngineNothingCanBeStored() {
    QFETCH(QString, missing);
    QFETCH(QString, reason);
    QStringList files = macros_test::programFiles();
    // Exactly one entry must go. If the file were renamed in the list, nothing would be removed
    // and the test would run with a complete program folder.
    QVERIFY(files.removeAll(missing) == 1);
    Window w(files);
    w.addMacro(QStringLiteral("s"));
    QVERIFY(openEditor(w, [&](Script* s) {
        // The empty script passes wherever the engine works, so its failure here comes from the
        // missing file and not from the text.
        setText(s, QString());
        QCOMPARE(test(s), kFailed);
        QCOMPARE(s->form()->label_result->toolTip(), reason);
        QVERIFY(!okEnabled(s));
        setText(s, QStringLiteral("print(1)"));
        QCOMPARE(test(s), kFailed);
        QVERIFY(!okEnabled(s));
        ui_support::press(s, "button_ok");
    }));
    QCOMPARE(w.storedScript(w.idOf(QStringLiteral("s"))), QString());
}

// The tests use real widgets and therefore need the QApplication that this macro creates.
QTEST_MAIN(TestScriptEditor)
#include "tst_script_editor.moc"
