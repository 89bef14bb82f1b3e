/*
 * Lets the user pick a language and an autostart choice without acting on either. The caller fills
 * the widgets through initState, and edits stay in them until Save copies them into the two result
 * fields and ends the dialog with 1. Cancel and the close button end it with 0 and leave those
 * fields as they were.
 */
#include "settings_dialog.h"

#include "dialog_popup.h"
#include "system.h"
#include "ui_settings_dialog.h"

#include <QCoreApplication>

Settings::Settings(QWidget* parent) : FramelessDialog(parent), ui_(new Ui::SettingsDialog) {
    ui_->setupUi(this);
    connect(ui_->button_save, &QPushButton::pressed, this, &Settings::on_save);
    connectCloseButton(ui_->button_close, &Settings::on_cancel);
    connect(ui_->button_cancel, &QPushButton::pressed, this, &Settings::on_cancel);
    connect(ui_->check_autostart, &QCheckBox::stateChanged, this, &Settings::on_autostart);
    connect(ui_->combo_language, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Settings::on_language);
    installDialogPopup(ui_->combo_language);
    finishFrameless();
}

Settings::~Settings() = default;

void Settings::initState(const QString& languageCode, int autostart) {
    ui_->combo_language->setCurrentIndex(languageCode == QLatin1String("rus") ? 0 : 1);
    setAutostartState(autostart);
}

void Settings::setAutostartState(int autostart) {
    // setChecked emits stateChanged only when the state really changes, so the caption is also set
    // directly below; otherwise an unchanged switch would keep its old text.
    ui_->check_autostart->setChecked(autostart != 0);
    showAutostartCaption(autostart != 0);
}

void Settings::setAutostartAvailable(bool available) {
    ui_->check_autostart->setEnabled(available);
    // A greyed-out switch would pass for "off": say why it cannot be changed.
    const QString library = sys::libraryFile(QStringLiteral("engine"));
    ui_->check_autostart->setToolTip(
        available ? QString()
                  : tr("Autostart cannot be switched: the engine library %1 could not be loaded. "
                       "Buttons do nothing until it loads; installing the program again may "
                       "help.")
                        .arg(library));
}

void Settings::showAutostartCaption(bool enabled) {
    // The context is named because tr() here would look under "Settings", not "SettingsDialog".
    ui_->check_autostart->setText(enabled
                                      ? QCoreApplication::translate("SettingsDialog", "Enabled")
                                      : QCoreApplication::translate("SettingsDialog", "Disabled"));
}

void Settings::retranslate() {
    // This rewrites the form's texts, so the caption and tooltip that depend on state are put back
    // afterwards.
    ui_->retranslateUi(this);
    showAutostartCaption(ui_->check_autostart->isChecked());
    // WA_ForceDisabled marks a switch disabled itself; isEnabled() would also be false under a
    // disabled parent.
    setAutostartAvailable(!ui_->check_autostart->testAttribute(Qt::WA_ForceDisabled));
}

void Settings::on_save() {
    chosenLanguage_ =
        ui_->combo_language->currentIndex() == 0 ? QStringLiteral("rus") : QStringLiteral("eng");
    autostartChosen_ = ui_->check_autostart->checkState() == Qt::Checked ? 1 : 0;
    done(1);
}

void Settings::on_cancel() {
    done(0);
}

void Settings::on_autostart(int ival) {
    showAutostartCaption(ival != 0);
}

void Settings::on_language(int) {
    // The language changes only when the main window applies an accepted run.
}
