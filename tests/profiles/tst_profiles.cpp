// Profiles on the real main window: the selector's rows, creating, editing and deleting
// through its popup and the Profile dialog, the active mark, and what the buttons page shows.

#include "action_kind.h"
#include "combo_widgets.h"
#include "event_code.h"
#include "profiles_support.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QtTest>

using namespace profiles_support;
using ui_support::child;

namespace {

// Answers the next Profile dialog: fills in what is given and presses button.
void answerProfileDialog(const QString& name, const QString& exe,
                         const char* button = "button_add") {
    // The lambda runs after this function has returned, so it captures by value, and the button
    // name is copied into an array instead of being kept as a pointer.
    const QByteArray pressName(button);
    ui_support::answerModal([=](QWidget* d) {
        auto* nameEdit = child<QLineEdit>(d, "text_profile");
        // When a profile is being edited the field already holds its name, and insert() would add
        // to that text.
        nameEdit->clear();
        nameEdit->insert(name); // as typed; keyClicks knows only ASCII
        auto* type = child<QComboBox>(d, "combo_type");
        // An empty executable means a standard profile, index 0; anything else selects index 1,
        // the type for a program.
        type->setCurrentIndex(exe.isEmpty() ? 0 : 1);
        auto* exeEdit = child<QLineEdit>(d, "text_software");
        exeEdit->clear();
        exeEdit->insert(exe);
        ui_support::press(d, pressName.constData());
    });
}

// Answers the next message dialog, keeping its title and text.
void answerMessage(QString* title, QString* text, const char* button = "button_cancel") {
    // The two pointers are copied into the lambda, so the caller's strings must live until the
    // message has been answered. Both labels are read before the button is pressed, while the
    // dialog is still up.
    const QByteArray pressName(button);
    ui_support::answerModal([=](QWidget* d) {
        *title = child<QLabel>(d, "label_title")->text();
        *text = child<QLabel>(d, "label_text")->text();
        ui_support::press(d, pressName.constData());
    });
}

// A failed query gives false just like a missing table, so a false result alone does not tell the
// two apart.
bool tableExists(ConfigDatabase& db, const QString& name) {
    QSqlQuery q(db.handle());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

// Names of all profiles marked active, joined by commas. Comparing the result with a single name
// therefore also proves that no second profile is marked: two marks would give something like
// "A,B".
QString activeProfiles(ConfigDatabase& db) {
    QStringList names;
    for (const ProfileRow& p : db.selectProfiles())
        if (p.type == 1) names << p.name;
    return names.join(QLatin1Char(','));
}

// Adds short lookups to the window fixture. Rows 0 and 1 of the selector are the "Add profile"
// entry and a row without text, so the first profile sits at row 2.
struct Profiles : WindowFixture {
    // Profiles stored before the list is rebuilt, in the given order.
    void add(const QStringList& names) {
        // A failing QVERIFY leaves add() only: the test is marked failed, the list is not rebuilt,
        // and the calling test runs on.
        for (const QString& name : names) QVERIFY(window->database().insertProfile(name, {}));
        window->loadProfileList(-1);
    }
    // The default findText() match is exact and case-sensitive, and gives -1 for a name that is
    // not listed; remove() relies on that to see whether a row is gone.
    int rowOf(const QString& name) const { return ui()->combo_profile->findText(name); }
    QString current() const { return ui()->combo_profile->currentText(); }
    qint64 idOf(const QString& name) {
        // An unknown name gives -1, the same value loadedProfileId() has when no profile is
        // loaded.
        return window->database().profileIdByName(name).value_or(-1);
    }
};

} // namespace

// Each test starts its own window and database through a Profiles fixture. The pattern is to arm
// the answers to the coming dialogs first and then choose a row, because the dialogs are modal and
// have to be answered while that call is running. Afterwards the selector, the page and the stored
// rows are compared, as all three must agree on the loaded profile.
class TestProfiles : public QObject {
    Q_OBJECT

private slots:
    void newDatabaseAndTheFirstProfile();
    void profileForAnApplication();
    void addRefused_data();
    void addRefused();
    void choosingLoadsAndMarksActive();
    void edit_data();
    void edit();
    void remove_data();
    void remove();
    void deletingTheOnlyProfileEmptiesThePage();
    void keymapRowsBeyondTheModel();
    void rebuiltListWithoutTheLoadedRow();
    void foreignKeymapNameIsNeverUsed();
};

void TestProfiles::newDatabaseAndTheFirstProfile() {
    Profiles f;
    QVERIFY(f.start());
    // With no profiles stored, the selector still has its two fixed rows, and row 0 is both
    // current and loaded.
    QCOMPARE(profileRows(*f.window), (QStringList{QStringLiteral("Add profile"), QString()}));
    QCOMPARE(f.ui()->combo_profile->currentIndex(), 0);
    QCOMPARE(f.window->profilesPage().loadedRow(), 0);
    QVERIFY(f.ui()->combo_profile->toolTip().isEmpty());
    QVERIFY(f.ui()->list_keys->isHidden());

    answerProfileDialog(QStringLiteral("First"), QString());
    // Choosing row 0 opens the Profile dialog, and the answer armed above saves it. The new
    // profile must then be loaded at once, at row 2.
    chooseProfileRow(*f.window, 0);
    QCOMPARE(profileRows(*f.window),
             (QStringList{QStringLiteral("Add profile"), QString(), QStringLiteral("First")}));
    QCOMPARE(f.current(), QStringLiteral("First"));
    QCOMPARE(f.window->profilesPage().loadedRow(), 2);
    QCOMPARE(f.window->profilesPage().loadedProfileId(), f.idOf(QStringLiteral("First")));
    QCOMPARE(activeProfiles(f.window->database()), QStringLiteral("First"));
    QCOMPARE(f.ui()->combo_profile->toolTip(), QStringLiteral("Standard profile"));
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Assign buttons action"));
    QCOMPARE(f.ui()->combo_profile->itemData(2, ComboBoxDelegate::inUseRole).toInt(), 1);
    // Its key map table exists from the first load on, named after its id.
    const QString keymap = ConfigDatabase::keymapTableName(f.idOf(QStringLiteral("First")));
    // Checked first because the next line dereferences the result.
    QVERIFY(f.window->profilesPage().profileAt(2));
    QCOMPARE(f.window->profilesPage().profileAt(2)->keymap, keymap);
    QVERIFY(tableExists(f.window->database(), keymap));
    // The name must be the same in the page's copy, in the table that exists and in the stored
    // row.
    QCOMPARE(f.window->database().selectProfiles().value(0).keymap, keymap);
}

void TestProfiles::profileForAnApplication() {
    Profiles f;
    QVERIFY(f.start());
    answerProfileDialog(QStringLiteral("Racing"), QStringLiteral("race.exe"));
    chooseProfileRow(*f.window, 0);
    QCOMPARE(f.current(), QStringLiteral("Racing"));
    QCOMPARE(f.ui()->combo_profile->toolTip(),
             QStringLiteral("Profile for application 'race.exe'"));
    // value(0) gives a default row when nothing was stored, so a lost profile fails the comparison
    // instead of reading outside the list.
    QCOMPARE(f.window->database().selectProfiles().value(0).exe, QStringLiteral("race.exe"));
}

void TestProfiles::addRefused_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // An empty title, as in the last row, means that the name is accepted and no message is
    // expected.
    QTest::newRow("name taken") << "eng"
                                << "Beta"
                                << "Ignore add operation"
                                << "Profile name exists!";
    // The text of the first row is refused as if it were a profile, although none is stored under
    // it; otherwise the selector would show two rows with the same text.
    QTest::newRow("the first row's text") << "eng"
                                          << "Add profile"
                                          << "Ignore add operation"
                                          << "Profile name exists!";
    QTest::newRow("the first row's translated text") << "rus"
                                                     << "Добавить профиль"
                                                     << "Профиль не добавлен"
                                                     << "Профиль с таким именем уже есть!";
    // Names clash only when the case matches too: "beta" may be added next to "Beta".
    QTest::newRow("letter case differs: accepted") << "eng"
                                                   << "beta"
                                                   << ""
                                                   << "";
}

void TestProfiles::addRefused() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(QString, title);
    Profiles f;
    // The settings and the translation are put in place between prepare() and open(), so that the
    // window finds them when it starts.
    QVERIFY(f.prepare());
    QVERIFY(f.folder.writeSettings(language, QStringLiteral("default")));
    QVERIFY(QFile::copy(testing_support::programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                        f.folder.file(QStringLiteral("lang/nuv_rus.qm"))));
    QVERIFY(f.open());
    f.add({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    // A profile other than the first is loaded beforehand, so that the checks at the end can tell
    // "unchanged" from "reset to the first row".
    chooseProfileRow(*f.window, f.rowOf(QStringLiteral("Beta")));
    const QStringList before = profileRows(*f.window);

    QString shownTitle, shownText;
    answerProfileDialog(name, QString());
    // The zero timer fires only once an event loop runs, which is after chooseProfileRow() has
    // begun. That keeps the message's answer from being armed together with the one for the
    // Profile dialog. The captured references stay valid, since this function is still waiting in
    // that call.
    if (!title.isEmpty()) {
        // The message follows the dialog.
        QTimer::singleShot(0, [&] { answerMessage(&shownTitle, &shownText); });
    }
    chooseProfileRow(*f.window, 0);
    if (title.isEmpty()) {
        // Accepted: the new profile becomes current and joins the two stored ones, making three.
        QCOMPARE(f.current(), name);
        QCOMPARE(f.window->database().selectProfiles().size(), 3);
        return;
    }
    QCOMPARE(shownTitle, title);
    QTEST(shownText, "text");
    // Refused: the rows, the current profile and the two stored profiles are all as they were
    // before.
    QCOMPARE(profileRows(*f.window), before);
    QCOMPARE(f.current(), QStringLiteral("Beta"));
    QCOMPARE(f.window->database().selectProfiles().size(), 2);
}

void TestProfiles::choosingLoadsAndMarksActive() {
    Profiles f;
    QVERIFY(f.start());
    // The lower-case name tells the sort orders apart: by character code "beta" would come after
    // "Gamma".
    f.add({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")});
    // Sorted without regard to case.
    QCOMPARE(
        profileRows(*f.window).mid(2),
        (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
    // Two fixed rows come first, so row 4 is the third profile, Gamma, and row 3 is beta. Choosing
    // them in turn shows that the mark moves: the earlier profile has to lose it.
    chooseProfileRow(*f.window, 4);
    QCOMPARE(f.current(), QStringLiteral("Gamma"));
    QCOMPARE(activeProfiles(f.window->database()), QStringLiteral("Gamma"));
    chooseProfileRow(*f.window, 3);
    QCOMPARE(activeProfiles(f.window->database()), QStringLiteral("beta"));
    QComboBox* combo = f.ui()->combo_profile;
    QCOMPARE(combo->itemData(3, ComboBoxDelegate::inUseRole).toInt(), 1);
    QCOMPARE(combo->itemData(4, ComboBoxDelegate::inUseRole).toInt(), 0);

    // A new start shows the active profile.
    f.window.reset();
    QVERIFY(f.open());
    QCOMPARE(f.current(), QStringLiteral("beta"));
}

void TestProfiles::edit_data() {
    // The refusal column has three uses: empty for an accepted edit, the marker "cancel" for a
    // dismissed dialog, and otherwise the exact message text expected.
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::addColumn<QStringList>("rows");
    // Keeping the name must not count as a clash with the profile itself.
    QTest::newRow("own name, new executable") << "Beta"
                                              << "Beta"
                                              << "beta.exe"
                                              << "" << QStringList{"Alpha", "Beta", "Gamma"};
    QTest::newRow("renamed and re-sorted") << "Alpha"
                                           << "Zeta"
                                           << ""
                                           << "" << QStringList{"Beta", "Gamma", "Zeta"};
    QTest::newRow("another profile's name")
        << "Beta"
        << "Gamma"
        << ""
        << "Profile name exists!" << QStringList{"Alpha", "Beta", "Gamma"};
    QTest::newRow("the first row's text")
        << "Beta"
        << "Add profile"
        << ""
        << "Profile name exists!" << QStringList{"Alpha", "Beta", "Gamma"};
    QTest::newRow("cancelled") << "Beta"
                               << "Other"
                               << ""
                               << "cancel" << QStringList{"Alpha", "Beta", "Gamma"};
}

void TestProfiles::edit() {
    QFETCH(QString, edited);
    QFETCH(QString, name);
    QFETCH(QString, exe);
    QFETCH(QString, refusal);
    QFETCH(QStringList, rows);
    Profiles f;
    QVERIFY(f.start());
    f.add({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    // Gamma is loaded and none of the rows edits it, so each edit must leave it loaded. When Alpha
    // becomes Zeta, Gamma moves up from row 4 to row 3, and the loaded row has to follow it.
    chooseProfileRow(*f.window, f.rowOf(QStringLiteral("Gamma")));
    // Taken before the edit, because the old name may no longer find the profile afterwards.
    const qint64 editedId = f.idOf(edited);

    QString title, text;
    const bool cancel = refusal == QLatin1String("cancel");
    answerProfileDialog(name, exe, cancel ? "button_cancel" : "button_add");
    // Only a refused name brings up a message. As when adding, its answer is armed late so that
    // the Profile dialog gets its own answer first.
    if (!refusal.isEmpty() && !cancel) QTimer::singleShot(0, [&] { answerMessage(&title, &text); });
    chooseProfileRow(*f.window, f.rowOf(edited), Zone::edit);

    QCOMPARE(profileRows(*f.window).mid(2), rows);
    // The loaded profile stays loaded and current.
    QCOMPARE(f.current(), QStringLiteral("Gamma"));
    QCOMPARE(f.window->profilesPage().loadedRow(), f.rowOf(QStringLiteral("Gamma")));
    if (refusal.isEmpty()) {
        // The list is kept in a variable so that both iterators come from the same container and
        // the found row stays valid for the comparisons.
        const auto profiles = f.window->database().selectProfiles();
        const auto it = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const ProfileRow& p) { return p.id == editedId; });
        QVERIFY(it != profiles.end());
        QCOMPARE(it->name, name);
        QCOMPARE(it->exe, exe);
    } else if (!cancel) {
        QCOMPARE(title, QStringLiteral("Ignore edit operation"));
        QCOMPARE(text, refusal);
    }
}

void TestProfiles::remove_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("shown");
    // The rule for a deleted loaded profile: the row above takes over. A is the exception, as the
    // row above it is not a profile, so B is shown, which has then moved up to row 2.
    QTest::newRow("loaded first row: the next one") << "A"
                                                    << "A" << true << "B";
    QTest::newRow("loaded middle row: the one above") << "B"
                                                      << "B" << true << "A";
    QTest::newRow("loaded last row: the one above") << "C"
                                                    << "C" << true << "B";
    QTest::newRow("another profile: loaded one stays") << "A"
                                                       << "C" << true << "A";
    // The loaded profile keeps its place by identity and not by number: once A is gone, C is at
    // row 3 instead of 4.
    QTest::newRow("another profile above: loaded one stays") << "C"
                                                             << "A" << true << "C";
    QTest::newRow("confirmation refused") << "A"
                                          << "C" << false << "A";
}

void TestProfiles::remove() {
    QFETCH(QString, loaded);
    QFETCH(QString, deleted);
    QFETCH(bool, confirmed);
    QFETCH(QString, shown);
    Profiles f;
    QVERIFY(f.start());
    f.add({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Each loaded once, so each has its table.
    for (const char* name : {"A", "B", "C"})
        chooseProfileRow(*f.window, f.rowOf(QLatin1String(name)));
    // The loop above ended on C, so the profile this case needs is chosen again.
    chooseProfileRow(*f.window, f.rowOf(loaded));
    // The id and the table name are taken now, because the name no longer leads to an id once the
    // profile is deleted.
    const qint64 deletedId = f.idOf(deleted);
    const QString table = ConfigDatabase::keymapTableName(deletedId);
    QVERIFY(tableExists(f.window->database(), table));

    QString title, text;
    // In this message dialog "button_save" is the button that confirms the deletion.
    answerMessage(&title, &text, confirmed ? "button_save" : "button_cancel");
    chooseProfileRow(*f.window, f.rowOf(deleted), Zone::remove);
    QCOMPARE(title, QStringLiteral("Confirm action!"));
    QCOMPARE(text, QStringLiteral("Delete profile '%1' ?").arg(deleted));

    // The "shown" column already covers both answers, so these checks need no branch: selector,
    // page and active mark must all point to that profile.
    QCOMPARE(f.current(), shown);
    QCOMPARE(f.window->profilesPage().loadedRow(), f.rowOf(shown));
    QCOMPARE(f.window->profilesPage().loadedProfileId(), f.idOf(shown));
    QCOMPARE(activeProfiles(f.window->database()), shown);
    // A deleted name gives row -1, so the left side is false exactly when the deletion was
    // confirmed. The key map table must go and stay together with its profile.
    QCOMPARE(f.rowOf(deleted) >= 0, !confirmed);
    QCOMPARE(tableExists(f.window->database(), table), !confirmed);
}

void TestProfiles::deletingTheOnlyProfileEmptiesThePage() {
    Profiles f;
    QVERIFY(f.start());
    f.add({QStringLiteral("Only")});
    // Button 1 is given action 2 so that the page has something to lose; without it, the check for
    // 0 after the deletion would hold from the start.
    QVERIFY(f.window->database().setKeymapRow(f.idOf(QStringLiteral("Only")), 1, 513, 2));
    // The assignment was written straight to the database, so the page has to be loaded again to
    // pick it up.
    f.window->loadProfileList(-1);
    QCOMPARE(f.window->profilesPage().buttonAction(1), 2);

    QString title, text;
    answerMessage(&title, &text, "button_save");
    chooseProfileRow(*f.window, 2, Zone::remove);
    QCOMPARE(profileRows(*f.window), (QStringList{QStringLiteral("Add profile"), QString()}));
    QCOMPARE(f.ui()->combo_profile->currentIndex(), 0);
    QCOMPARE(f.window->profilesPage().loadedRow(), 0);
    QCOMPARE(f.window->profilesPage().buttonAction(1), 0);
    // Only the beginning of the style is compared, so the button may carry more style text after
    // it.
    QCOMPARE(modelButton(*f.window, 1)->styleSheet().left(ProfilesPage::unassignedStyle.size()),
             ProfilesPage::unassignedStyle);
    QVERIFY(f.ui()->list_keys->isHidden());
}

void TestProfiles::keymapRowsBeyondTheModel() {
    Profiles f;
    QVERIFY(f.prepare());
    // The fixture's model is replaced by one with six button lines before the window opens, so
    // that stored rows 8 and 9 have no button to belong to.
    QVERIFY(QFile::remove(f.folder.file(QStringLiteral("models/test.um"))));
    QVERIFY(f.folder.writeModel(QStringLiteral("six.um"),
                                "name=Six\nkeyx=40,40,513,L\nkeyx=170,40,516,R\nkeyx=105,60,519,M\n"
                                "keyx=105,20,642,F\nkeyx=105,100,658,B\nkeyx=5,200,524,X\n"));
    QVERIFY(f.open());
    ConfigDatabase& db = f.window->database();
    QVERIFY(db.insertProfile(QStringLiteral("P"), QString()));
    const qint64 id = f.idOf(QStringLiteral("P"));
    // The profile was inserted directly and has not been loaded by the window, so this call comes
    // first to provide the table that the rows below are written to.
    QVERIFY(!db.loadKeymap(id, QString()).table.isEmpty());
    QVERIFY(db.setKeymapRow(id, 2, codes::kRightButton, int(ActionKind::RunApplication),
                            QStringLiteral("/opt/x")));
    QVERIFY(db.setKeymapRow(id, 8, 1000, int(ActionKind::PasteText), QStringLiteral("eight")));
    QVERIFY(db.setKeymapRow(id, 9, 1001, int(ActionKind::LeftButton)));
    f.window->loadProfileList(-1);

    QListWidget* list = f.ui()->list_keys;
    // Only assigned buttons are listed: three entries from the three stored rows, although the
    // model has six buttons.
    QCOMPARE(list->count(), 3);
    const int buttons[] = {2, 8, 9};
    // Plain numbers, so the test also pins the stored values of the kinds: RunApplication is 6,
    // PasteText 9 and LeftButton 1.
    const int kinds[] = {6, 9, 1};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list->item(i)->data(kEntryRole).toInt(), buttons[i]);
        QCOMPARE(list->item(i)->data(kAssignedKindRole).toInt(), kinds[i]);
        QCOMPARE(list->item(i)->text(), actionLabel(kinds[i]));
    }
    // The last argument of setKeymapRow() ends up in a different role depending on the kind: the
    // executable role for a started application, the text role for pasted text.
    QCOMPARE(list->item(0)->data(kAssignedExeRole).toString(), QStringLiteral("/opt/x"));
    QCOMPARE(list->item(1)->data(kAssignedTextRole).toString(), QStringLiteral("eight"));
    QCOMPARE(f.ui()->text_action->text(), QStringLiteral("Buttons action list"));
    for (int n = 1; n <= 6; ++n) {
        QPushButton* button = modelButton(*f.window, n);
        // isVisibleTo() asks whether the button would show if the page did, so the page itself
        // need not be visible at this point.
        QVERIFY(button && button->isVisibleTo(f.ui()->page_1));
        // Of the six buttons only number 2 has a stored row, so only it gets the assigned style.
        const QString& style = n == 2 ? ProfilesPage::assignedStyle : ProfilesPage::unassignedStyle;
        QCOMPARE(button->styleSheet().left(style.size()), style);
    }
    // Rows 8 and 9 appear in the list above, yet no button may be created for them.
    QVERIFY(!modelButton(*f.window, 8));
    QVERIFY(!modelButton(*f.window, 9));
}

void TestProfiles::rebuiltListWithoutTheLoadedRow() {
    Profiles f;
    QVERIFY(f.start());
    f.add({QStringLiteral("A"), QStringLiteral("B")});
    chooseProfileRow(*f.window, 3);
    QCOMPARE(f.window->profilesPage().loadedRow(), 3);
    // As after restoring a database without profiles.
    QSqlQuery(f.window->database().handle()).exec(QStringLiteral("DELETE FROM profiles"));
    // The page still remembers row 3, but the rebuilt selector has only rows 0 and 1. The loaded
    // row must fall back to 0 and the id to -1 instead of pointing past the end.
    f.window->loadProfileList(-1);
    QCOMPARE(profileRows(*f.window).size(), 2);
    QCOMPARE(f.window->profilesPage().loadedRow(), 0);
    QCOMPARE(f.window->profilesPage().loadedProfileId(), -1);
    QVERIFY(f.ui()->list_keys->isHidden());
    // The page is usable again: a button asks for a profile first.
    answerProfileDialog(QStringLiteral("New"), QString());
    pressModelButton(*f.window, 1);
    QCOMPARE(f.current(), QStringLiteral("New"));
}

void TestProfiles::foreignKeymapNameIsNeverUsed() {
    Profiles f;
    QVERIFY(f.start());
    ConfigDatabase& db = f.window->database();
    f.add({QStringLiteral("Own"), QStringLiteral("Stranger")});
    chooseProfileRow(*f.window, f.rowOf(QStringLiteral("Own")));
    const qint64 own = f.idOf(QStringLiteral("Own"));
    const qint64 stranger = f.idOf(QStringLiteral("Stranger"));
    // Only Own gets an assignment, so any button shown for Stranger can come from nowhere but the
    // wrong table.
    QVERIFY(db.setKeymapRow(own, 1, codes::kLeftButton, int(ActionKind::MiddleButton)));
    // A restored row naming another profile's table.
    QSqlQuery q(db.handle());
    // The update goes around the window's own functions, so the list has to be rebuilt afterwards
    // to read the altered row.
    q.prepare(QStringLiteral("UPDATE profiles SET keymap=? WHERE id=?"));
    q.addBindValue(ConfigDatabase::keymapTableName(own));
    q.addBindValue(stranger);
    QVERIFY(q.exec());
    f.window->loadProfileList(-1);

    chooseProfileRow(*f.window, f.rowOf(QStringLiteral("Stranger")));
    // It shows its own (new, empty) table, not the other profile's buttons.
    QCOMPARE(f.ui()->list_keys->count(), 0);
    QCOMPARE(f.window->profilesPage().buttonAction(1), 0);
    // The table is named after Stranger's own id, which shows that the id decides and not the name
    // stored in the row.
    QVERIFY(tableExists(db, ConfigDatabase::keymapTableName(stranger)));

    QString title, text;
    answerMessage(&title, &text, "button_save");
    // Deleting a profile also drops its table. Going by the stored name here would destroy Own's
    // assignments, so Own's table is checked next.
    chooseProfileRow(*f.window, f.rowOf(QStringLiteral("Stranger")), Zone::remove);
    QVERIFY(tableExists(db, ConfigDatabase::keymapTableName(own)));
    // A failed read becomes an empty list of size 0, so it cannot pass for the single assignment
    // that has to survive.
    QCOMPARE(db.selectKeymapRows(own).value_or(QVector<KeymapRow>{}).size(), 1);
}

QTEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
