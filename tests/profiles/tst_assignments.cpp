// Button assignments on the real main window: selecting a model button, the action list,
// each kind's dialog, and the key map row each choice leaves in the database.

#include "action_kind.h"
#include "event_code.h"
#include "profiles_support.h"
#include "window_fixture.h"

#include <QGraphicsBlurEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QtTest>

using namespace profiles_support;
using ui_support::child;

namespace {

// A key map row exactly as stored; NULL columns read as "<null>".
struct StoredRow {
    // Stays false when storedRow finds no row, so a test can tell "nothing stored" from a row
    // whose columns are 0 or NULL.
    bool exists = false;
    qint64 code = 0;
    int action = 0;
    QString macro, exe, txt;
};

// Keeps a NULL column apart from a stored empty string, which toString() alone would merge into
// the same value.
QString orNull(const QVariant& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Each profile has its own table, so profile 3 and button 6 read the row with id 6 of keymap_3. A
// query that fails and a query without a result both return the default row with exists false, and
// a test that expects no row can't tell the two apart.
StoredRow storedRow(ConfigDatabase& db, qint64 profile, int button) {
    QSqlQuery q(db.handle());
    StoredRow row;
    if (!q.exec(QStringLiteral("SELECT code,action,macro,exe,txt FROM keymap_%1 WHERE id=%2")
                    .arg(profile)
                    .arg(button)) ||
        !q.next())
        return row;
    row.exists = true;
    row.code = q.value(0).toLongLong();
    row.action = q.value(1).toInt();
    row.macro = orNull(q.value(2));
    row.exe = orNull(q.value(3));
    row.txt = orNull(q.value(4));
    return row;
}

// Adds to the window fixture the id of the profile under test, so that row() knows which key map
// table to read. The id is -1 until a test loads a profile, and a test that opens the window by
// itself has to set it before it calls row().
struct Assign : WindowFixture {
    qint64 profile = -1;

    // Started with one loaded profile named name.
    bool startWithProfile(const QString& name = QStringLiteral("Main")) {
        // The profile is inserted straight into the database, so the window learns of it only
        // through the reload that follows. The steps stop at the first failure, because window can
        // be used only once start() has succeeded.
        if (!start() || !window->database().insertProfile(name, QString())) return false;
        window->loadProfileList(-1);
        profile = window->profilesPage().loadedProfileId();
        return profile > 0;
    }
    // Reads the database and not the page, so a test sees what was really written and not what the
    // widgets show.
    StoredRow row(int button) { return storedRow(window->database(), profile, button); }
    // The window itself is never shown: whether the list is shown on its page.
    bool listShown() const { return !ui()->list_keys->isHidden(); }
    // The tests expect a radius of 5 while a dialog is open over the window and 0 once it has
    // closed.
    qreal blur() const { return window->blurEffect()->blurRadius(); }

    // Presses button n and clicks the entry of kind.
    void assign(int n, ActionKind kind) {
        // Button n must not be the selected one already, because a second press on it deselects it
        // and hides the list. For kinds that open a dialog, the answer has to be registered before
        // this call: the click returns only after the dialog has closed.
        pressModelButton(*window, n);
        clickEntry(*window, actionLabel(kind));
    }
};

// Answers the next Text dialog: replaces its text and presses button.
void answerText(const QString& text, const char* button, QString* shown, qreal* blur, Assign* f) {
    // The handler runs after this function has returned, so it keeps its own copy of the button
    // name. It copies shown, blur and f only as pointers, and what they point to has to live until
    // the dialog is answered.
    const QByteArray name(button);
    ui_support::answerModal([=](QWidget* d) {
        auto* editor = child<QPlainTextEdit>(d, "text_copy");
        // Read before setPlainText below replaces it, so the caller gets the text the dialog
        // opened with.
        if (shown) *shown = editor->toPlainText();
        if (blur) *blur = f->blur();
        editor->setPlainText(text);
        ui_support::press(d, name.constData());
    });
}

// Creates an empty file, with any missing parent folders, and returns its path in the form
// folder/name. The QFile closes the file when it goes out of scope.
QString makeFile(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    return f.fileName();
}

// The width a list entry's text has before the list's edge cuts it off.
struct TextRoom : QStyledItemDelegate {
    // Rebuilds the style option the list would paint the row with and asks the style where the
    // text starts. The room runs from there to the viewport's edge, less a margin on both sides.
    // With a viewport of 216, text starting at 30 and a margin of 3, it is 216 - 30 - 6 = 180
    // pixels.
    int roomFor(QListWidget* list, const QModelIndex& index) const {
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.font = list->font();
        option.fontMetrics = list->fontMetrics();
        option.decorationSize = list->iconSize();
        option.rect = list->visualRect(index);
        // Takes the text and icon from the model. It has to come before the style is asked for the
        // text rectangle, because the icon moves the start of the text to the right. The method is
        // protected in QStyledItemDelegate, which is why this struct derives from it.
        initStyleOption(&option, index);
        QStyle* style = list->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // Entries are as wide as their own text; the viewport's edge is what cuts them.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
        return list->viewport()->width() - text.left() - 2 * margin;
    }
};

} // namespace

class TestAssignments : public QObject {
    Q_OBJECT

private slots:
    void actionListOfAButton();
    void sameButtonTwiceDeselects();
    void anotherButtonSwitchesTheList();
    void listPlacedByTheButton_data();
    void listPlacedByTheButton();
    void mouseButtonKinds_data();
    void mouseButtonKinds();
    void defaultBehaviorDeletesTheRow();
    void runApplicationStoresThePath();
    void openFolderStoresTheFolder();
    void cancelledDialogsWriteNothing_data();
    void cancelledDialogsWriteNothing();
    void pasteTextStoredExactly();
    void emptyTextWritesNothing();
    void secondKindReplacesTheWholeRow();
    void macroKindWithoutMacros();
    void macroList();
    void noProfileOpensTheAddFlow();
    void cancelledEditThenAssignmentLandsInTheLoadedProfile();
    void buttonWithoutCodeAssignsNothing();
    void russianLabelsFitTheList();
};

// Selecting a button without an assignment shows its caption and all ten kinds, numbered 0 to 9,
// and writes nothing until an entry is clicked.
void TestAssignments::actionListOfAButton() {
    Assign f;
    QVERIFY(f.startWithProfile());
    QVERIFY(!f.listShown());
    pressModelButton(*f.window, 1);
    QVERIFY(f.listShown());
    QVERIFY(!f.ui()->text_action->isHidden());
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Left button"));
    QCOMPARE(f.window->profilesPage().selectedButton(), 1);
    QStringList labels;
    // The list is compared as a whole, so the order counts too: the row of an entry equals the
    // number of its kind.
    for (int k = 0; k <= 9; ++k) labels << actionLabel(k);
    QCOMPARE(listEntries(*f.window), labels);
    for (int k = 0; k <= 9; ++k)
        QCOMPARE(f.ui()->list_keys->item(k)->data(kEntryRole).toInt(), kKindEntry + k);
    // Yellow marks the selected button. Only the start of the style sheet is compared, so whatever
    // follows the colour may differ.
    QVERIFY(modelButton(*f.window, 1)
                ->styleSheet()
                .startsWith(QStringLiteral("QPushButton {background-color: #FFFF00;")));
    // Selecting an entry without clicking it assigns nothing.
    f.ui()->list_keys->setCurrentRow(3);
    QVERIFY(!f.row(1).exists);
    QVERIFY(f.listShown());
}

// A second press undoes the selection and gives the buttons back their resting colours. Button 3
// has a stored action here, which shows that the two colours are restored according to each
// button's own assignment.
void TestAssignments::sameButtonTwiceDeselects() {
    Assign f;
    QVERIFY(f.startWithProfile());
    QVERIFY(f.window->database().setKeymapRow(f.profile, 3, codes::kMiddleButton,
                                              int(ActionKind::RightButton)));
    // The row above went directly into the database, so the page has to be reloaded before it can
    // colour button 3 as assigned.
    f.window->loadProfileList(-1);
    pressModelButton(*f.window, 1);
    QVERIFY(f.listShown());
    pressModelButton(*f.window, 1);
    QVERIFY(!f.listShown());
    QVERIFY(f.ui()->text_action->isHidden());
    QCOMPARE(f.window->profilesPage().selectedButton(), 0);
    QVERIFY(modelButton(*f.window, 1)->styleSheet().startsWith(ProfilesPage::unassignedStyle));
    QVERIFY(modelButton(*f.window, 3)->styleSheet().startsWith(ProfilesPage::assignedStyle));
}

// Pressing another button moves the selection in one step, without a deselect in between. Button 2
// has an assignment, so the last check also shows that the selection colour wins over the assigned
// one.
void TestAssignments::anotherButtonSwitchesTheList() {
    Assign f;
    QVERIFY(f.startWithProfile());
    QVERIFY(f.window->database().setKeymapRow(f.profile, 2, codes::kRightButton,
                                              int(ActionKind::Forward)));
    f.window->loadProfileList(-1);
    pressModelButton(*f.window, 1);
    pressModelButton(*f.window, 2);
    QCOMPARE(f.window->profilesPage().selectedButton(), 2);
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Right button"));
    QVERIFY(modelButton(*f.window, 1)->styleSheet().startsWith(ProfilesPage::unassignedStyle));
    QVERIFY(modelButton(*f.window, 2)
                ->styleSheet()
                .startsWith(QStringLiteral("QPushButton {background-color: #FFFF00;")));
}

void TestAssignments::listPlacedByTheButton_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("x");
    // Button 1 lies at 310 on the page, button 2 at 440.
    QTest::newRow("left half") << 1 << 25;
    QTest::newRow("right half") << 2 << 540;
}

void TestAssignments::listPlacedByTheButton() {
    QFETCH(int, button);
    QFETCH(int, x);
    Assign f;
    QVERIFY(f.startWithProfile());
    pressModelButton(*f.window, button);
    // The caption has the same x and width as the list, so the two move together. For button 1 the
    // list covers x from 25 up to 245, which leaves the button at 310 uncovered.
    QCOMPARE(f.ui()->list_keys->geometry(), QRect(x, 40, 220, 360));
    QCOMPARE(f.ui()->text_action->geometry(), QRect(x, 10, 220, 31));
}

void TestAssignments::mouseButtonKinds_data() {
    QTest::addColumn<int>("kind");
    // Kinds 1 to 5 open no dialog, so the test registers no answer before it assigns them.
    for (int k = 1; k <= 5; ++k) QTest::newRow(qPrintable(actionLabel(k))) << k;
}

void TestAssignments::mouseButtonKinds() {
    QFETCH(int, kind);
    Assign f;
    QVERIFY(f.startWithProfile());
    f.assign(6, ActionKind(kind));
    const StoredRow row = f.row(6);
    QVERIFY(row.exists);
    // 524 is 0x20C, the event code the test model gives button 6. The code identifies the button,
    // while the action column next to it holds the kind.
    QCOMPARE(row.code, qint64(524));
    QCOMPARE(row.action, kind);
    QCOMPARE(row.exe, QStringLiteral("<null>"));
    QCOMPARE(row.macro, QStringLiteral("<null>"));
    QCOMPARE(row.txt, QStringLiteral("<null>"));
    // Reloaded: back to no selection, the button coloured, its kind listed.
    QVERIFY(!f.listShown());
    QCOMPARE(f.window->profilesPage().buttonAction(6), kind);
    QVERIFY(modelButton(*f.window, 6)->styleSheet().startsWith(ProfilesPage::assignedStyle));
    // With no button selected, the list holds the assignments of the profile and not the ten
    // choices, hence a single entry here.
    QCOMPARE(f.ui()->list_keys->count(), 1);
    QCOMPARE(f.ui()->list_keys->item(0)->text(), actionLabel(kind));
    // The list of the button marks the assigned kind.
    pressModelButton(*f.window, 6);
    QCOMPARE(f.ui()->list_keys->count(), 10);
}

// Default behavior, kind 0, is kept as the absence of a row. Choosing it therefore has to delete
// what the first assignment stored, and the page then reports action 0 for the button.
void TestAssignments::defaultBehaviorDeletesTheRow() {
    Assign f;
    QVERIFY(f.startWithProfile());
    f.assign(2, ActionKind::MiddleButton);
    QVERIFY(f.row(2).exists);
    f.assign(2, ActionKind::DefaultBehavior);
    QVERIFY(!f.row(2).exists);
    QCOMPARE(f.window->profilesPage().buttonAction(2), 0);
    QVERIFY(modelButton(*f.window, 2)->styleSheet().startsWith(ProfilesPage::unassignedStyle));
    QVERIFY(!f.listShown());
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Assign buttons action"));
}

void TestAssignments::runApplicationStoresThePath() {
    Assign f;
    QVERIFY(f.startWithProfile());
    // The space and the apostrophe in the path are there on purpose: the path must reach the
    // database unchanged, and an apostrophe pasted into SQL text would end the string early.
    const QString file = makeFile(f.folder.file(QStringLiteral("Program's Files/My Game")),
                                  QStringLiteral("run game"));
    // Starts at a value no blur radius has, so the check for 5 fails if the handler did not run.
    qreal blurDuring = -1;
    // This handler only reads the blur and leaves the dialog open. The file answer registered
    // after it is the one that picks the file and closes the dialog.
    ui_support::answerModal([&](QWidget*) { blurDuring = f.blur(); }, 10000);
    answerFileDialog(file);
    f.assign(1, ActionKind::RunApplication);
    QCOMPARE(blurDuring, 5.0);
    QCOMPARE(f.blur(), 0.0);
    const StoredRow row = f.row(1);
    QCOMPARE(row.action, 6);
    QCOMPARE(row.exe, file);
    QCOMPARE(row.txt, QStringLiteral("<null>"));
    QVERIFY(!f.listShown());
}

void TestAssignments::openFolderStoresTheFolder() {
    Assign f;
    QVERIFY(f.startWithProfile());
    // Apostrophes and spaces again, this time in a folder name.
    const QString folder = f.folder.file(QStringLiteral("Downloads 'n' more"));
    QVERIFY(QDir().mkpath(folder));
    ui_support::answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(dialog->testOption(QFileDialog::DontResolveSymlinks));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Directory"));
        // The dialog is moved into the folder and accepted with nothing picked inside it, so the
        // folder itself is the result. accept() is protected in QFileDialog, so it is called by
        // name through the meta-object.
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    f.assign(2, ActionKind::OpenFolder);
    const StoredRow row = f.row(2);
    QCOMPARE(row.action, 7);
    QCOMPARE(row.exe, folder);
}

void TestAssignments::cancelledDialogsWriteNothing_data() {
    // These three kinds ask for a value in a dialog that can be cancelled. The macro kind picks
    // from the list instead and has its own tests.
    QTest::addColumn<int>("kind");
    QTest::newRow("run application") << 6;
    QTest::newRow("open folder") << 7;
    QTest::newRow("paste text") << 9;
}

// Cancelling must leave everything as it was before the click: no row, no blur, and the same
// button still selected with its ten choices.
void TestAssignments::cancelledDialogsWriteNothing() {
    QFETCH(int, kind);
    Assign f;
    QVERIFY(f.startWithProfile());
    ui_support::answerModal([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    f.assign(1, ActionKind(kind));
    QVERIFY(!f.row(1).exists);
    QCOMPARE(f.blur(), 0.0);
    // The action list stays for another choice.
    QVERIFY(f.listShown());
    QCOMPARE(f.window->profilesPage().selectedButton(), 1);
    QCOMPARE(f.ui()->list_keys->count(), 10);
}

void TestAssignments::pasteTextStoredExactly() {
    Assign f;
    QVERIFY(f.startWithProfile());
    // Quotes, a semicolon, a tab, line breaks and Cyrillic letters must all come back unchanged.
    // The fragment with OR would alter a statement if the text were pasted into the SQL instead of
    // bound as a value.
    const QString text = QStringLiteral("It's \"quoted\";\n\tindented' OR '1'='1\nПривет");
    qreal blurDuring = -1;
    answerText(text, "button_ok", nullptr, &blurDuring, &f);
    f.assign(1, ActionKind::PasteText);
    QCOMPARE(blurDuring, 5.0);
    QCOMPARE(f.blur(), 0.0);
    const StoredRow row = f.row(1);
    QCOMPARE(row.action, 9);
    QCOMPARE(row.txt, text);
    QCOMPARE(row.exe, QStringLiteral("<null>"));
    // The dialog opens with the stored text next time.
    QString shown;
    // Cancel discards the emptied editor, so this second visit serves only to read the text the
    // dialog opens with. The button can be assigned again at once because the first assignment
    // cleared the selection.
    answerText(QString(), "button_cancel", &shown, nullptr, &f);
    f.assign(1, ActionKind::PasteText);
    QCOMPARE(shown, text);
}

// Confirming an empty text counts as no choice. The stored "old" survives and the list stays open,
// just as after a cancel.
void TestAssignments::emptyTextWritesNothing() {
    Assign f;
    QVERIFY(f.startWithProfile());
    QVERIFY(f.window->database().setKeymapRow(f.profile, 1, codes::kLeftButton,
                                              int(ActionKind::PasteText), QStringLiteral("old")));
    f.window->loadProfileList(-1);
    QString shown;
    answerText(QString(), "button_ok", &shown, nullptr, &f);
    f.assign(1, ActionKind::PasteText);
    QCOMPARE(shown, QStringLiteral("old"));
    QCOMPARE(f.row(1).txt, QStringLiteral("old"));
    QVERIFY(f.listShown());
}

// A new kind must not leave the value of the old one behind. After the text is assigned, exe has
// to be NULL again, although the first assignment filled it.
void TestAssignments::secondKindReplacesTheWholeRow() {
    Assign f;
    QVERIFY(f.startWithProfile());
    const QString file = makeFile(f.folder.file(QStringLiteral("bin")), QStringLiteral("tool"));
    answerFileDialog(file);
    f.assign(4, ActionKind::RunApplication);
    QCOMPARE(f.row(4).exe, file);
    answerText(QStringLiteral("gg"), "button_ok", nullptr, nullptr, &f);
    f.assign(4, ActionKind::PasteText);
    const StoredRow row = f.row(4);
    QCOMPARE(row.action, 9);
    QCOMPARE(row.code, qint64(642));
    QCOMPARE(row.txt, QStringLiteral("gg"));
    QCOMPARE(row.exe, QStringLiteral("<null>"));
}

void TestAssignments::macroKindWithoutMacros() {
    Assign f;
    QVERIFY(f.startWithProfile());
    // The macro choices come from this list, so emptying it is what brings up the message instead
    // of the names.
    f.ui()->list_macros->clear();
    QString title, text;
    qreal blurDuring = -1;
    ui_support::answerModal([&](QWidget* d) {
        title = child<QLabel>(d, "label_title")->text();
        text = child<QLabel>(d, "label_text")->text();
        blurDuring = f.blur();
        ui_support::press(d, "button_cancel");
    });
    f.assign(1, ActionKind::Macro);
    QCOMPARE(title, QStringLiteral("Macros list empty"));
    QCOMPARE(text, QStringLiteral("Add macro first!"));
    QCOMPARE(blurDuring, 5.0);
    QCOMPARE(f.blur(), 0.0);
    QVERIFY(!f.row(1).exists);
    QCOMPARE(f.ui()->list_keys->count(), 10);
}

// Assigning a macro takes two clicks in the same list: the Macro kind replaces the ten kinds with
// the macro names, and only the click on a name writes the row.
void TestAssignments::macroList() {
    Assign f;
    QVERIFY(f.startWithProfile());
    QVERIFY(f.window->database().setKeymapRow(f.profile, 2, codes::kRightButton,
                                              int(ActionKind::Macro), QStringLiteral("Alpha")));
    f.window->loadProfileList(-1);
    // The macros page fills this list; its display texts are the macro names.
    QListWidget* macros = f.ui()->list_macros;
    macros->clear();
    // Two names differ only in case, so a comparison that ignores case would mark both as chosen.
    macros->addItems({QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("Beta")});

    f.assign(2, ActionKind::Macro);
    QCOMPARE(listEntries(*f.window), (QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha"),
                                                  QStringLiteral("Beta")}));
    QListWidget* list = f.ui()->list_keys;
    // Macro entries count from kMacroEntry and kinds from kKindEntry, so the role value tells
    // which sort of entry a row is.
    for (int r = 0; r < 3; ++r) QCOMPARE(list->item(r)->data(kEntryRole).toInt(), kMacroEntry + r);
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Right button"));
    // Only the exact name is marked chosen.
    const QImage chosen = QIcon(QStringLiteral(":bg/img/select.png")).pixmap(22).toImage();
    const QImage other = QIcon(QStringLiteral(":bg/img/deselect.png")).pixmap(22).toImage();
    // Without this check, pictures that fail to load or look the same would let the icon
    // comparisons below pass without proving anything.
    QVERIFY2(!chosen.isNull() && chosen != other, "the two choice pictures differ");
    QCOMPARE(list->item(0)->icon().pixmap(22).toImage(), other);
    QCOMPARE(list->item(1)->icon().pixmap(22).toImage(), chosen);
    QCOMPARE(list->item(2)->icon().pixmap(22).toImage(), other);

    clickEntry(*f.window, QStringLiteral("Beta"));
    const StoredRow row = f.row(2);
    QCOMPARE(row.action, 8);
    QCOMPARE(row.macro, QStringLiteral("Beta"));
    QCOMPARE(row.exe, QStringLiteral("<null>"));
    QVERIFY(!f.listShown());
    QCOMPARE(f.window->profilesPage().buttonAction(2), 8);
}

// The first round cancels the dialog, so there is still no profile and the second press must open
// it again. The second round creates the profile, yet that press selects no button: the action
// list needs a further press.
void TestAssignments::noProfileOpensTheAddFlow() {
    Assign f;
    QVERIFY(f.start());
    for (const char* answer : {"button_cancel", "button_add"}) {
        QString title;
        const QByteArray button(answer);
        ui_support::answerModal([&](QWidget* d) {
            title = d->windowTitle();
            child<QLineEdit>(d, "text_profile")->insert(QStringLiteral("Created"));
            ui_support::press(d, button.constData());
        });
        pressModelButton(*f.window, 1);
        QCOMPARE(title, QStringLiteral("Create profile"));
        QVERIFY(!f.listShown());
        QCOMPARE(f.window->profilesPage().selectedButton(), 0);
    }
    // value() gives an empty string when the list has fewer than three rows, so a missing profile
    // fails the comparison instead of reading past the end.
    QCOMPARE(profileRows(*f.window).value(2), QStringLiteral("Created"));
    // With a profile the button opens its action list.
    pressModelButton(*f.window, 1);
    QVERIFY(f.listShown());
}

// Clicking the edit or remove zone of another profile's row and then cancelling must not make that
// profile the target of later assignments.
void TestAssignments::cancelledEditThenAssignmentLandsInTheLoadedProfile() {
    Assign f;
    QVERIFY(f.startWithProfile(QStringLiteral("Loaded")));
    ConfigDatabase& db = f.window->database();
    QVERIFY(db.insertProfile(QStringLiteral("Other"), QString()));
    const qint64 other = db.profileIdByName(QStringLiteral("Other")).value_or(-1);
    QVERIFY(!db.loadKeymap(other, QString()).table.isEmpty());
    f.window->loadProfileList(int(f.profile));
    const int otherRow = f.ui()->combo_profile->findText(QStringLiteral("Other"));

    answerPress("button_cancel");
    chooseProfileRow(*f.window, otherRow, Zone::edit);
    // A click on a popup row would normally make it the current one, so the selector has to return
    // to the loaded profile after the cancel.
    QCOMPARE(f.ui()->combo_profile->currentText(), QStringLiteral("Loaded"));
    answerPress("button_cancel");
    chooseProfileRow(*f.window, otherRow, Zone::remove);
    QCOMPARE(f.ui()->combo_profile->currentText(), QStringLiteral("Loaded"));

    f.assign(1, ActionKind::RightButton);
    QCOMPARE(f.row(1).action, 2);
    // Looks into the other profile's table as well, because the right action in the loaded profile
    // would not rule out a second write there.
    QVERIFY(!storedRow(db, other, 1).exists);
}

void TestAssignments::buttonWithoutCodeAssignsNothing() {
    Assign f;
    QVERIFY(f.prepare());
    // The third value of a keyx line is the event code: 0 for button 1 and 516 for button 2. The
    // file has to be written between prepare() and open(), since the window reads the model when
    // it opens.
    QVERIFY(f.folder.writeModel(QStringLiteral("test.um"),
                                "name=Zero\nkeyx=40,40,0,No code\nkeyx=170,40,516,Right\n"));
    QVERIFY(f.open());
    QVERIFY(f.window->database().insertProfile(QStringLiteral("P"), QString()));
    f.window->loadProfileList(-1);
    // startWithProfile() is not used here because the model file has to be replaced before the
    // window opens, so the id is set by hand for row().
    f.profile = f.window->profilesPage().loadedProfileId();
    f.assign(1, ActionKind::LeftButton);
    QVERIFY(!f.row(1).exists);
    QVERIFY(f.listShown());
}

// Russian is what a new user sees first: no action label may be cut off in the list.
void TestAssignments::russianLabelsFitTheList() {
    Assign f;
    QVERIFY(f.prepare());
    QVERIFY(QFile::copy(testing_support::programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                        f.folder.file(QStringLiteral("lang/nuv_rus.qm"))));
    QVERIFY(f.folder.writeSettings(QStringLiteral("rus")));
    QVERIFY(f.open());
    QVERIFY(f.window->database().insertProfile(QStringLiteral("Main"), QString()));
    f.window->loadProfileList(-1);
    // The page with the buttons has to be open and the window exposed before anything is measured,
    // so that the list has its real size.
    f.window->on_buttons_setup();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    pressModelButton(*f.window, 1);
    QListWidget* list = f.ui()->list_keys;
    QCOMPARE(list->count(), 10);
    // Proves that the translation was loaded. Otherwise the loop would measure the English labels
    // and say nothing about the Russian ones.
    QVERIFY(list->item(0)->text() != QStringLiteral("Default behavior"));
    TextRoom probe;
    for (int k = 0; k < list->count(); ++k) {
        const QListWidgetItem* item = list->item(k);
        const int room = probe.roomFor(list, list->model()->index(k, 0));
        const int needed = list->fontMetrics().horizontalAdvance(item->text());
        // A label may fill the room exactly: 180 pixels in a room of 180 pass and 181 fail.
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, the list has %3")
                                                .arg(item->text())
                                                .arg(needed)
                                                .arg(room)));
    }
}

QTEST_MAIN(TestAssignments)
#include "tst_assignments.moc"
