/*
 * Asks for a name and, for profiles, an optional program, in one form with three uses: a new
 * profile, an existing one, or just a name under a given title. Each constructor runs build()
 * first, which creates the widgets and connects them, then adapts the form. Edits pass through
 * on_name_change, which decides whether the add button is usable. The accepted values are copied
 * when the dialog ends with 1; cancelling ends it with 0.
 */
#include "profile_dialog.h"

#include "dialog_popup.h"
#include "ui_profile_dialog.h"

#include "action_kind.h"
#include "file_dialogs.h"
#include "system.h"

namespace {
// A frameless dialog window.
constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::FramelessWindowHint;
} // namespace

Profile::Profile(QWidget* parent) : FramelessDialog(parent, kFlags), ui_(new Ui::ProfileDialog) {
    build();
    showSoftware(false);
    ui_->button_cancel->setFocus();
    finishFrameless();
}

Profile::Profile(const QString& name, const QString& exe, QWidget* parent)
    : FramelessDialog(parent, kFlags), ui_(new Ui::ProfileDialog) {
    build();
    setWindowTitle(tr("Edit profile"));
    ui_->label_title->setText(tr("Edit profile"));
    ui_->text_profile->setText(name);
    // An entry with a program starts as type 1. The signals are already connected, so this also
    // runs on_type, and the text is set before it.
    if (!exe.isEmpty()) {
        ui_->text_software->setText(exe);
        ui_->combo_type->setCurrentIndex(1);
    }
    showSoftware(!exe.isEmpty());
    // Called directly because setting an empty name on an empty field emits no change signal.
    on_name_change(name);
    ui_->combo_type->setFocus();
    finishFrameless();
}

Profile::Profile(QWidget* parent, const QString& title, const QString& label)
    : FramelessDialog(parent, kFlags), ui_(new Ui::ProfileDialog) {
    build();
    setWindowTitle(title);
    ui_->label_title->setText(label);
    ui_->text_profile->setPlaceholderText(tr("Macros name"));
    showSoftware(false);
    // With the type hidden the user cannot switch to a program, so a name is all that is asked.
    ui_->combo_type->hide();
    ui_->button_cancel->setFocus();
    finishFrameless();
}

Profile::~Profile() = default;

void Profile::build() {
    ui_->setupUi(this);
    connect(ui_->text_profile, &QLineEdit::textChanged, this, &Profile::on_name_change);
    connect(ui_->text_software, &QLineEdit::textChanged, this, &Profile::on_name_change);
    connect(ui_->text_profile, &QLineEdit::returnPressed, this, &Profile::on_return);
    connect(ui_->text_software, &QLineEdit::returnPressed, this, &Profile::on_return);
    connect(ui_->button_add, &QPushButton::pressed, this, &Profile::on_add);
    connect(ui_->button_cancel, &QPushButton::pressed, this, &Profile::on_cancel);
    connectCloseButton(ui_->button_close, &Profile::on_cancel);
    connect(ui_->button_exe, &QPushButton::pressed, this, &Profile::on_exe);
    connect(ui_->combo_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Profile::on_type);
    installDialogPopup(ui_->combo_type);
}

void Profile::showSoftware(bool shown) {
    ui_->text_software->setVisible(shown);
    ui_->button_exe->setVisible(shown);
}

void Profile::on_name_change(const QString&) {
    const bool named = !ui_->text_profile->text().isEmpty();
    ui_->text_profile->setStyleSheet(named ? QStringLiteral("color: black")
                                           : QStringLiteral("color: gray"));
    // Type 0 needs just a name; any other type needs a program too. A name with type 1 and no
    // program leaves the button disabled.
    ui_->button_add->setEnabled(
        named && (ui_->combo_type->currentIndex() == 0 || !ui_->text_software->text().isEmpty()));
}

void Profile::on_type(int index) {
    showSoftware(index != 0);
    // The same name can become valid or invalid with the type, so the button is checked again.
    on_name_change(QString());
}

void Profile::on_exe() {
    QString file = file_dialogs::openFileName(this, tr("Select software"), QString(),
                                              sys::programFileFilter());
    if (file.isEmpty()) return;
    // Only the file name is kept, whichever separator is used. In C:\Tools\edit.exe no slash is
    // found, so -1 + 1 keeps the whole text, and the second cut leaves edit.exe.
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    file = file.mid(file.lastIndexOf(QLatin1Char('\\')) + 1);
    ui_->text_software->setText(file);
}

void Profile::on_add() {
    name_ = ui_->text_profile->text();
    // A program typed before switching back to type 0 is dropped here, though its hidden field
    // still holds it.
    exe_ = ui_->combo_type->currentIndex() == 0 ? QString() : ui_->text_software->text();
    done(1);
}

void Profile::on_return() {
    // Return calls on_add directly, so it has to respect the button's state itself.
    if (ui_->button_add->isEnabled()) on_add();
}

void Profile::on_cancel() {
    done(0);
}
