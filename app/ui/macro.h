#pragma once
// The recording dialog: loads the recorder library for as long as it exists, starts one
// recording with a 30-second countdown, and shows how it ended.

#include "capta.h"
#include "frameless_dialog.h"

#include <QLibrary>

class QTimer;

namespace Ui {
class MacroDialog;
}

class Macro : public FramelessDialog {
    Q_OBJECT

public:
    static constexpr int kRecordSeconds = 30;

    // callback and context are what the recorder calls with each report; the recorder is
    // loaded from programDir.
    Macro(capta_callback callback, void* context, QWidget* parent, const QString& programDir);
    ~Macro() override;

    static QString libraryFileName(const QString& programDir);

    // The recorder ended the recording (F12); its hooks are already gone.
    void finishRecording();
    // One report of this recording could not be stored.
    void noteLostStep() { ++lostSteps_; }

    bool recorderLoaded() const { return setHook_ && removeHook_; }
    int secondsLeft() const { return secondsLeft_; }
    Ui::MacroDialog* form() const { return ui; }

public slots:
    void on_record();
    void on_cancel();
    void on_timeout();

private:
    void showCountdown();
    void showEnd();

    Ui::MacroDialog* ui;
    QLibrary library_;
    set_hook_fn setHook_ = nullptr;
    remove_hook_fn removeHook_ = nullptr;
    capta_callback callback_;
    void* context_;
    int secondsLeft_ = kRecordSeconds;
    int lostSteps_ = 0;
    QTimer* timer_;
};
