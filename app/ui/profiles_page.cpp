/*
 * Runs the page where mouse buttons are assigned to actions within a profile. loadProfileList
 * fills the selector and profiles_ together, so a selector row minus kFirstProfileRow indexes
 * profiles_; loadProfile then reads one key map and paints the buttons from it. Pressing a button
 * leads through pressButton to selectAction, which lists the action kinds; keyAction passes the
 * clicked entry on to applyAction or applyMacro, which write to the database and reload. The entry
 * number stored under kEntryRole tells these lists apart, and selectedButton_ carries the chosen
 * button between the steps.
 */
#include "profiles_page.h"

#include "action_dialog.h"
#include "action_kind.h"
#include "combo_widgets.h"
#include "file_dialogs.h"
#include "model_file.h"
#include "nuv.h"
#include "page_rules.h"
#include "profile_dialog.h"
#include "system.h"
#include "text_dialog.h"
#include "ui_main_dialog.h"

#include <QListWidget>
#include <QPushButton>

// The three base styles set colors and borders only; applyButtonShape appends the shape for the
// button's code, so none of them should be set on a model button by itself.
const QString ProfilesPage::unassignedStyle = QStringLiteral(
    "QPushButton {background-color: rgba(0,0,0,0);border-style: outset;border-width: "
    "1px;border-color: #00FFF0;border-radius: 5px;color: #00FFF0;}QPushButton:pressed "
    "{background-color: rgb(0, 65, 68);border-style: inset;}QPushButton::menu-indicator {image: "
    "url(none.png);}");
const QString ProfilesPage::assignedStyle = QStringLiteral(
    "QPushButton {background-color: #00FFF0;border-style: outset;border-width: 1px;border-color: "
    "#00FFF0;border-radius: 5px;color: black;}QPushButton:pressed {background-color: rgb(0, 165, "
    "168);border-style: inset;}QPushButton::menu-indicator {image: url(none.png);}");

namespace {

// Marks the one button being edited. It is put on after the assigned and unassigned styles have
// been repainted, so it replaces whichever of them the button had.
const QString kSelectedStyle = QStringLiteral(
    "QPushButton {background-color: #FFFF00;border-style: outset;border-width: 1px;border-color: "
    "#00FFF0;border-radius: 5px;color: black;}QPushButton:pressed {background-color: "
    "#00FFF0;border-style: inset;}QPushButton::menu-indicator {image: url(none.png);}");

QIcon choiceIcon(bool chosen) {
    return QIcon(chosen ? QStringLiteral(":bg/img/select.png")
                        : QStringLiteral(":bg/img/deselect.png"));
}

// Moves the selector without its signals, so slots connected to the combo don't take a correction
// made by the page for a choice made by the user.
void setCurrentSilently(QComboBox* combo, int row) {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(row);
}

} // namespace

// Only keeps its references and the form pointer. The page has no buttons and no profiles until
// buildModelButtons and loadProfileList are called.
ProfilesPage::ProfilesPage(Nuv& window, Ui::MainDialog* form, ConfigDatabase& db)
    : window_(window), ui(form), db_(db) {}

// --- model buttons

void ProfilesPage::buildModelButtons(const QStringList& keys, const QPoint& origin) {
    // Every existing button is hidden first, so going from a model with eight keys to one with
    // five leaves buttons 6 to 8 hidden; the loop below shows the rest again.
    for (const ModelButton& button : buttons_)
        if (button.widget) button.widget->hide();
    const int count = qMin(keys.size(), kModelButtonSlots);
    for (int n = 0; n < count; ++n) {
        const ModelKey key = parseModelKey(keys.at(n));
        ModelButton& slot = buttons_[n];
        // Widgets are created once and reused for later models. Connecting here, and not on each
        // build, keeps one press from calling on_button several times.
        if (!slot.widget) {
            slot.widget = new QPushButton(ui->page_1);
            QObject::connect(slot.widget, &QPushButton::pressed, &window_, &Nuv::on_button);
        }
        QPushButton* button = slot.widget;
        const QString number = QString::number(n + 1);
        button->setText(number);
        // Names and labels count from 1 while buttons_ counts from 0: the third key gets the label
        // 3 and the name b_set_3, and lives in buttons_[2].
        button->setObjectName(QStringLiteral("b_set_") + number);
        button->setGeometry(origin.x() + key.x, origin.y() + key.y, 30, 30);
        slot.code = key.code;
        // Building forgets the assignments; the buttons stay unassigned until loadProfile reads a
        // key map again.
        slot.action = 0;
        slot.name = key.name;
        applyButtonShape(button, unassignedStyle, slot.code);
        button->show();
        button->setToolTip(key.name);
    }
}

void ProfilesPage::applyButtonShape(QPushButton* button, const QString& baseStyle, uint32_t code) {
    button->setStyleSheet(baseStyle + buttonShapeSuffix(code));
}

const ProfilesPage::ModelButton* ProfilesPage::slot(int number) const {
    // Button numbers start at 1, so 0, which selectedButton_ uses for no selection, gives null
    // here like a slot whose widget was never created. The accessors below turn that null into 0
    // or an empty text.
    if (number < 1 || number > kModelButtonSlots || !buttons_[number - 1].widget) return nullptr;
    return &buttons_[number - 1];
}

// Reuses the const lookup so that the range rule stays in one place; the cast only gives back the
// write access this non-const object already has.
ProfilesPage::ModelButton* ProfilesPage::slot(int number) {
    return const_cast<ModelButton*>(static_cast<const ProfilesPage*>(this)->slot(number));
}

QPushButton* ProfilesPage::modelButton(int number) const {
    const ModelButton* button = slot(number);
    return button ? button->widget : nullptr;
}

uint32_t ProfilesPage::buttonCode(int number) const {
    const ModelButton* button = slot(number);
    return button ? button->code : 0;
}

QString ProfilesPage::buttonName(int number) const {
    const ModelButton* button = slot(number);
    return button ? button->name : QString();
}

int ProfilesPage::buttonAction(int number) const {
    const ModelButton* button = slot(number);
    return button ? button->action : 0;
}

// --- profiles

const ProfileRow* ProfilesPage::profileAt(int row) const {
    // Rows above the profiles give a negative index and therefore null. With profiles starting at
    // row 2, row 3 is profiles_[1].
    const int index = row - kFirstProfileRow;
    if (index < 0 || index >= profiles_.size()) return nullptr;
    return &profiles_[index];
}

// Takes in all rows, including "Add profile" and the separator, so that positions in the list
// equal combo rows; editProfile passes a row along with it.
QStringList ProfilesPage::rowTexts() const {
    QStringList texts;
    for (int row = 0; row < ui->combo_profile->count(); ++row)
        texts << ui->combo_profile->itemText(row);
    return texts;
}

// Puts the selector back on the loaded profile after a choice that loaded nothing, such as a
// cancelled dialog.
void ProfilesPage::showLoadedRow() {
    setCurrentSilently(ui->combo_profile, loadedRow_);
}

// The selector's current entry, once it has a key map table (it gets one when it is loaded).
qint64 ProfilesPage::currentKeymapProfile() const {
    const ProfileRow* profile = profileAt(ui->combo_profile->currentIndex());
    // The -1 makes applyAction and applyMacro return before they write anything.
    if (!profile || profile->keymap.isEmpty()) return -1;
    return profile->id;
}

void ProfilesPage::loadProfileList(int id) {
    // A busy database is not an empty one: the list keeps what it shows.
    const QVector<ProfileRow> rows = db_.selectProfiles();
    if (db_.isBusy()) return;
    QComboBox* combo = ui->combo_profile;
    combo->setToolTip(QString());
    {
        // Clearing and refilling moves the current row several times. The blocker's scope ends
        // before loadProfile, which then does the one load that is wanted.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(QIcon(QStringLiteral(":bg/img/add.png")), Nuv::tr("Add profile"));
        combo->insertSeparator(1);
        profiles_ = rows;
        const QIcon icon(QStringLiteral(":bg/img/moddel.png"));
        int select = -1;
        for (const ProfileRow& profile : rows) {
            // The count before adding is the row the new item will get: the first profile lands on
            // row 2, after "Add profile" and the separator.
            const int row = combo->count();
            combo->addItem(icon, profile.name);
            // An id of -1 asks for the profile of type 1; any other id asks for that profile. The
            // loop doesn't stop at a match, so the last one wins.
            if (id == -1 ? profile.type == 1 : profile.id == id) select = row;
        }
        // Without a match the first profile is taken, and with no profiles at all row 0, which
        // loadProfile doesn't treat as a profile.
        if (select < 0) select = combo->count() > kFirstProfileRow ? kFirstProfileRow : 0;
        combo->setCurrentIndex(select);
    }
    loadProfile(0);
}

void ProfilesPage::loadProfile(int row) {
    if (db_.isBusy()) return;
    QComboBox* combo = ui->combo_profile;
    // The higher of row and the selector's current row is loaded, so loadProfile(0) means "read
    // the current profile again": with the selector on row 4, max(0, 4) gives 4.
    if (row > combo->currentIndex()) setCurrentSilently(combo, row);
    int load = qMax(row, combo->currentIndex());

    // The reset comes before the early returns below, so an empty profile list also leaves no
    // selected button and no assignment on display.
    selectedButton_ = 0;
    for (ModelButton& button : buttons_) {
        if (!button.widget) continue;
        applyButtonShape(button.widget, unassignedStyle, button.code);
        button.action = 0;
    }
    ui->list_keys->clear();
    ui->list_keys->hide();
    ui->text_action->hide();

    // The selector may stand on "Add profile" or the separator; the profile loaded last is then
    // read again. If there was none, loadedRow_ is 0 and nothing is loaded.
    if (load < kFirstProfileRow) load = loadedRow_;
    if (load < kFirstProfileRow) return;
    if (load >= combo->count()) {
        // The list was rebuilt without the row that was loaded: nothing is loaded now.
        loadedRow_ = 0;
        loadedProfileId_ = -1;
        return;
    }

    // The mark is taken off the old row before it is set on the new one, so reloading the same row
    // ends with the mark set. The count check covers a list that became shorter than loadedRow_.
    if (loadedRow_ < combo->count()) combo->setItemData(loadedRow_, 0, kInUseRole);
    combo->setItemData(load, 1, kInUseRole);
    loadedRow_ = load;
    markActiveProfile(load);

    ProfileRow& profile = profiles_[load - kFirstProfileRow]; // the combo lists profiles_
    loadedProfileId_ = profile.id;
    combo->setToolTip(profile.exe.isEmpty()
                          ? Nuv::tr("Standard profile")
                          : Nuv::tr("Profile for application") + QStringLiteral(" '") +
                                profile.exe + QLatin1Char('\''));

    // Only the table named after the row id is read, whatever name the row holds.
    const KeymapLoad map = db_.loadKeymap(profile.id, profile.keymap);
    // profile is a reference into profiles_, so this records the table in the list itself;
    // currentKeymapProfile refuses a profile whose keymap is empty.
    profile.keymap = map.table;

    int listed = 0;
    for (const KeymapRow& entry : map.rows) {
        if (entry.action < 1) continue;
        // An entry for a button number this model doesn't have colors nothing but is still listed,
        // so the assignment remains visible.
        if (ModelButton* button = slot(entry.id)) {
            applyButtonShape(button->widget, assignedStyle, button->code);
            button->action = entry.action;
        }
        auto* item = new QListWidgetItem(QIcon(QStringLiteral(":bg/img/0%1.png").arg(entry.id)),
                                         actionLabel(entry.action));
        // The plain button number makes keyAction open the action choice for that button when the
        // entry is clicked.
        item->setData(kEntryRole, entry.id);
        item->setData(kAssignedKindRole, entry.action);
        item->setData(kAssignedExeRole, entry.exe);
        item->setData(kAssignedMacroRole, entry.macro);
        item->setData(kAssignedTextRole, entry.txt);
        ui->list_keys->addItem(item);
        ++listed;
    }
    ui->text_action->setText(listed > 0 ? Nuv::tr("Buttons action list")
                                        : Nuv::tr("Assign buttons action"));
}

void ProfilesPage::markActiveProfile(int row) {
    const ProfileRow* profile = profileAt(row);
    // A row that holds no profile is passed on as id 0.
    db_.setActiveProfile(profile ? profile->id : 0);
}

void ProfilesPage::chooseProfile(int index) {
    QComboBox* combo = ui->combo_profile;
    auto* view = dynamic_cast<QComboView*>(combo->view());
    int row = index;
    bool edit = false, remove = false;
    // Only a press in this opening of the popup decides the row and its zone; the keyboard
    // just picks the row.
    if (view && view->hasFreshPress()) {
        // One number holds both the pressed row, in the rowMask bits, and the edit or delete zone
        // as flags; -1 means nothing was recorded. A row past the end of the list is ignored and
        // index is kept.
        const int record = view->pressRecord();
        const int pressed = record & QComboView::rowMask;
        if (record != -1 && pressed < combo->count()) {
            row = pressed;
            edit = record & QComboView::editZone;
            remove = record & QComboView::deleteZone;
        }
        // The record is used up here, so a later choice by keyboard can't repeat an old edit or
        // delete.
        view->clearPressRecord();
    }
    if (row >= kFirstProfileRow) {
        if (edit)
            editProfile(row);
        else if (remove)
            deleteProfile();
        else
            loadProfile(row);
        return;
    }
    // The selector leaves the "Add profile" row before the dialog opens, so the loaded profile is
    // what it shows meanwhile.
    showLoadedRow();
    addProfile();
}

void ProfilesPage::addProfile() {
    Profile dialog(&window_);
    const int result = window_.whileBlurred([&] { return dialog.exec(); });
    const QString name = dialog.name();
    // Checked against the texts in the selector, which are the names the user can see. A cancelled
    // dialog and an empty name both end without a message; only a taken name gets one.
    const NameCheck check = checkName(rowTexts(), name);
    if (result != 1 || check == NameCheck::Empty) {
        showLoadedRow();
        return;
    }
    if (check == NameCheck::Taken) {
        showLoadedRow();
        Action message(&window_, Nuv::tr("Ignore add operation"), Nuv::tr("Profile name exists!"),
                       false);
        message.exec();
        return;
    }
    db_.insertProfile(name, dialog.exe());
    // The new row's id is looked up by name so that the reload selects the new profile; if it
    // isn't found, -1 selects the profile of type 1.
    const auto id = db_.profileIdByName(name);
    loadProfileList(id ? int(*id) : -1);
}

void ProfilesPage::editProfile(int row) {
    row = qMax(row, ui->combo_profile->currentIndex());
    const ProfileRow* shown = profileAt(row);
    if (!shown) return;
    // Copied because shown points into profiles_, and a reload replaces that list.
    const qint64 id = shown->id;

    Profile dialog(ui->combo_profile->itemText(row), shown->exe, &window_);
    const int result = window_.whileBlurred([&] { return dialog.exec(); });
    const QString newName = dialog.name();
    const NameCheck check = checkName(rowTexts(), newName, row);
    if (result == 1 && check != NameCheck::Empty) {
        if (check == NameCheck::Taken) {
            Action message(&window_, Nuv::tr("Ignore edit operation"),
                           Nuv::tr("Profile name exists!"), false);
            message.exec();
        } else {
            db_.setProfileName(id, newName);
            db_.setProfileExe(id, dialog.exe());
            // Reloads the loaded profile and not the edited one, so renaming another profile
            // doesn't switch to it.
            loadProfileList(int(loadedProfileId_));
        }
    }
    showLoadedRow();
}

void ProfilesPage::deleteProfile() {
    QComboBox* combo = ui->combo_profile;
    const int row = combo->currentIndex();
    const ProfileRow* shown = profileAt(row);
    if (!shown) return;
    // The values needed after the question are copied, as shown points into profiles_ and must not
    // be relied on once the list is replaced.
    const qint64 id = shown->id;
    const QString keymap = shown->keymap;
    const QString name = combo->itemText(row);
    const int rows = combo->count();

    Action question(&window_, Nuv::tr("Confirm action!"),
                    Nuv::tr("Delete profile ") + QLatin1Char('\'') + name + QStringLiteral("' ?"),
                    true);
    if (question.exec() != 1) {
        showLoadedRow();
        return;
    }
    // The row, then its own table keymap_<id>; a foreign name in the row is never dropped.
    db_.removeProfile(id, keymap);

    qint64 next = loadedProfileId_;
    if (id == loadedProfileId_) {
        // The loaded row is about to vanish, so it is cleared to keep loadProfile from falling
        // back on an outdated row number.
        loadedRow_ = 0;
        next = -1;
        // profiles_ still holds the list from before the deletion, so the row from rowAfterDelete
        // is looked up in the old numbering. If it holds no profile, next stays -1.
        if (const ProfileRow* after = profileAt(rowAfterDelete(row, rows, kFirstProfileRow)))
            next = after->id;
        loadedProfileId_ = next;
    }
    loadProfileList(int(next));
}

// --- button assignments

void ProfilesPage::pressButton() {
    if (ui->combo_profile->count() <= kFirstProfileRow) {
        // No profile yet: a button can only be assigned within one.
        addProfile();
        return;
    }
    QPushButton* pressed = nullptr;
    int number = 0;
    // The slot runs on the pressed signal, while the button is still down, so isDown finds the
    // sender. Slots are filled from the front, so the first empty one ends the search.
    for (int n = 1; n <= kModelButtonSlots && !pressed; ++n) {
        QPushButton* button = modelButton(n);
        if (!button) break;
        if (button->isDown()) {
            pressed = button;
            number = n;
        }
    }
    if (!pressed) return;
    // The list opens on the button's side of the page: x = 100 puts its left edge at 25, x = 400
    // puts it at 540.
    const int x = pressed->x() < 360 ? 25 : 540;
    ui->list_keys->setGeometry(x, 40, 220, 360);
    ui->text_action->setGeometry(x, 10, 220, 31);
    ui->list_keys->show();
    ui->text_action->show();
    selectAction(number);
}

void ProfilesPage::keyAction(QListWidgetItem* item) {
    if (!item) return;
    // The number is read out first because selectAction and applyAction can clear the list, which
    // deletes item.
    const int id = item->data(kEntryRole).toInt();
    // Below kKindEntry the number is a button, from there up to kMacroEntry an action kind, and
    // beyond that a row of list_macros. The offset is subtracted again before use.
    if (id < kKindEntry)
        selectAction(id);
    else if (id < kMacroEntry)
        applyAction(id - kKindEntry);
    else
        applyMacro(id - kMacroEntry);
}

void ProfilesPage::selectAction(int button) {
    if (button == selectedButton_) {
        // The selected button pressed again: back to no selection.
        loadProfile(0);
        return;
    }
    selectedButton_ = button;
    ui->list_keys->clear();
    // Repaints from the stored actions, which takes the selected style off the button chosen
    // before.
    for (const ModelButton& each : buttons_)
        if (each.widget)
            applyButtonShape(each.widget, each.action > 0 ? assignedStyle : unassignedStyle,
                             each.code);
    int current = 0;
    if (const ModelButton* selected = slot(button)) {
        applyButtonShape(selected->widget, kSelectedStyle, selected->code);
        current = selected->action;
        ui->text_action->setText(selected->name);
    }
    // Kinds are numbered from 0 without gaps, and the first empty label ends the list; a kind
    // without a label would hide those after it. Kind 0 is ticked when the button has no
    // assignment.
    for (int kind = 0; !actionLabel(kind).isEmpty(); ++kind) {
        auto* item = new QListWidgetItem(choiceIcon(kind == current), actionLabel(kind));
        item->setData(kEntryRole, kKindEntry + kind);
        ui->list_keys->addItem(item);
    }
}

void ProfilesPage::applyAction(int kind) {
    const qint64 profile = currentKeymapProfile();
    const int n = selectedButton_;
    const ModelButton* button = slot(n);
    if (!button) return;
    const uint32_t code = button->code;
    if (code == 0 || profile < 0) return;
    // A button without a row gives empty values, so no macro is ticked and the text dialog starts
    // empty.
    const KeymapValues current = db_.selectKeymapRow(profile, n).value_or(KeymapValues{});

    switch (static_cast<ActionKind>(kind)) {
    // Default behavior is stored as the absence of a row.
    case ActionKind::DefaultBehavior:
        db_.deleteKeymapRow(profile, n);
        break;
    case ActionKind::LeftButton:
    case ActionKind::RightButton:
    case ActionKind::MiddleButton:
    case ActionKind::Forward:
    case ActionKind::Back:
        db_.setKeymapRow(profile, n, code, kind);
        break;
    case ActionKind::RunApplication: {
        const QString file = window_.whileBlurred([&] {
            return file_dialogs::openFileName(&window_, Nuv::tr("Select software"), QString(),
                                              sys::programFileFilter());
        });
        // Cancelling returns without a reload, so the list of kinds stays open for another choice.
        if (file.isEmpty()) return;
        db_.setKeymapRow(profile, n, code, kind, file);
        break;
    }
    case ActionKind::OpenFolder: {
        const QString folder = window_.whileBlurred([&] {
            return file_dialogs::existingDirectory(&window_, Nuv::tr("Open Directory"), QString(),
                                                   QFileDialog::ShowDirsOnly |
                                                       QFileDialog::DontResolveSymlinks);
        });
        if (folder.isEmpty()) return;
        db_.setKeymapRow(profile, n, code, kind, folder);
        break;
    }
    // Nothing is written in this step. The list of kinds gives way to the macro names, and
    // clicking one reaches applyMacro through keyAction.
    case ActionKind::Macro: {
        QListWidget* macros = ui->list_macros;
        if (macros->count() == 0) {
            Action message(&window_, Nuv::tr("Macros list empty"), Nuv::tr("Add macro first!"),
                           false);
            window_.whileBlurred([&] { message.exec(); });
            return;
        }
        ui->list_keys->clear();
        for (int r = 0; r < macros->count(); ++r) {
            const QString name = macros->item(r)->text();
            auto* item = new QListWidgetItem(
                choiceIcon(!current.macro.isEmpty() && current.macro == name), name);
            // The number holds the macro's row in list_macros, not its name, so that list must
            // keep its order until applyMacro reads it.
            item->setData(kEntryRole, kMacroEntry + r);
            ui->list_keys->addItem(item);
        }
        return;
    }
    case ActionKind::PasteText: {
        Text dialog(&window_, current.txt);
        const int result = window_.whileBlurred([&] { return dialog.exec(); });
        if (result != 1 || dialog.text().isEmpty()) return;
        db_.setKeymapRow(profile, n, code, kind, dialog.text());
        break;
    }
    default:
        return;
    }
    // Whether the write worked or not, the page shows what the table holds.
    loadProfile(0);
}

void ProfilesPage::applyMacro(int row) {
    const qint64 profile = currentKeymapProfile();
    const int n = selectedButton_;
    const uint32_t code = buttonCode(n);
    QListWidget* macros = ui->list_macros;
    // The row is turned back into a name, which is what the key map stores. A row outside the list
    // gives an empty name, and nothing is written.
    const QString name = row >= 0 && row < macros->count() ? macros->item(row)->text() : QString();
    if (code == 0 || profile < 0 || name.isEmpty()) return;
    db_.setKeymapRow(profile, n, code, int(ActionKind::Macro), name);
    loadProfile(0);
}
