#pragma once
// The script editor: a macro's Python script, three examples to start from, and one test run
// that must pass before the script can be accepted.

#include "engine.h"
#include "frameless_dialog.h"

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
    Ui::ScriptDialog* ui;
    check_script_fn check_;
    QString programDir_;
    QString passed_; // the text of the last passing test
    QString accepted_;
};
