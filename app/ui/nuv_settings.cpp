// Main window: the settings file, the interface language and the Settings dialog.

#include "nuv.h"

#include "autostart_command.h"
#include "settings_dialog.h"
#include "settings_file.h"
#include "translation.h"

#include <QCoreApplication>

// --- settings file and language

void Nuv::loadSettings() {
    const SettingsValues values = readSettingsFile(settingsFilePath(dataDir_));
    languageCode = values.language;
    modelName = values.model;
    hintLevel = values.hintLevel;
    spareValue = values.spare;
}

void Nuv::saveSettings() {
    SettingsValues values;
    values.language = languageCode;
    values.model = modelName;
    values.hintLevel = hintLevel;
    values.spare = spareValue;
    // An unwritable file is skipped silently; the values stay in memory.
    writeSettingsFile(settingsFilePath(dataDir_), values);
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
    if (settings_) static_cast<Settings*>(settings_)->initState(languageCode, autostart);
}

void Nuv::applySettingsResult() {
    auto* dialog = static_cast<Settings*>(settings_);
    languageCode = dialog->chosenLanguage();
    saveSettings();
    if (engine_.setRunEntry()) {
        const QByteArray command = autostartCommand.toUtf8();
        engine_.setRun(dialog->autostartChosen() ? command.constData() : nullptr);
        // The switch shows what is registered now, not what was asked for.
        if (engine_.getRunEntry()) dialog->setAutostartState(engine_.getRun());
    }
    loadLanguage(languageCode);
}

QString Nuv::autostartCommandLine() const {
    return ::autostartCommandLine(autostartProgram(QCoreApplication::applicationFilePath()));
}
