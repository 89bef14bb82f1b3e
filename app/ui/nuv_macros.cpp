// Main window: the macros page, recording, scripts, backup and restore.

#include "nuv.h"

#include "ui_main_dialog.h"

void recordCallback(uint32_t, void*) {}

// --- macros page

void Nuv::loadMacroList(int) {}

void Nuv::on_select_macro() {}

void Nuv::on_button_add_macro() {}

void Nuv::on_button_del_macro() {}

// --- recording and scripts

void Nuv::storeRecordedEvent(uint32_t) {}

void Nuv::on_button_rec_macro() {}

void Nuv::on_button_script_macro() {}

// --- backup and restore

void Nuv::on_button_imp_profile() {}

void Nuv::on_button_exp_profile() {}
