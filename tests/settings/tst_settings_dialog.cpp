// The Settings dialog on its own: the state it is given, what Save and Cancel leave behind,
// the switch's caption, and its texts in another language.

#include "form_checks.h"
#include "settings_dialog.h"
#include "translation.h"
#include "ui_settings_dialog.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

using ui_support::child;

namespace {
// Exercises the Settings dialog without a main window. initState() sets the widgets from a
// language code and an autostart number; a test then acts on them while exec() runs, through an
// answer that answerModal takes beforehand because exec() blocks. Save copies the widgets into
// chosenLanguage() and autostartChosen(), which Cancel leaves alone, while the widgets themselves
// keep their state from one opening to the next. Without a translator installed, the texts are the
// English ones.
QCheckBox* autostartBox(QWidget* d) {
    return child<QCheckBox>(d, "check_autostart");
}
QComboBox* languageCombo(QWidget* d) {
    return child<QComboBox>(d, "combo_language");
}
} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void form();
    void initialState_data();
    void initialState();
    void captionFollowsTheSwitch();
    void closeButtons_data();
    void closeButtons();
    void cancelKeepsTheWidgetsAndAppliesNothing();
    void saveRecordsTheChoice_data();
    void saveRecordsTheChoice();
    void languageEntryAloneChangesNothing();
    void retranslationKeepsTheCaptionInStep();
    void unavailableSwitchCannotBeToggled();
};

void TestSettingsDialog::form() {
    Settings dialog(nullptr);
    QCOMPARE(dialog.size(), (form_checks::BareForm<Ui::SettingsDialog>().dialog.size()));
    QCOMPARE(child<QLabel>(&dialog, "label_val1")->text(), QStringLiteral(VORNIK_VERSION));
    QCOMPARE(languageCombo(&dialog)->count(), 2);
    QCOMPARE(languageCombo(&dialog)->itemText(0), QStringLiteral("Русский"));
    QCOMPARE(languageCombo(&dialog)->itemText(1), QStringLiteral("English"));
    // Only these two bits are compared, as the dialog may carry further window flags.
    QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!dialog.mask().isEmpty());
}

// The exact code rus selects entry 0; deu and RUS both end at entry 1, English. A number other
// than 0, such as 7, checks the box.
void TestSettingsDialog::initialState_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("autostart");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("rus, off") << "rus" << 0 << 0 << "Disabled";
    QTest::newRow("eng, on") << "eng" << 1 << 1 << "Enabled";
    QTest::newRow("unknown code") << "deu" << 0 << 1 << "Disabled";
    QTest::newRow("letter case counts") << "RUS" << 0 << 1 << "Disabled";
    QTest::newRow("any non-zero autostart") << "rus" << 7 << 0 << "Enabled";
}

void TestSettingsDialog::initialState() {
    QFETCH(QString, code);
    QFETCH(int, autostart);
    Settings dialog(nullptr);
    dialog.initState(code, autostart);
    QTEST(languageCombo(&dialog)->currentIndex(), "index");
    QCOMPARE(autostartBox(&dialog)->isChecked(), autostart != 0);
    QTEST(autostartBox(&dialog)->text(), "caption");
}

void TestSettingsDialog::captionFollowsTheSwitch() {
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("rus"), 0);
    dialog.show();
    QCheckBox* box = autostartBox(&dialog);
    // Two clicks cover both directions: off to on gives Enabled, on to off gives Disabled.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(box->text(), QStringLiteral("Enabled"));
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QCOMPARE(box->text(), QStringLiteral("Disabled"));
}

// The results are those of QDialog: 1 for accepted, 0 for rejected. Close counts as a rejection,
// which makes it equal to Cancel for the caller.
void TestSettingsDialog::closeButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("save") << "button_save" << 1;
    QTest::newRow("cancel") << "button_cancel" << 0;
    QTest::newRow("close") << "button_close" << 0;
}

void TestSettingsDialog::closeButtons() {
    QFETCH(QString, button);
    // Kept in a variable that outlives exec(), because the lambda refers to it by reference and
    // press() gets a plain char pointer into it.
    const QByteArray name = button.toLatin1();
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("rus"), 0);
    ui_support::answerModal([&](QWidget* d) { ui_support::press(d, name.constData()); });
    QTEST(dialog.exec(), "result");
}

void TestSettingsDialog::cancelKeepsTheWidgetsAndAppliesNothing() {
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("rus"), 0);
    ui_support::answerModal([](QWidget* d) {
        QTest::mouseClick(autostartBox(d), Qt::LeftButton);
        languageCombo(d)->setCurrentIndex(1);
        ui_support::press(d, "button_cancel");
    });
    QCOMPARE(dialog.exec(), 0);
    // Nothing recorded ...
    QCOMPARE(dialog.chosenLanguage(), QString());
    // No Save has run yet, so 0 together with the empty language means that nothing was chosen,
    // not that autostart was switched off.
    QCOMPARE(dialog.autostartChosen(), 0);
    // ... but the next opening shows what the user set, and Save then records it.
    QVERIFY(autostartBox(&dialog)->isChecked());
    QCOMPARE(autostartBox(&dialog)->text(), QStringLiteral("Enabled"));
    // This answer only presses Save, so eng and 1 must come from the widgets left by the cancelled
    // opening.
    ui_support::answerModal([](QWidget* d) { ui_support::press(d, "button_save"); });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(dialog.chosenLanguage(), QStringLiteral("eng"));
    QCOMPARE(dialog.autostartChosen(), 1);
}

void TestSettingsDialog::saveRecordsTheChoice_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("autostart");
    QTest::newRow("russian, off") << 0 << false << "rus" << 0;
    QTest::newRow("english, on") << 1 << true << "eng" << 1;
}

void TestSettingsDialog::saveRecordsTheChoice() {
    QFETCH(int, index);
    QFETCH(bool, checked);
    Settings dialog(nullptr);
    // Autostart starts at the opposite of the wanted state, so Save has to pick up a change: in
    // the row that wants Russian and off, the box starts checked and one click clears it.
    dialog.initState(QStringLiteral("deu"), checked ? 0 : 1);
    ui_support::answerModal([&](QWidget* d) {
        languageCombo(d)->setCurrentIndex(index);
        if (autostartBox(d)->isChecked() != checked)
            QTest::mouseClick(autostartBox(d), Qt::LeftButton);
        ui_support::press(d, "button_save");
    });
    QCOMPARE(dialog.exec(), 1);
    QTEST(dialog.chosenLanguage(), "language");
    QTEST(dialog.autostartChosen(), "autostart");
}

// Picking an entry neither translates the dialog nor records a language: the title stays English
// and the choice stays empty.
void TestSettingsDialog::languageEntryAloneChangesNothing() {
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("eng"), 0);
    languageCombo(&dialog)->setCurrentIndex(0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog.chosenLanguage(), QString());
}

void TestSettingsDialog::retranslationKeepsTheCaptionInStep() {
    QTranslator translator;
    QVERIFY(switchTranslation(translator, testing_support::programDir(), QStringLiteral("rus")));
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("rus"), 1);
    dialog.retranslate();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(child<QLabel>(&dialog, "label_id2")->text(), QStringLiteral("Язык:"));
    // The version text is no translation and has to survive a retranslation.
    QCOMPARE(child<QLabel>(&dialog, "label_val1")->text(), QStringLiteral(VORNIK_VERSION));
    // The caption depends on the box being checked, so a retranslation has to choose it by state
    // rather than restore one fixed text.
    QCOMPARE(autostartBox(&dialog)->text(), QStringLiteral("Включён"));
    QCOMPARE(languageCombo(&dialog)->currentIndex(), 0);

    // For eng the function returns false and the dialog goes back to its English texts; that is
    // the expected answer here, not an error.
    QVERIFY(!switchTranslation(translator, testing_support::programDir(), QStringLiteral("eng")));
    dialog.retranslate();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(autostartBox(&dialog)->text(), QStringLiteral("Enabled"));
    QVERIFY(autostartBox(&dialog)->isChecked());
}

void TestSettingsDialog::unavailableSwitchCannotBeToggled() {
    Settings dialog(nullptr);
    dialog.initState(QStringLiteral("rus"), 0);
    dialog.setAutostartAvailable(false);
    dialog.show();
    // A disabled widget ignores mouse clicks, so the box stays unchecked and the caption stays in
    // step.
    QTest::mouseClick(autostartBox(&dialog), Qt::LeftButton);
    QVERIFY(!autostartBox(&dialog)->isChecked());
    QCOMPARE(autostartBox(&dialog)->text(), QStringLiteral("Disabled"));
    // The disabled switch says why, also after the language changed.
    const QString why = autostartBox(&dialog)->toolTip();
    QVERIFY2(why.contains(QLatin1String("engine.so could not be loaded")), qPrintable(why));
    dialog.retranslate();
    QCOMPARE(autostartBox(&dialog)->toolTip(), why);
    // Making the switch available again also clears the reason, leaving an empty tooltip.
    dialog.setAutostartAvailable(true);
    QVERIFY(autostartBox(&dialog)->toolTip().isEmpty());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
