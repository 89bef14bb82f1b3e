// The Profile dialog: its three forms, when Save is enabled, Return, the executable browser,
// and what the caller reads back.

#include "form_checks.h"
#include "profile_dialog.h"
#include "profiles_support.h"
#include "translation.h"
#include "ui_profile_dialog.h"
#include "ui_support.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using ui_support::child;

namespace {
// These lookups take a plain QWidget, so they serve both a Profile held by the test and the
// QWidget pointer that an answerModal callback receives.
QLineEdit* nameEdit(QWidget* d) {
    return child<QLineEdit>(d, "text_profile");
}
QLineEdit* exeEdit(QWidget* d) {
    return child<QLineEdit>(d, "text_software");
}
QComboBox* typeCombo(QWidget* d) {
    return child<QComboBox>(d, "combo_type");
}
QPushButton* saveButton(QWidget* d) {
    return child<QPushButton>(d, "button_add");
}
} // namespace

// Each slot builds its own Profile, so no field text or selection carries over between rows. Tests
// that only look at the form call show(); those that need the dialog's result arm answerModal
// first and then call exec(), which blocks until the armed callback has closed the dialog.
class TestProfileDialog : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void saveEnabledByTheRules_data();
    void saveEnabledByTheRules();
    void results_data();
    void results();
    void returnAcceptsOnlyWithSaveEnabled_data();
    void returnAcceptsOnlyWithSaveEnabled();
    void browsingKeepsTheBareFileName();
    void cancelledBrowsingKeepsTheField();
    void russianTypeNamesFit();
};

void TestProfileDialog::forms_data() {
    // The mode picks the constructor in forms(), and the type column is the expected index in the
    // combo box: 0 for a standard profile, 1 for one tied to a program.
    QTest::addColumn<int>("mode"); // 0 create, 1 edit, 2 name-only
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("typeShown");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("softwareShown");
    QTest::addColumn<bool>("saveEnabled");
    QTest::newRow("create") << 0 << ""
                            << "Create profile"
                            << "Create profile"
                            << "Profile name" << true << 0 << false << false;
    QTest::newRow("edit standard") << 1 << ""
                                   << "Edit profile"
                                   << "Edit profile"
                                   << "Profile name" << true << 0 << false << true;
    // The executable alone decides the type here: passing "game.exe" to the constructor must
    // select index 1 and reveal the executable field, while the row above passes an empty one and
    // stays at 0.
    QTest::newRow("edit for a program") << 1 << "game.exe"
                                        << "Edit profile"
                                        << "Edit profile"
                                        << "Profile name" << true << 1 << true << true;
    // With the type selector hidden its index must still be 0, so the executable field stays
    // hidden as well.
    QTest::newRow("name only") << 2 << ""
                               << "Create macro"
                               << "New macro"
                               << "Macros name" << false << 0 << false << false;
}

void TestProfileDialog::forms() {
    QFETCH(int, mode);
    QFETCH(QString, exe);
    QFETCH(QString, title);
    std::unique_ptr<Profile> dialog;
    if (mode == 0)
        dialog = std::make_unique<Profile>(nullptr);
    else if (mode == 1)
        dialog = std::make_unique<Profile>(QStringLiteral("Shooter"), exe, nullptr);
    else
        dialog = std::make_unique<Profile>(nullptr, title, QStringLiteral("New macro"));
    // A child's isVisible() is false until its window is shown, so this has to come before the
    // visibility checks below.
    dialog->show();
    // The expected size is taken from a form built on the same Ui class, so resizing the form
    // needs no new numbers here.
    QCOMPARE(dialog->size(), (form_checks::BareForm<Ui::ProfileDialog>().dialog.size()));
    // Other flag bits are masked away: Qt::Dialog, which contains the Qt::Window bit, would pass
    // too, but a window with a system frame would not.
    QCOMPARE(dialog->windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
    QVERIFY(!dialog->mask().isEmpty());
    QCOMPARE(dialog->windowTitle(), title);
    QTEST(child<QLabel>(dialog.get(), "label_title")->text(), "label");
    QTEST(nameEdit(dialog.get())->placeholderText(), "placeholder");
    QCOMPARE(nameEdit(dialog.get())->maxLength(), 100);
    QTEST(typeCombo(dialog.get())->isVisible(), "typeShown");
    QTEST(typeCombo(dialog.get())->currentIndex(), "type");
    QTEST(exeEdit(dialog.get())->isVisible(), "softwareShown");
    // The browse button shares a column with the executable field because the two must appear and
    // disappear together.
    QTEST(child<QPushButton>(dialog.get(), "button_exe")->isVisible(), "softwareShown");
    QTEST(saveButton(dialog.get())->isEnabled(), "saveEnabled");
    // Only the edit constructor receives values, so only then is there prefilled text to compare.
    if (mode == 1) {
        QCOMPARE(nameEdit(dialog.get())->text(), QStringLiteral("Shooter"));
        QCOMPARE(exeEdit(dialog.get())->text(), exe);
        QCOMPARE(nameEdit(dialog.get())->styleSheet(), QStringLiteral("color: black"));
    }
}

void TestProfileDialog::saveEnabledByTheRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("nameStyle");
    // The rule behind these rows: Save needs a name, and type 1 also needs an executable. The
    // colour follows the name alone, so a name without an executable is black although Save is
    // disabled.
    QTest::newRow("nothing") << "" << 0 << "" << false << "color: gray";
    QTest::newRow("standard with a name") << "A" << 0 << "" << true << "color: black";
    QTest::newRow("program type, no executable") << "A" << 1 << "" << false << "color: black";
    QTest::newRow("program type, executable typed")
        << "A" << 1 << "a.exe" << true << "color: black";
    QTest::newRow("executable but no name") << "" << 1 << "a.exe" << false << "color: gray";
}

void TestProfileDialog::saveEnabledByTheRules() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, exe);
    Profile dialog(nullptr);
    dialog.show();
    QTest::keyClicks(nameEdit(&dialog), name);
    // The type is chosen before the executable is typed, because the field for it is shown only at
    // index 1.
    typeCombo(&dialog)->setCurrentIndex(type);
    QCOMPARE(exeEdit(&dialog)->isVisible(), type == 1);
    QTest::keyClicks(exeEdit(&dialog), exe);
    QTEST(saveButton(&dialog)->isEnabled(), "enabled");
    QFETCH(QString, nameStyle);
    // Only the start of the style is compared, so further declarations may follow the colour; the
    // message prints the whole style on failure.
    QVERIFY2(nameEdit(&dialog)->styleSheet().startsWith(nameStyle),
             qPrintable(nameEdit(&dialog)->styleSheet()));
}

void TestProfileDialog::results_data() {
    // Type 2 is not a combo index but a script for results(): select 1, type the executable, then
    // go back to 0.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("exe");
    QTest::newRow("save standard") << 0 << "button_add" << 1 << "";
    // An executable typed before switching back to Standard is not returned.
    QTest::newRow("save standard after typing an exe") << 2 << "button_add" << 1 << "";
    QTest::newRow("save for a program") << 1 << "button_add" << 1 << "game.exe";
    // The empty executable in the two dismissing rows is never compared, since results() reads
    // values back only when the result is 1.
    QTest::newRow("cancel") << 1 << "button_cancel" << 0 << "";
    QTest::newRow("close") << 1 << "button_close" << 0 << "";
}

void TestProfileDialog::results() {
    QFETCH(int, type);
    QFETCH(QString, button);
    Profile dialog(nullptr);
    // A named array keeps the characters alive for constData() while exec() runs the callback,
    // which captures it by reference.
    const QByteArray name = button.toLatin1();
    ui_support::answerModal([&](QWidget* d) {
        QTest::keyClicks(nameEdit(d), QStringLiteral("My 'quoted' profile"));
        typeCombo(d)->setCurrentIndex(type == 0 ? 0 : 1);
        // The same text is typed in every row, even when type 0 hides the field, so an empty exe()
        // shows that the type decides what is returned and not the field's content.
        QTest::keyClicks(exeEdit(d), QStringLiteral("game.exe"));
        if (type == 2) typeCombo(d)->setCurrentIndex(0);
        ui_support::press(d, name.constData());
    });
    QTEST(dialog.exec(), "result");
    // The quotes in the name must come back unchanged, neither escaped nor stripped.
    if (dialog.result() == 1) {
        QCOMPARE(dialog.name(), QStringLiteral("My 'quoted' profile"));
        QTEST(dialog.exe(), "exe");
    }
}

void TestProfileDialog::returnAcceptsOnlyWithSaveEnabled_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("in the name") << "text_profile";
    QTest::newRow("in the executable") << "text_software";
}

void TestProfileDialog::returnAcceptsOnlyWithSaveEnabled() {
    QFETCH(QString, field);
    const QByteArray fieldName = field.toLatin1();
    Profile dialog(nullptr);
    bool stayedOpen = false;
    ui_support::answerModal([&](QWidget* d) {
        typeCombo(d)->setCurrentIndex(1);
        QTest::keyClicks(nameEdit(d), QStringLiteral("Racer"));
        auto* edit = child<QLineEdit>(d, fieldName.constData());
        // Save is disabled: no executable yet.
        QTest::keyClick(edit, Qt::Key_Return);
        // The state is stored and checked after exec(), because a failing QVERIFY in here would
        // return from the lambda only and leave the dialog running. Without it, a dialog that
        // closed on the first Return could still end with result 1.
        stayedOpen = d->isVisible();
        QTest::keyClicks(exeEdit(d), QStringLiteral("race.exe"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(stayedOpen);
    QCOMPARE(dialog.name(), QStringLiteral("Racer"));
    QCOMPARE(dialog.exe(), QStringLiteral("race.exe"));
}

void TestProfileDialog::browsingKeepsTheBareFileName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Some Games/bin")));
    // The folder name has a space and the path several levels, so a cut at the wrong separator
    // would not yield plain "game.exe".
    const QString file = dir.path() + QStringLiteral("/Some Games/bin/game.exe");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    Profile dialog(QStringLiteral("Shooter"), QStringLiteral("old.exe"), nullptr);
    dialog.show();
    QString caption;
    QStringList filters;
    // This callback only records what the dialog shows and leaves it open; closing it is the job
    // of answerFileDialog, armed next. If the modal were not a QFileDialog, the filters would stay
    // empty and the last comparison would fail.
    ui_support::answerModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        if (auto* fileDialog = qobject_cast<QFileDialog*>(modal))
            filters = fileDialog->nameFilters();
    });
    profiles_support::answerFileDialog(file);
    ui_support::press(&dialog, "button_exe");
    QCOMPARE(exeEdit(&dialog)->text(), QStringLiteral("game.exe"));
    QCOMPARE(caption, QStringLiteral("Select software"));
    // Programs on Linux have no ".exe": every file is offered.
    QCOMPARE(filters, QStringList{QStringLiteral("All files (*)")});
}

void TestProfileDialog::cancelledBrowsingKeepsTheField() {
    Profile dialog(QStringLiteral("Shooter"), QStringLiteral("old.exe"), nullptr);
    dialog.show();
    // The null string stands for dismissing the file dialog without a choice, so the old text must
    // survive.
    profiles_support::answerFileDialog(QString());
    ui_support::press(&dialog, "button_exe");
    QCOMPARE(exeEdit(&dialog)->text(), QStringLiteral("old.exe"));
}

// Russian is what a new user sees first: neither kind of profile may be cut off in the closed
// selector.
void TestProfileDialog::russianTypeNamesFit() {
    // The translator is declared before the dialog so that it is destroyed after it, and the
    // language is switched before the dialog is built so that its texts are created in Russian.
    QTranslator translator;
    QVERIFY(switchTranslation(translator, testing_support::programDir(), QStringLiteral("rus")));
    Profile dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QComboBox* combo = typeCombo(&dialog);
    // This guards the measurement: if the texts had stayed English, the widths could fit and prove
    // nothing about Russian.
    QVERIFY(combo->itemText(1) != QStringLiteral("Software"));
    for (int i = 0; i < combo->count(); ++i) {
        // The option describes the combo as if item i were selected, so each text is measured
        // without changing the selection. The style then gives the edit field's rectangle, which
        // leaves out the arrow; a text exactly as wide as that still fits.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->itemText(i);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        const int needed = combo->fontMetrics().horizontalAdvance(option.currentText);
        QVERIFY2(needed <= field.width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, the field has %3")
                                .arg(option.currentText)
                                .arg(needed)
                                .arg(field.width())));
    }
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestProfileDialog)
#include "tst_profile_dialog.moc"
