#pragma once
// The program's only message box: a notice with "OK" or a question with "Yes" and "No".
// exec() gives 1 for "Yes", 0 for "No", "OK" and the close button.

#include "frameless_dialog.h"

namespace Ui {
class ActionDialog;
}

class Action : public FramelessDialog {
    Q_OBJECT

public:
    Action(QWidget* parent, const QString& title, const QString& text, bool question);
    ~Action() override;

    Ui::ActionDialog* form() const { return ui; }

public slots:
    void on_save();
    void on_cancel();

private:
    Ui::ActionDialog* ui;
};
