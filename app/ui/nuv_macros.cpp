// Main window: the macros page, recording, scripts, backup and restore.

#include "nuv.h"

#include "action_dialog.h"
#include "action_kind.h"
#include "backup_restore.h"
#include "key_names.h"
#include "macro.h"
#include "page_rules.h"
#include "profile_dialog.h"
#include "record_store.h"
#include "script.h"
#include "ui_main_dialog.h"

#include "file_dialogs.h"
#include "item_roles.h"
#include <QDateTime>
#include <QIcon>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QThread>

namespace {

// A script as rows: CR LF becomes LF, every LF ends a row (empty ones kept), tabs become three
// blanks.
QStringList scriptLines(QString script) {
    script.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = script.split(QLatin1Char('\n'));
    for (QString& line : lines) line.replace(QLatin1Char('\t'), QStringLiteral("   "));
    return lines;
}

QString stepLine(const StepRow& step) {
    return step.type == 0 ? delayText(step.code) : eventText(step.code);
}

} // namespace

void recordCallback(uint32_t report, void* context) {
    if (!context) return;
    auto* nuv = static_cast<Nuv*>(context);
    try {
        // The database and the widgets belong to the GUI thread. Where the desktop runs its
        // hooks on a thread of its own (X11), the report is handed over and waited for, so the
        // steps stay in order; remove_hook never waits long for a hook, so this cannot lock up.
        if (QThread::currentThread() == nuv->thread())
            nuv->storeRecordedEvent(report);
        else
            QMetaObject::invokeMethod(
                nuv, [nuv, report] { nuv->storeRecordedEvent(report); },
                Qt::BlockingQueuedConnection);
    } catch (...) {
        // Nothing may leave the recorder's hook.
    }
}

// --- macros page

int Nuv::currentMacroId() const {
    const QListWidgetItem* item = ui->list_macros->currentItem();
    return item ? item->data(kMacroIdRole).toInt() : -1;
}

void Nuv::loadMacroList(int id) {
    // A busy database is not an empty one: the list keeps what it shows.
    const QVector<MacroRow> rows = db_.selectMacros();
    if (db_.isBusy()) return;
    {
        const QSignalBlocker block(ui->list_macros);
        ui->list_macros->clear();
        ui->list_macros_data->clear();
        ui->button_del_macro->setEnabled(false);
        ui->button_rec_macro->setEnabled(false);
        ui->button_script_macro->setEnabled(false);

        int select = -1;
        for (const MacroRow& row : rows) {
            if (isBuiltinMacroName(row.name)) continue;
            auto* item = new QListWidgetItem(row.name, ui->list_macros);
            item->setIcon(QIcon(row.script.isEmpty() ? QStringLiteral(":/bg/img/keymap.png")
                                                     : QStringLiteral(":/bg/img/script.png")));
            item->setData(kMacroIdRole, static_cast<qlonglong>(row.id));
            item->setData(kMacroStepsRole, row.data);
            item->setData(kMacroScriptRole, row.script);
            if (id != -1 && row.id == id) select = ui->list_macros->count() - 1;
        }
        if (select < 0) select = 0;
        if (ui->list_macros->count() > 0) ui->list_macros->setCurrentRow(select);
    }
    on_select_macro();
}

void Nuv::on_select_macro() {
    if (db_.isBusy()) return;
    ui->list_macros_data->clear();
    QListWidgetItem* item = ui->list_macros->currentItem();
    const bool current = item != nullptr;
    ui->button_del_macro->setEnabled(current);
    ui->button_rec_macro->setEnabled(current);
    ui->button_script_macro->setEnabled(current);
    if (!current) return;

    const qint64 id = item->data(kMacroIdRole).toLongLong();
    QString table = item->data(kMacroStepsRole).toString();
    const QString script = item->data(kMacroScriptRole).toString();

    if (table.isEmpty()) {
        table = db_.createStepsFor(id);
        item->setData(kMacroStepsRole, table);
    }
    if (!script.isEmpty()) {
        ui->list_macros_data->addItems(scriptLines(script));
        return;
    }
    const StepsLoad load = db_.loadSteps(id, table);
    if (load.table != table) item->setData(kMacroStepsRole, load.table);
    for (const StepRow& step : load.steps) ui->list_macros_data->addItem(stepLine(step));
}

void Nuv::on_button_add_macro() {
    Profile ask(this, tr("Create macro"), tr("Create macro"));
    const int answer = whileBlurred([&] { return ask.exec(); });
    const QString name = ask.name();
    // Only the listed macros count: a hidden built-in name may be given again.
    QStringList listed;
    for (int i = 0; i < ui->list_macros->count(); ++i) listed << ui->list_macros->item(i)->text();
    const NameCheck check = checkName(listed, name);
    if (answer != 1 || check == NameCheck::Empty) return;
    if (check == NameCheck::Taken) {
        Action notice(this, tr("Ignore add operation", "a macro name that is taken"),
                      tr("Macro name exists!"), false);
        notice.exec();
        return;
    }
    db_.insertMacro(name);
    loadMacroList(static_cast<int>(db_.macroIdByName(name).value_or(-1)));
}

void Nuv::on_button_del_macro() {
    QListWidgetItem* item = ui->list_macros->currentItem();
    if (!item) return;
    const int row = ui->list_macros->currentRow();
    const int count = ui->list_macros->count();
    const qint64 id = item->data(kMacroIdRole).toLongLong();
    const QString table = item->data(kMacroStepsRole).toString();
    const QString name = item->text();

    Action question(this, tr("Confirm action!"),
                    tr("Delete macro ") + QLatin1Char('\'') + name + QStringLiteral("' ?"), true);
    if (question.exec() != 1) return;

    db_.removeMacro(id, table);

    int next = -1;
    const int shown = rowAfterDelete(row, count);
    if (shown >= 0) next = ui->list_macros->item(shown)->data(kMacroIdRole).toInt();
    loadMacroList(next);
}

// --- recording and scripts

void Nuv::storeRecordedEvent(uint32_t report) {
    if (!recordStore) return;
    auto* dialog = qobject_cast<Macro*>(recordDialog);

    if (report == RecordStore::kStart && recordReplacesScript) {
        // The replacement confirmed before the dialog takes effect now, when it really starts.
        recordReplacesScript = false;
        db_.clearMacroScript(recordMacroId);
    }
    const RecordStore::Outcome outcome = recordStore->store(report);
    switch (outcome) {
    case RecordStore::Outcome::Started:
        if (dialog)
            for (int i = 0; i < recordStore->failures(); ++i) dialog->noteLostStep();
        break;
    case RecordStore::Outcome::Failed:
        if (dialog) dialog->noteLostStep();
        break;
    case RecordStore::Outcome::Finished:
        if (dialog) dialog->finishRecording();
        break;
    case RecordStore::Outcome::Stored:
    case RecordStore::Outcome::Ignored:
        break;
    }
}

void Nuv::on_button_rec_macro() {
    QListWidgetItem* item = ui->list_macros->currentItem();
    if (!item) return;
    const qint64 id = item->data(kMacroIdRole).toLongLong();
    recordMacroId = id;
    recordReplacesScript = false;

    if (ui->list_macros_data->count() > 0) {
        Action question(this, tr("Confirm action!"), tr("Replace existing data ?"), true);
        if (question.exec() != 1) return;
        // Cancelling the recording leaves the macro as it was: the script goes only when the
        // recording starts.
        recordReplacesScript = !item->data(kMacroScriptRole).toString().isEmpty();
    }

    RecordStore store;
    store.open(db_.handle().databaseName(), id);
    recordStore = &store;

    whileBlurred([&] {
        {
            Macro dialog(&recordCallback, this, this, programDir_);
            recordDialog = &dialog;
            dialog.exec();
            recordDialog = nullptr;
        }
        recordStore = nullptr;
        recordReplacesScript = false;
        store.close();
    });

    // The steps live in the table named after the id, whatever the row held before.
    if (!ConfigDatabase::isOwnSteps(id, item->data(kMacroStepsRole).toString()))
        db_.setMacroData(id);
    loadMacroList(static_cast<int>(id));
}

void Nuv::on_button_script_macro() {
    QListWidgetItem* item = ui->list_macros->currentItem();
    if (!item) return;
    const qint64 id = item->data(kMacroIdRole).toLongLong();
    const QString script = item->data(kMacroScriptRole).toString();

    bool replacesSteps = false;
    if (ui->list_macros_data->count() > 0 && script.isEmpty()) {
        Action question(this, tr("Confirm action!"), tr("Replace existing data ?"), true);
        if (question.exec() != 1) return;
        // The steps go only when a script is saved; cancelling the editor keeps them.
        replacesSteps = true;
    }

    Script dialog(this, script, engine_.checkScriptEntry(), programDir_);
    const int result = whileBlurred([&] { return dialog.exec(); });
    if (result != 1) return;

    if (replacesSteps) db_.truncateSteps(id);
    db_.setMacroScript(id, dialog.acceptedScript());
    item->setData(kMacroScriptRole, dialog.acceptedScript());
    loadMacroList(static_cast<int>(id));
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
