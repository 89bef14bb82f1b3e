#include "macros_page.h"

#include "action_dialog.h"
#include "action_kind.h"
#include "key_names.h"
#include "macro.h"
#include "nuv.h"
#include "page_rules.h"
#include "profile_dialog.h"
#include "script.h"
#include "ui_main_dialog.h"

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

// --- recording

void recordCallback(uint32_t report, void* context) {
    if (!context) return;
    try {
        static_cast<MacrosPage*>(context)->storeRecordedEvent(report);
    } catch (...) {
        // Nothing may leave the recorder's hook.
    }
}

Recording::Recording(ConfigDatabase& db, qint64 macroId, bool replacesScript, MacrosPage* page,
                     QWidget* parent, const QString& programDir)
    : db_(db), macroId_(macroId), replacesScript_(replacesScript) {
    store_.open(db_.handle().databaseName(), macroId_);
    dialog_ = std::make_unique<Macro>(&recordCallback, page, parent, programDir);
}

Recording::~Recording() {
    finish();
}

int Recording::exec() {
    return dialog_ ? dialog_->exec() : 0;
}

void Recording::finish() {
    dialog_.reset();
    replacesScript_ = false;
    store_.close();
}

void Recording::store(uint32_t report) {
    Macro* dialog = dialog_.get(); // null while it goes
    if (report == RecordStore::kStart && replacesScript_) {
        // The replacement confirmed before the dialog takes effect now, when it really starts.
        replacesScript_ = false;
        db_.clearMacroScript(macroId_);
    }
    switch (store_.store(report)) {
    case RecordStore::Outcome::Started:
        if (dialog)
            for (int i = 0; i < store_.failures(); ++i) dialog->noteLostStep();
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

// --- macros page

MacrosPage::MacrosPage(Nuv& window, Ui::MainDialog* form, ConfigDatabase& db)
    : window_(window), ui(form), db_(db) {}

const MacroRow* MacrosPage::currentMacro() const {
    const int row = ui->list_macros->currentRow();
    if (!ui->list_macros->currentItem() || row < 0 || row >= macros_.size()) return nullptr;
    return &macros_[row];
}

MacroRow* MacrosPage::current() {
    return const_cast<MacroRow*>(static_cast<const MacrosPage*>(this)->currentMacro());
}

int MacrosPage::currentMacroId() const {
    const MacroRow* macro = currentMacro();
    return macro ? static_cast<int>(macro->id) : -1;
}

void MacrosPage::loadMacroList(int id) {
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

        macros_.clear();
        int select = -1;
        for (const MacroRow& row : rows) {
            if (isBuiltinMacroName(row.name)) continue;
            auto* item = new QListWidgetItem(row.name, ui->list_macros);
            item->setIcon(QIcon(row.script.isEmpty() ? QStringLiteral(":/bg/img/keymap.png")
                                                     : QStringLiteral(":/bg/img/script.png")));
            macros_ << row;
            if (id != -1 && row.id == id) select = ui->list_macros->count() - 1;
        }
        if (select < 0) select = 0;
        if (ui->list_macros->count() > 0) ui->list_macros->setCurrentRow(select);
    }
    selectMacro();
}

void MacrosPage::selectMacro() {
    if (db_.isBusy()) return;
    ui->list_macros_data->clear();
    MacroRow* macro = current();
    const bool selected = macro != nullptr;
    ui->button_del_macro->setEnabled(selected);
    ui->button_rec_macro->setEnabled(selected);
    ui->button_script_macro->setEnabled(selected);
    if (!selected) return;

    if (macro->data.isEmpty()) macro->data = db_.createStepsFor(macro->id);
    if (!macro->script.isEmpty()) {
        ui->list_macros_data->addItems(scriptLines(macro->script));
        return;
    }
    const StepsLoad load = db_.loadSteps(macro->id, macro->data);
    macro->data = load.table;
    for (const StepRow& step : load.steps) ui->list_macros_data->addItem(stepLine(step));
}

void MacrosPage::addMacro() {
    Profile ask(&window_, Nuv::tr("Create macro"), Nuv::tr("Create macro"));
    const int answer = window_.whileBlurred([&] { return ask.exec(); });
    const QString name = ask.name();
    // Only the listed macros count: a hidden built-in name may be given again.
    QStringList listed;
    for (const MacroRow& macro : macros_) listed << macro.name;
    const NameCheck check = checkName(listed, name);
    if (answer != 1 || check == NameCheck::Empty) return;
    if (check == NameCheck::Taken) {
        Action notice(&window_, Nuv::tr("Ignore add operation", "a macro name that is taken"),
                      Nuv::tr("Macro name exists!"), false);
        notice.exec();
        return;
    }
    db_.insertMacro(name);
    loadMacroList(static_cast<int>(db_.macroIdByName(name).value_or(-1)));
}

void MacrosPage::deleteMacro() {
    if (!currentMacro()) return;
    // A copy: the list may be read again while the question is open.
    const MacroRow macro = *currentMacro();
    const int shown = rowAfterDelete(ui->list_macros->currentRow(), macros_.size());
    const int next = shown >= 0 ? static_cast<int>(macros_[shown].id) : -1;

    Action question(
        &window_, Nuv::tr("Confirm action!"),
        Nuv::tr("Delete macro ") + QLatin1Char('\'') + macro.name + QStringLiteral("' ?"), true);
    if (question.exec() != 1) return;

    db_.removeMacro(macro.id, macro.data);
    loadMacroList(next);
}

void MacrosPage::recordMacro() {
    if (!currentMacro()) return;
    const MacroRow macro = *currentMacro();

    bool replacesScript = false;
    if (ui->list_macros_data->count() > 0) {
        Action question(&window_, Nuv::tr("Confirm action!"), Nuv::tr("Replace existing data ?"),
                        true);
        if (question.exec() != 1) return;
        // Cancelling the recording leaves the macro as it was: the script goes only when the
        // recording starts.
        replacesScript = !macro.script.isEmpty();
    }

    window_.whileBlurred([&] {
        recording_ = std::make_unique<Recording>(db_, macro.id, replacesScript, this, &window_,
                                                 window_.applicationDirectory());
        recording_->exec();
        // Reports that come while the dialog goes still find the recording.
        recording_->finish();
        recording_.reset();
    });

    // The steps live in the table named after the id, whatever the row held before.
    if (!ConfigDatabase::isOwnSteps(macro.id, macro.data)) db_.setMacroData(macro.id);
    loadMacroList(static_cast<int>(macro.id));
}

void MacrosPage::editScript() {
    if (!currentMacro()) return;
    const qint64 id = currentMacro()->id;
    const QString script = currentMacro()->script;

    bool replacesSteps = false;
    if (ui->list_macros_data->count() > 0 && script.isEmpty()) {
        Action question(&window_, Nuv::tr("Confirm action!"), Nuv::tr("Replace existing data ?"),
                        true);
        if (question.exec() != 1) return;
        // The steps go only when a script is saved; cancelling the editor keeps them.
        replacesSteps = true;
    }

    Script dialog(&window_, script, window_.engineHost().checkScriptEntry(),
                  window_.applicationDirectory());
    const int result = window_.whileBlurred([&] { return dialog.exec(); });
    if (result != 1) return;

    if (replacesSteps) db_.truncateSteps(id);
    db_.setMacroScript(id, dialog.acceptedScript());
    // What a busy database keeps the list from reading again.
    if (MacroRow* shown = current(); shown && shown->id == id)
        shown->script = dialog.acceptedScript();
    loadMacroList(static_cast<int>(id));
}

void MacrosPage::storeRecordedEvent(uint32_t report) {
    // The database and the widgets belong to the GUI thread. Where the desktop runs its hooks
    // on a thread of its own (X11), the report is handed over and waited for, so the steps stay
    // in order; remove_hook never waits long for a hook, so this cannot lock up.
    if (QThread::currentThread() != window_.thread()) {
        QMetaObject::invokeMethod(
            &window_, [this, report] { storeRecordedEvent(report); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (recording_) recording_->store(report);
}
