/*
 * Runs one macro recording from a dialog. The constructor resolves the two hook functions,
 * on_record sends a first report and sets the hook, and a one-second timer counts down. The
 * recording ends when the count reaches 0, when finishRecording() is called, or when the dialog is
 * destroyed: on_cancel only closes it and leaves the hook to the destructor.
 */
#include "macro.h"

#include "system.h"
#include "ui_macro_dialog.h"

#include <QTimer>
#include <QtDebug>

Macro::Macro(capta_callback callback, void* context, QWidget* parent, const QString& programDir)
    : FramelessDialog(parent), ui(new Ui::MacroDialog), callback_(callback), context_(context),
      timer_(new QTimer(this)) {
    ui->setupUi(this);
    connect(ui->button_rec, &QPushButton::pressed, this, &Macro::on_record);
    connect(ui->button_cancel, &QPushButton::pressed, this, &Macro::on_cancel);
    connectCloseButton(ui->button_close, &Macro::on_cancel);

    library_.setFileName(libraryFileName(programDir));
    if (library_.load()) {
        setHook_ = reinterpret_cast<set_hook_fn>(library_.resolve("set_hook"));
        removeHook_ = reinterpret_cast<remove_hook_fn>(library_.resolve("remove_hook"));
    }
    if (recorderLoaded()) {
        qDebug("hook library loaded");
    } else {
        qDebug("hook library NOT loaded");
        // Without the recorder a recording would only empty the macro.
        setHook_ = nullptr;
        removeHook_ = nullptr;
        ui->button_rec->setEnabled(false);
        ui->label_info->setText(tr("The recorder library is missing: recording is not possible"));
    }

    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &Macro::on_timeout);
    finishFrameless();
}

Macro::~Macro() {
    timer_->stop();
    // The hook goes before unload(), because removeHook_ points into the library.
    if (removeHook_) removeHook_();
    setHook_ = nullptr;
    removeHook_ = nullptr;
    if (library_.isLoaded()) library_.unload();
    delete ui;
}

QString Macro::libraryFileName(const QString& programDir) {
    return programDir + QLatin1Char('/') + sys::libraryFile(QStringLiteral("capta"));
}

void Macro::showCountdown() {
    ui->label_info->setText(tr("Record started. Press F12 to finish. [ ") +
                            QString::number(secondsLeft_) + tr(" seconds left ]"));
}

void Macro::showEnd() {
    if (lostSteps_ == 0)
        ui->label_info->setText(tr("Successfully recorded"));
    else
        ui->label_info->setText(
            tr("Recorded with errors: %n step(s) could not be stored", "", lostSteps_));
    ui->button_cancel->setFocus();
}

void Macro::on_record() {
    if (!recorderLoaded()) return;
    secondsLeft_ = kRecordSeconds;
    // Reset before callback_ runs: the receiver may call noteLostStep() during that very call, and
    // the loss must count.
    lostSteps_ = 0;
    showCountdown();
    // Nothing in this class enables the button again, so each dialog makes one recording.
    ui->button_rec->setEnabled(false);
    ui->button_cancel->setText(tr("Done"));
    ui->check_delay->hide();
    // Sent ahead of setHook_, so the receiver can prepare before the first recorded event.
    if (callback_) callback_(0xFFFFFFFFu, context_);
    // Hiding the box above does not change its check state.
    setHook_(ui->check_delay->isChecked() ? 1 : 0, callback_, context_);
    timer_->start();
}

void Macro::on_timeout() {
    // The first tick shows 29; the thirtieth reaches 0 and ends the recording here.
    --secondsLeft_;
    showCountdown();
    if (secondsLeft_ > 0) return;
    timer_->stop();
    if (removeHook_) removeHook_();
    showEnd();
}

void Macro::finishRecording() {
    timer_->stop();
    showEnd();
}

void Macro::on_cancel() {
    timer_->stop();
    done(0);
}
