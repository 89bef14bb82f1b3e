// Main window: the settings file, the interface language, the Settings dialog, backup and
// restore.

#include "nuv.h"

#include "action_dialog.h"
#include "autostart_command.h"
#include "backup_restore.h"
#include "file_dialogs.h"
#include "settings_dialog.h"
#include "translation.h"

#include <QCoreApplication>
#include <QDateTime>

// --- settings file and language

void Nuv::loadSettings() {
    settingsValues_ = readSettingsFile(settingsFilePath(dataDir_));
}

void Nuv::saveSettings() {
    // An unwritable file is skipped silently; the values stay in memory.
    writeSettingsFile(settingsFilePath(dataDir_), settingsValues_);
}

void Nuv::loadLanguage(const QString& code) {
    switchTranslation(translator_, programDir_, code);
    switchQtTranslation(qtTranslator_, programDir_, code);
    retranslate();
    if (settings_) static_cast<Settings*>(settings_)->retranslate();
}

QDialog* Nuv::createSettingsDialog() {
    auto* dialog = new Settings(this);
    // Without set_run the switch would only pretend to register anything.
    dialog->setAutostartAvailable(engine_.setRunEntry() != nullptr);
    return dialog;
}

void Nuv::handSettingsState(int autostart) {
    if (settings_)
        static_cast<Settings*>(settings_)->initState(settingsValues_.language, autostart);
}

void Nuv::applySettingsResult() {
    auto* dialog = static_cast<Settings*>(settings_);
    settingsValues_.language = dialog->chosenLanguage();
    saveSettings();
    if (engine_.setRunEntry()) {
        const QByteArray command = autostartCommand_.toUtf8();
        engine_.setRun(dialog->autostartChosen() ? command.constData() : nullptr);
        // The switch shows what is registered now, not what was asked for.
        if (engine_.getRunEntry()) dialog->setAutostartState(engine_.getRun());
    }
    loadLanguage(settingsValues_.language);
}

QString Nuv::autostartCommandLine() const {
    return ::autostartCommandLine(autostartProgram(QCoreApplication::applicationFilePath()));
}

// --- backup and restore

void Nuv::on_button_exp_profile() {
    const QString proposed = backup::defaultName(QDateTime::currentDateTime());
    const QString target = file_dialogs::saveFileName(this, tr("Set file for save"), proposed,
                                                      QStringLiteral("nuv (*.nuv)"),
                                                      QFileDialog::DontConfirmOverwrite);
    if (target.isEmpty()) return;
    const bool ok = backup::save(db_, target);
    Action result(this, tr("Backup complete"),
                  tr("Backup result:") + (ok ? QStringLiteral("ok") : QStringLiteral("error")),
                  false);
    result.exec();
}

void Nuv::on_button_imp_profile() {
    Action question(this, tr("Continue restore?"),
                    tr("Restore procedure will replace all profile and macros data!"), true);
    if (question.exec() != 1) return;
    const QString chosen = file_dialogs::openFileName(this, tr("Select file for restore"),
                                                      QString(), QStringLiteral("nuv (*.nuv)"));
    if (chosen.isEmpty()) return;

    const bool ok = backup::restore(db_, dataDir_, chosen);
    // Both pages show the database now open, restored or kept.
    loadProfileList(-1);
    loadMacroList(-1);

    Action result(this, tr("Restore complete"),
                  tr("Restore result:") + (ok ? QStringLiteral("ok") : QStringLiteral("error")),
                  false);
    result.exec();
}
