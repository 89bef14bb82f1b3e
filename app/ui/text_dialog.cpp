/*
 * Edits a paste text and hands it back only if it fits the engine's limit. Ok either stores the
 * text and ends with 1 or explains the excess and stays open; Cancel and the close button end with
 * 0, leaving text() unchanged.
 */
#include "text_dialog.h"

#include "action_dialog.h"
#include "engine_tables.h"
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
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    const QString typed = ui_->text_copy->toPlainText();
    // The engine keeps no more than this of a paste text; a longer one would be cut silently.
    if (typed.size() > ENGINE_PASTE_UNITS) {
        Action message(this, tr("Text too long"),
                       tr("The text has %1 characters; a button can paste at most %2.")
                           .arg(typed.size())
                           .arg(int(ENGINE_PASTE_UNITS)),
                       false);
        message.exec();
        return;
    }
    text_ = typed;
    done(1);
}

void Text::on_cancel() {
    done(0);
}
