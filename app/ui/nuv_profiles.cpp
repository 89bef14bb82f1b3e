// Main window: the settings file, the interface language, the Settings dialog, profiles and
// button assignments.

#include "nuv.h"

#include "ui_main_dialog.h"

// --- settings file and language

void Nuv::loadSettings() {}

void Nuv::saveSettings() {}

void Nuv::loadLanguage(const QString&) {}

QDialog* Nuv::createSettingsDialog() {
    return nullptr;
}

void Nuv::handSettingsState(int) {}

void Nuv::applySettingsResult() {}

QString Nuv::autostartCommandLine() const {
    return QString();
}

// --- profiles

void Nuv::loadProfileList(int) {}

void Nuv::loadProfile(int) {}

void Nuv::markActiveProfile(int) {}

void Nuv::on_choose_profile(int) {}

void Nuv::on_button_add_profile() {}

void Nuv::on_edit_profile(int) {}

void Nuv::on_button_del_profile() {}

// --- button assignments

void Nuv::on_button() {}

void Nuv::on_key_action(QListWidgetItem*) {}

void Nuv::on_key_info() {}

void Nuv::on_select_action(int) {}

void Nuv::on_apply_action(int) {}

void Nuv::on_apply_macro(int) {}
