#include "text_dialog.h"

#include "ui_text_dialog.h"

Text::Text(QWidget* parent, const QString& text)
    : FramelessDialog(parent), ui_(new Ui::TextDialog) {
    ui_->setupUi(this);
    ui_->text_copy->setPlainText(text);
    connect(ui_->button_ok, &QPushButton::pressed, this, &Text::on_ok);
    connect(ui_->button_cancel, &QPushButton::pressed, this, &Text::on_cancel);
    connectCloseButton(ui_->button_close, &Text::on_cancel);
    finishFrameless();
}

Text::~Text() = default;

void Text::on_ok() {
    text_ = ui_->text_copy->toPlainText();
    done(1);
}

void Text::on_cancel() {
    done(0);
}
