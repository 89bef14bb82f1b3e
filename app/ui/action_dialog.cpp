/*
 * Fills the form with a title and a text and closes it with done(1) or done(0) as soon as a button
 * is pressed, not when it is released.
 */
#include "action_dialog.h"

#include "system_window.h"
#include "ui_action_dialog.h"

Action::Action(QWidget* parent, const QString& title, const QString& text, bool question)
    : FramelessDialog(parent), ui(new Ui::ActionDialog) {
    ui->setupUi(this);
    sys::useMessageFace(ui->label_text);
    connect(ui->button_save, &QPushButton::pressed, this, &Action::on_save);
    connect(ui->button_cancel, &QPushButton::pressed, this, &Action::on_cancel);
    connectCloseButton(ui->button_close, &Action::on_cancel);

    ui->label_title->setText(title);
    ui->label_text->setText(text);
    if (!question) {
        // A notice keeps only the cancel button, whose left edge moves to the middle of the hidden
        // one: left 40 and width 80 give 80.
        const QRect save = ui->button_save->geometry();
        ui->button_save->hide();
        ui->button_cancel->move(save.left() + save.width() / 2, save.top());
        ui->button_cancel->setText(tr("OK"));
    }
    finishFrameless();
}

Action::~Action() {
    delete ui;
}

void Action::on_save() {
    done(1);
}

void Action::on_cancel() {
    done(0);
}
