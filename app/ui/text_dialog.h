#pragma once
// The paste-text dialog: edits the text a button pastes.

#include "frameless_dialog.h"

#include <QString>
#include <memory>

namespace Ui {
class TextDialog;
}

class Text : public FramelessDialog {
    Q_OBJECT

public:
    Text(QWidget* parent, const QString& text);
    ~Text() override;

    // The edited text, after "Ok".
    QString text() const { return text_; }

private slots:
    void on_ok();
    void on_cancel();

private:
    std::unique_ptr<Ui::TextDialog> ui_;
    QString text_;
};
