/*
 * Lets the user edit a Python script and accept it only after a test run without an error.
 * on_check hands the text to test_, whose finished signal brings the outcome to testEnded. Three
 * copies of the text carry the rule: tested_ is taken when the run starts, passed_ when it
 * succeeds, and accepted_ when OK is pressed. Each edit disables OK again, so a changed script
 * needs a new test.
 */
#include "script.h"

#include "script_check.h"
#include "system.h"
#include "ui_script_dialog.h"

#include <QListView>

namespace {

// Labels and kPresets share their order, since the combo's row is used as the index into kPresets.
// The strings are only marked for translation here; the constructor translates them. A label can
// have at most 31 bytes plus its terminator.
const char kPresetLabels[Script::kPresetCount][32] = {
    QT_TRANSLATE_NOOP("Script", "Mouse script example"),
    QT_TRANSLATE_NOOP("Script", "Keyboard script example"),
    QT_TRANSLATE_NOOP("Script", "OS script example"),
};

const char* const kPresets[Script::kPresetCount] = {
    "# mouse package API: https://github.com/boppreh/mouse#api\n"
    "import mouse\n"
    "mouse.move(10,10,absolute=False) # move relative\n"
    "x,y=mouse.get_position()\n"
    "if x < 500:\n"
    "\tmouse.wheel(3) # wheel up, if x coord < 500\n"
    "else:\n"
    "\tmouse.wheel(-3) # wheel down\n",

    "# keyboard package API: https://github.com/boppreh/keyboard#api\n"
    "import keyboard\n"
    "keyboard.press_and_release('shift+s,a,b,c')\n"
    "for i in range(10):\n"
    "\tkeyboard.send('a')\n",

    sys::osScriptExample,
};

const char kListStyle[] = "QListView { color: white; background-color: rgba(171,183,182,240); }\n"
                          "QListView::item { padding: 4px; }\n"
                          "QListView::item:selected { color: black; background-color: #00fff0; "
                          "padding: 6px; }";

} // namespace

Script::Script(QWidget* parent, const QString& script, check_script_fn check,
               const QString& programDir)
    : FramelessDialog(parent), ui(new Ui::ScriptDialog), test_(check, programDir) {
    ui->setupUi(this);
    auto* view = new QListView(ui->combo_preset);
    view->setStyleSheet(QLatin1String(kListStyle));
    ui->combo_preset->setView(view);

    // Set before textChanged is connected, so on_script_changed doesn't run for it; OK is disabled
    // explicitly below.
    ui->script_text->setPlainText(script);
    ui->script_text->setTabStopDistance(15);
    ui->button_ok->setEnabled(false);
    for (const char* label : kPresetLabels) ui->combo_preset->addItem(tr(label));
    ui->combo_preset->setCurrentIndex(0);

    connect(ui->button_ok, &QPushButton::pressed, this, &Script::on_ok);
    connect(ui->button_cancel, &QPushButton::pressed, this, &Script::on_cancel);
    connectCloseButton(ui->button_close, &Script::on_cancel);
    connect(ui->button_check, &QPushButton::pressed, this, &Script::on_check);
    connect(ui->button_apply_preset, &QPushButton::pressed, this, &Script::on_apply_preset);
    connect(ui->script_text, &QPlainTextEdit::textChanged, this, &Script::on_script_changed);
    connect(&test_, &script_check::Test::finished, this, &Script::testEnded);
    // The label shows whole seconds; refreshing five times a second keeps it at most about 0.2 s
    // behind.
    runningClock_.setInterval(200);
    connect(&runningClock_, &QTimer::timeout, this, &Script::showRunning);
    finishFrameless();
}

Script::~Script() {
    delete ui;
}

QString Script::presetText(int index) {
    if (index < 0 || index >= kPresetCount) return QString();
    return QString::fromUtf8(kPresets[index]);
}

void Script::on_apply_preset() {
    // Replaces the whole text. This emits textChanged, so on_script_changed disables OK for the
    // preset too.
    ui->script_text->setPlainText(presetText(ui->combo_preset->currentIndex()));
}

void Script::on_script_changed() {
    // Typing the tested text back in doesn't enable OK again; only another passing test does.
    ui->button_ok->setEnabled(false);
}

void Script::on_check() {
    // The same button starts and stops a test.
    if (test_.running()) {
        test_.stop();
        return;
    }
    const QString text = ui->script_text->toPlainText();
    const QByteArray utf8 = text.toUtf8();
    ui->button_ok->setEnabled(false);
    // The limit counts UTF-8 bytes, not characters: an "é" takes two.
    if (utf8.size() > script_check::kMaxScriptBytes) {
        ui->label_result->setToolTip(QString());
        ui->label_result->setText(tr("Script too long: %1 bytes, at most %2 can be run")
                                      .arg(utf8.size())
                                      .arg(script_check::kMaxScriptBytes));
        return;
    }
    // The text is remembered and the form locked before the start, so an outcome that arrived at
    // once would still find both in place.
    tested_ = text;
    setTesting(true);
    test_.start(utf8);
}

void Script::setTesting(bool testing) {
    // The text under test stays as it is until the test ends.
    ui->script_text->setReadOnly(testing);
    ui->button_apply_preset->setEnabled(!testing);
    ui->combo_preset->setEnabled(!testing);
    // "Test" is looked up in the form's own translation context, "Stop" in this class's.
    ui->button_check->setText(testing ? tr("Stop")
                                      : QCoreApplication::translate("ScriptDialog", "Test"));
    if (testing) {
        ui->label_result->setToolTip(QString());
        showRunning();
        runningClock_.start();
    } else {
        runningClock_.stop();
    }
}

void Script::showRunning() {
    // Integer division drops the fraction: 1999 ms is shown as 1 s.
    ui->label_result->setText(tr("Script running: %1 s").arg(test_.elapsedMs() / 1000));
}

void Script::testEnded(const script_check::Outcome& out) {
    setTesting(false);
    // Every failure shows the same text; why the test could not pass is the label's tip.
    QString reason;
    // The first matching cause wins. With none of them the reason stays empty, which also clears
    // an old tip.
    if (out.runtimeMissing)
        reason = sys::noRuntimeReason();
    else if (out.result == -2)
        reason = tr("The engine library is missing: scripts cannot be tested.");
    else if (out.helperMissing)
        reason = tr("The test program vornik_check is missing.");
    ui->label_result->setToolTip(reason);
    // A failed run leaves passed_ as it was, but OK stays disabled because on_check switched it
    // off.
    if (out.result == 0) {
        passed_ = tested_;
        ui->button_ok->setEnabled(passed_ == ui->script_text->toPlainText());
        // A stopped run shows seconds with one decimal, so 1540 ms reads 1.5; a completed one
        // shows milliseconds.
        if (out.stopped)
            ui->label_result->setText(tr("Script stopped after %1 s, no error until then")
                                          .arg(QString::number(out.elapsedMs / 1000.0, 'f', 1)));
        else
            ui->label_result->setText(tr("Script ok! Execution time(ms): ") +
                                      QString::number(out.elapsedMs));
    } else {
        ui->label_result->setText(tr("Script execution error!"));
    }
}

void Script::on_ok() {
    // Only a text that passed its test, unchanged since, is accepted.
    if (!ui->button_ok->isEnabled() || passed_ != ui->script_text->toPlainText()) return;
    // Stored before done(1) ends exec(), so the caller finds the text in acceptedScript().
    accepted_ = passed_;
    done(1);
}

void Script::on_cancel() {
    test_.stop(); // a running helper ends with the dialog
    done(0);
}
