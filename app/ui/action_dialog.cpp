#include "action_dialog.h"

#include "ui_action_dialog.h"

Action::Action(QWidget* parent, const QString& title, const QString& text, bool question)
    : FramelessDialog(parent), ui(new Ui::ActionDialog) {
    ui->setupUi(this);
#ifndef Q_OS_WIN
    // The form is laid out for the narrower Windows face: with Linux's wide default sans the
    // three lines of the first-run hint would wrap to four and overflow the label. The style
    // sheet still sets the size.
    QFont face = ui->label_text->font();
    face.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    ui->label_text->setFont(face);
#endif
    connect(ui->button_save, &QPushButton::pressed, this, &Action::on_save);
    connect(ui->button_cancel, &QPushButton::pressed, this, &Action::on_cancel);
    connectCloseButton(ui->button_close, &Action::on_cancel);

    ui->label_title->setText(title);
    ui->label_text->setText(text);
    if (!question) {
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
