#pragma once
// The script editor: a macro's Python script, three examples to start from, and one test run
// that must pass before the script can be accepted. A test runs as long as the script does;
// while it runs, "Test" becomes "Stop", and a test stopped before any error counts as passed.

#include "engine.h"
#include "frameless_dialog.h"
#include "script_check.h"

#include <QTimer>

namespace Ui {
class ScriptDialog;
}

class Script : public FramelessDialog {
    Q_OBJECT

public:
    // check is the engine's check_script, null when the engine or the function is missing;
    // the test runs it through the helper in programDir.
    Script(QWidget* parent, const QString& script, check_script_fn check,
           const QString& programDir);
    ~Script() override;

    // The text of the preset at index, empty for any other index.
    static QString presetText(int index);
    static constexpr int kPresetCount = 3;

    // After exec() returned 1: exactly the text that passed the test.
    const QString& acceptedScript() const { return accepted_; }
    Ui::ScriptDialog* form() const { return ui; }

public slots:
    void on_ok();
    void on_cancel();
    void on_check();
    void on_apply_preset();
    void on_script_changed();

private:
    void testEnded(const script_check::Outcome& out);
    void showRunning();
    void setTesting(bool testing);

    Ui::ScriptDialog* ui;
    script_check::Test test_;
    QTimer runningClock_; // refreshes the running test's time
    QString tested_;      // the text under test
    QString passed_;      // the text of the last passing test
    QString accepted_;
};
