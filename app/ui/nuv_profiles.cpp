// Main window: the settings file, the interface language, the Settings dialog, profiles and
// button assignments.

#include "nuv.h"

#include "action_dialog.h"
#include "action_kind.h"
#include "autostart_command.h"
#include "combo_widgets.h"
#include "page_rules.h"
#include "profile_dialog.h"
#include "settings_dialog.h"
#include "settings_file.h"
#include "text_dialog.h"
#include "translation.h"
#include "ui_main_dialog.h"

#include "file_dialogs.h"
#include "item_roles.h"
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>

namespace {

// The look of the button being assigned. on_select_action puts it over the assigned or unassigned
// shape, and the next selection or loadProfile replaces it.
const QString kSelectedStyle = QStringLiteral(
    "QPushButton {background-color: #FFFF00;border-style: outset;border-width: 1px;border-color: "
    "#00FFF0;border-radius: 5px;color: black;}QPushButton:pressed {background-color: "
    "#00FFF0;border-style: inset;}QPushButton::menu-indicator {image: url(none.png);}");

// Ticks the current choice in the two lists built for a selected button, action kinds and macros.
QIcon choiceIcon(bool chosen) {
    return QIcon(chosen ? QStringLiteral(":bg/img/select.png")
                        : QStringLiteral(":bg/img/deselect.png"));
}

// Moves the selector without its change signals, so putting the shown row back does not count as a
// choice. The blocker ends with the function, and later changes signal as before.
void setCurrentSilently(QComboBox* combo, int row) {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(row);
}

// The add entry and the separator are included, so an index in the result equals the combo row.
// on_edit_profile depends on that when it passes its row to checkName.
QStringList rowTexts(const QComboBox* combo) {
    QStringList texts;
    for (int row = 0; row < combo->count(); ++row) texts << combo->itemText(row);
    return texts;
}

// The profile whose key map the assignments write: the selector's current entry, once it has
// a key map table (it gets one when it is loaded); -1 otherwise.
qint64 currentKeymapProfile(const QComboBox* combo) {
    // An empty selector gives row -1, which the first test rejects along with the add entry and
    // the separator.
    const int row = combo->currentIndex();
    if (row < kFirstProfileRow || combo->itemData(row, kProfileKeymapRole).toString().isEmpty())
        return -1;
    return combo->itemData(row, kProfileIdRole).toLongLong();
}

} // namespace

// --- settings file and language

void Nuv::loadSettings() {
    // This only fills the members; the language takes effect through loadLanguage.
    const SettingsValues values = readSettingsFile(settingsFilePath(dataDir_));
    languageCode = values.language;
    modelName = values.model;
    hintLevel = values.hintLevel;
    spareValue = values.spare;
}

void Nuv::saveSettings() {
    // The whole set is built anew from the members, so a field added to loadSettings must be
    // copied here too, or saving would write its default over the stored value.
    SettingsValues values;
    values.language = languageCode;
    values.model = modelName;
    values.hintLevel = hintLevel;
    values.spare = spareValue;
    // An unwritable file is skipped silently; the values stay in memory.
    writeSettingsFile(settingsFilePath(dataDir_), values);
}

// Both translators are switched before any text is set again, because retranslating earlier would
// fetch the strings of the previous language. The dialog is included only if it exists already.
void Nuv::loadLanguage(const QString& code) {
    switchTranslation(translator_, programDir_, code);
    switchQtTranslation(qtTranslator_, programDir_, code);
    retranslate();
    if (settings_) static_cast<Settings*>(settings_)->retranslate();
}

// The window is the parent, so Qt deletes the dialog with it. The casts of settings_ elsewhere
// rely on its being a Settings object.
QDialog* Nuv::createSettingsDialog() {
    auto* dialog = new Settings(this);
    // Without set_run the switch would only pretend to register anything.
    dialog->setAutostartAvailable(engine_.setRunEntry() != nullptr);
    return dialog;
}

void Nuv::handSettingsState(int autostart) {
    if (settings_) static_cast<Settings*>(settings_)->initState(languageCode, autostart);
}

// Call this only while settings_ holds the dialog, as it is used at once. The language is stored
// first and applied last, when loadLanguage also renews the dialog's own texts.
void Nuv::applySettingsResult() {
    auto* dialog = static_cast<Settings*>(settings_);
    languageCode = dialog->chosenLanguage();
    saveSettings();
    if (engine_.setRunEntry()) {
        // The named byte array keeps the UTF-8 bytes alive during the call; a null pointer is
        // passed instead when autostart is not chosen.
        const QByteArray command = autostartCommand.toUtf8();
        engine_.setRun(dialog->autostartChosen() ? command.constData() : nullptr);
        // The switch shows what is registered now, not what was asked for.
        if (engine_.getRunEntry()) dialog->setAutostartState(engine_.getRun());
    }
    loadLanguage(languageCode);
}

QString Nuv::autostartCommandLine() const {
    // The leading :: is needed: the member has the same name and would hide the free function.
    return ::autostartCommandLine(autostartProgram(QCoreApplication::applicationFilePath()));
}

// --- profiles

void Nuv::loadProfileList(int id) {
    // A busy database is not an empty one: the list keeps what it shows.
    const QVector<ProfileRow> rows = db_.selectProfiles();
    // The test comes after the query and before clear(), so a busy database costs no rows.
    if (db_.isBusy()) return;
    QComboBox* combo = ui->combo_profile;
    combo->setToolTip(QString());
    {
        // Clearing, filling and selecting would otherwise signal changes halfway through;
        // loadProfile(0) below loads the result once.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(QIcon(QStringLiteral(":bg/img/add.png")), tr("Add profile"));
        combo->insertSeparator(1);
        const QIcon icon(QStringLiteral(":bg/img/moddel.png"));
        int select = -1;
        for (const ProfileRow& profile : rows) {
            // Row 0 is the add entry and row 1 the separator, so with three profiles the rows are
            // 2, 3 and 4.
            const int row = combo->count();
            combo->addItem(icon, profile.name);
            combo->setItemData(row, profile.id, kProfileIdRole);
            combo->setItemData(row, profile.exe, kProfileExeRole);
            combo->setItemData(row, profile.keymap, kProfileKeymapRole);
            // An id of -1 asks for the profile whose type is 1, any other value for that very id.
            // If several rows match, the last one wins.
            if (id == -1 ? profile.type == 1 : profile.id == id) select = row;
        }
        // Without a match the first profile is taken, or the add entry when there are no profiles.
        if (select < 0) select = combo->count() > kFirstProfileRow ? kFirstProfileRow : 0;
        combo->setCurrentIndex(select);
    }
    loadProfile(0);
}

// Rebuilds the page for one profile. Callers pass 0 to reload the current one: with row 3 current,
// loadProfile(0) leaves the selector alone and loads 3, while loadProfile(5) first moves it to 5.
// A busy database leaves the page untouched.
void Nuv::loadProfile(int row) {
    if (db_.isBusy()) return;
    QComboBox* combo = ui->combo_profile;
    if (row > combo->currentIndex()) setCurrentSilently(combo, row);
    int load = qMax(row, combo->currentIndex());

    // Everything shown for the previous profile is reset first, since the key map loop below only
    // touches buttons that have an assignment.
    selectedButton = 0;
    for (int n = 1; n <= kModelButtonSlots; ++n) {
        if (QPushButton* button = modelButton(n)) {
            applyButtonShape(button, unassignedStyle);
            button->setProperty("load", 0);
        }
    }
    ui->list_keys->clear();
    ui->list_keys->hide();
    ui->text_action->hide();

    // With the add entry or nothing current, the profile loaded before is loaded again. If there
    // is none, loadedRow is 0 and the page stays cleared.
    if (load < kFirstProfileRow) load = loadedRow;
    if (load < kFirstProfileRow) return;
    if (load >= combo->count()) {
        // The list was rebuilt without the row that was loaded: nothing is loaded now.
        loadedRow = 0;
        loadedProfileId = -1;
        return;
    }

    // The in-use mark moves from the old row to the new one. The bound matters after a rebuild
    // that left fewer rows than loadedRow.
    if (loadedRow < combo->count()) combo->setItemData(loadedRow, 0, kInUseRole);
    combo->setItemData(load, 1, kInUseRole);
    loadedRow = load;
    markActiveProfile(load);

    const qint64 id = combo->itemData(load, kProfileIdRole).toLongLong();
    const QString exe = combo->itemData(load, kProfileExeRole).toString();
    const QString keymap = combo->itemData(load, kProfileKeymapRole).toString();
    loadedProfileId = id;
    combo->setToolTip(exe.isEmpty() ? tr("Standard profile")
                                    : tr("Profile for application") + QStringLiteral(" '") + exe +
                                          QLatin1Char('\''));

    // Only the table named after the row id is read, whatever name the row holds.
    const KeymapLoad map = db_.loadKeymap(id, keymap);
    // The table name must go back into the row: while it is empty, currentKeymapProfile gives -1
    // and the assignment methods write nothing.
    combo->setItemData(load, map.table, kProfileKeymapRole);

    int listed = 0;
    for (const KeymapRow& entry : map.rows) {
        // Entries without an action are skipped, so their buttons keep the unassigned shape and a
        // load value of 0.
        if (entry.action < 1) continue;
        if (QPushButton* button = modelButton(entry.id)) {
            applyButtonShape(button, assignedStyle);
            // on_select_action reads this property later to restore the button's shape and to tick
            // its current kind, without asking the database again.
            button->setProperty("load", entry.action);
        }
        // The number is put after a fixed 0, so entry 7 uses :bg/img/07.png.
        auto* item = new QListWidgetItem(QIcon(QStringLiteral(":bg/img/0%1.png").arg(entry.id)),
                                         actionLabel(entry.action));
        // The plain button number as entry value makes on_key_action select that button when the
        // item is passed to it.
        item->setData(kEntryRole, entry.id);
        item->setData(kAssignedKindRole, entry.action);
        item->setData(kAssignedExeRole, entry.exe);
        item->setData(kAssignedMacroRole, entry.macro);
        item->setData(kAssignedTextRole, entry.txt);
        ui->list_keys->addItem(item);
        ++listed;
    }
    ui->text_action->setText(listed > 0 ? tr("Buttons action list") : tr("Assign buttons action"));
}

void Nuv::markActiveProfile(int row) {
    db_.setActiveProfile(ui->combo_profile->itemData(row, kProfileIdRole).toLongLong());
}

void Nuv::on_choose_profile(int index) {
    QComboBox* combo = ui->combo_profile;
    auto* view = dynamic_cast<QComboView*>(combo->view());
    int row = index;
    bool edit = false, remove = false;
    // Only a press in this opening of the popup decides the row and its zone; the keyboard
    // just picks the row.
    if (view && view->hasFreshPress()) {
        // One number holds the pressed row in its rowMask bits and the zone in separate flags. A
        // record of -1 has every bit set and would read as both zones, so it is ruled out before
        // the parts are used.
        const int record = view->pressRecord();
        const int pressed = record & QComboView::rowMask;
        if (record != -1 && pressed < combo->count()) {
            row = pressed;
            edit = record & QComboView::editZone;
            remove = record & QComboView::deleteZone;
        }
        // A used press is dropped, so a later choice by keyboard is not taken for another edit or
        // delete.
        view->clearPressRecord();
    }
    if (row >= kFirstProfileRow) {
        if (edit)
            on_edit_profile(row);
        else if (remove)
            on_button_del_profile();
        else
            loadProfile(row);
        return;
    }
    // The add entry or the separator was chosen. The selector returns to the loaded profile first,
    // so it does not show the add entry behind the dialog.
    setCurrentSilently(combo, loadedRow);
    on_button_add_profile();
}

void Nuv::on_button_add_profile() {
    QComboBox* combo = ui->combo_profile;
    Profile dialog(this);
    const int result = whileBlurred([&] { return dialog.exec(); });
    const QString name = dialog.name();
    const NameCheck check = checkName(rowTexts(combo), name);
    if (result != 1 || check == NameCheck::Empty) {
        // Choosing the add entry may have moved the selector, so a cancelled or refused add puts
        // it back on the loaded profile.
        setCurrentSilently(combo, loadedRow);
        return;
    }
    if (check == NameCheck::Taken) {
        setCurrentSilently(combo, loadedRow);
        Action message(this, tr("Ignore add operation"), tr("Profile name exists!"), false);
        message.exec();
        return;
    }
    db_.insertProfile(name, dialog.exe());
    // The new id is looked up by name. If the insert failed and no such name is found, -1 falls
    // back to the profile of type 1.
    const auto id = db_.profileIdByName(name);
    loadProfileList(id ? int(*id) : -1);
}

void Nuv::on_edit_profile(int row) {
    QComboBox* combo = ui->combo_profile;
    row = qMax(row, combo->currentIndex());
    if (row < kFirstProfileRow || row >= combo->count()) return;
    const QString name = combo->itemText(row);
    const QString exe = combo->itemData(row, kProfileExeRole).toString();
    const qint64 id = combo->itemData(row, kProfileIdRole).toLongLong();

    Profile dialog(name, exe, this);
    const int result = whileBlurred([&] { return dialog.exec(); });
    const QString newName = dialog.name();
    // The combo still holds the old name at this row, so the row is passed along with the texts.
    const NameCheck check = checkName(rowTexts(combo), newName, row);
    if (result == 1 && check != NameCheck::Empty) {
        if (check == NameCheck::Taken) {
            Action message(this, tr("Ignore edit operation"), tr("Profile name exists!"), false);
            message.exec();
        } else {
            db_.setProfileName(id, newName);
            db_.setProfileExe(id, dialog.exe());
            // The loaded profile is selected again, not the edited one, so renaming a profile does
            // not switch to it.
            loadProfileList(int(loadedProfileId));
        }
    }
    // Reached after a cancel, a refusal and a save alike. After a save loadedRow is already the
    // row in the rebuilt list.
    setCurrentSilently(combo, loadedRow);
}

void Nuv::on_button_del_profile() {
    QComboBox* combo = ui->combo_profile;
    const int row = combo->currentIndex();
    if (row < kFirstProfileRow) return;
    const qint64 id = combo->itemData(row, kProfileIdRole).toLongLong();
    const QString keymap = combo->itemData(row, kProfileKeymapRole).toString();
    const QString name = combo->itemText(row);
    // Taken before the removal, like the id, name and table, because the rebuild at the end
    // replaces the rows.
    const int rows = combo->count();

    Action question(this, tr("Confirm action!"),
                    tr("Delete profile ") + QLatin1Char('\'') + name + QStringLiteral("' ?"), true);
    if (question.exec() != 1) {
        setCurrentSilently(combo, loadedRow);
        return;
    }
    // The row, then its own table keymap_<id>; a foreign name in the row is never dropped.
    db_.removeProfile(id, keymap);

    // Deleting a profile that is not loaded keeps the loaded one. Otherwise a neighbour is chosen,
    // and -1 leaves the choice to loadProfileList.
    qint64 next = loadedProfileId;
    if (id == loadedProfileId) {
        loadedRow = 0;
        next = -1;
        const int nextRow = rowAfterDelete(row, rows, kFirstProfileRow);
        // The database row is gone but the combo is not rebuilt yet, so nextRow is read against
        // the old rows.
        if (nextRow >= 0) next = combo->itemData(nextRow, kProfileIdRole).toLongLong();
        loadedProfileId = next;
    }
    loadProfileList(int(next));
}

// --- button assignments

void Nuv::on_button() {
    if (ui->combo_profile->count() <= kFirstProfileRow) {
        // No profile yet: a button can only be assigned within one.
        on_button_add_profile();
        return;
    }
    QPushButton* pressed = nullptr;
    int number = 0;
    // The pressed button is found by its down state, so this must run while it is still held. The
    // search stops at the first empty slot, which requires the model's buttons to fill the slots
    // from 1 without gaps.
    for (int n = 1; n <= kModelButtonSlots && !pressed; ++n) {
        QPushButton* button = modelButton(n);
        if (!button) break;
        if (button->isDown()) {
            pressed = button;
            number = n;
        }
    }
    if (!pressed) return;
    // The panel opens on the button's side: a button at x 100 puts it at 25, one at x 500 at 540.
    const int x = pressed->x() < 360 ? 25 : 540;
    ui->list_keys->setGeometry(x, 40, 220, 360);
    ui->text_action->setGeometry(x, 10, 220, 31);
    // Shown before on_select_action, because a second press on the selected button runs
    // loadProfile there, which hides both again.
    ui->list_keys->show();
    ui->text_action->show();
    on_select_action(number);
}

// One list serves three steps, told apart by ranges of the entry value: below kKindEntry a button
// number, from there up to kMacroEntry an action kind, above that a macro row. For example,
// kKindEntry + 3 calls on_apply_action(3). The ranges must not overlap.
void Nuv::on_key_action(QListWidgetItem* pitem) {
    if (!pitem) return;
    const int id = pitem->data(kEntryRole).toInt();
    if (id < kKindEntry)
        on_select_action(id);
    else if (id < kMacroEntry)
        on_apply_action(id - kKindEntry);
    else
        on_apply_macro(id - kMacroEntry);
}

void Nuv::on_key_info() {
    // A selection change alone never assigns anything.
}

void Nuv::on_select_action(int ikey_id) {
    if (ikey_id == selectedButton) {
        // The selected button pressed again: back to no selection.
        loadProfile(0);
        return;
    }
    selectedButton = ikey_id;
    ui->list_keys->clear();
    // Takes the selected look off the previous button; the load property says which shape it had.
    for (int n = 1; n <= kModelButtonSlots; ++n)
        if (QPushButton* button = modelButton(n))
            applyButtonShape(button, button->property("load").toInt() > 0 ? assignedStyle
                                                                          : unassignedStyle);
    int current = 0;
    if (QPushButton* button = modelButton(ikey_id)) {
        applyButtonShape(button, kSelectedStyle);
        current = button->property("load").toInt();
        ui->text_action->setText(button->property("name").toString());
    }
    // Kinds are listed from 0 up to the first one without a label, so a gap in the labels would
    // hide all later kinds. An unassigned button has load 0 and gets kind 0 ticked.
    for (int kind = 0; !actionLabel(kind).isEmpty(); ++kind) {
        auto* item = new QListWidgetItem(choiceIcon(kind == current), actionLabel(kind));
        item->setData(kEntryRole, kKindEntry + kind);
        ui->list_keys->addItem(item);
    }
}

// Writes the chosen kind for the selected button. Kinds that need a file, folder or text ask for
// it first, and cancelling returns before any write, with the list of kinds still open.
void Nuv::on_apply_action(int iaction_id) {
    const qint64 profile = currentKeymapProfile(ui->combo_profile);
    const int n = selectedButton;
    QPushButton* button = modelButton(n);
    if (!button) return;
    // A button without the code property reads as 0 and cannot be assigned.
    const uint32_t code = button->property("code").toUInt();
    if (code == 0 || profile < 0) return;
    const KeymapValues current = db_.selectKeymapRow(profile, n).value_or(KeymapValues{});

    switch (static_cast<ActionKind>(iaction_id)) {
    case ActionKind::DefaultBehavior:
        // The default is stored as no row at all, so the next load finds nothing for this button.
        db_.deleteKeymapRow(profile, n);
        break;
    case ActionKind::LeftButton:
    case ActionKind::RightButton:
    case ActionKind::MiddleButton:
    case ActionKind::Forward:
    case ActionKind::Back:
        db_.setKeymapRow(profile, n, code, iaction_id);
        break;
    case ActionKind::RunApplication: {
        const QString file = whileBlurred([&] {
            return file_dialogs::openFileName(this, tr("Select software"), QString(),
                                              programFileFilter());
        });
        if (file.isEmpty()) return;
        db_.setKeymapRow(profile, n, code, iaction_id, file);
        break;
    }
    case ActionKind::OpenFolder: {
        const QString folder = whileBlurred([&] {
            return file_dialogs::existingDirectory(this, tr("Open Directory"), QString(),
                                                   QFileDialog::ShowDirsOnly |
                                                       QFileDialog::DontResolveSymlinks);
        });
        if (folder.isEmpty()) return;
        db_.setKeymapRow(profile, n, code, iaction_id, folder);
        break;
    }
    case ActionKind::Macro: {
        QListWidget* macros = ui->list_macros;
        if (macros->count() == 0) {
            Action message(this, tr("Macros list empty"), tr("Add macro first!"), false);
            whileBlurred([&] { message.exec(); });
            return;
        }
        // Nothing is written yet: the list now offers the macros, and on_apply_macro finishes the
        // assignment for the button that is still selected.
        ui->list_keys->clear();
        for (int r = 0; r < macros->count(); ++r) {
            const QString name = macros->item(r)->text();
            auto* item = new QListWidgetItem(
                choiceIcon(!current.macro.isEmpty() && current.macro == name), name);
            item->setData(kEntryRole, kMacroEntry + r);
            ui->list_keys->addItem(item);
        }
        return;
    }
    case ActionKind::PasteText: {
        Text dialog(this, current.txt);
        const int result = whileBlurred([&] { return dialog.exec(); });
        // An empty text counts as a cancel and keeps the assignment as it was.
        if (result != 1 || dialog.text().isEmpty()) return;
        db_.setKeymapRow(profile, n, code, iaction_id, dialog.text());
        break;
    }
    default:
        return;
    }
    // Whether the write worked or not, the page shows what the table holds.
    loadProfile(0);
}

// Second step of a macro assignment. imacro is a row of the macros page, not an id; a row outside
// the list gives an empty name and nothing is written.
void Nuv::on_apply_macro(int imacro) {
    const qint64 profile = currentKeymapProfile(ui->combo_profile);
    const int n = selectedButton;
    QPushButton* button = modelButton(n);
    const uint32_t code = button ? button->property("code").toUInt() : 0;
    QListWidget* macros = ui->list_macros;
    const QString name =
        imacro >= 0 && imacro < macros->count() ? macros->item(imacro)->text() : QString();
    if (code == 0 || profile < 0 || name.isEmpty()) return;
    db_.setKeymapRow(profile, n, code, int(ActionKind::Macro), name);
    loadProfile(0);
}
