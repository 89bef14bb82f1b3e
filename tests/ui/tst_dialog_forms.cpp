// The six dialogs' forms as a person sees them, in each of their states and in both
// languages: every text fits its widget, only the widgets a form lays over each other overlap
// (the upper one on top), no control is covered, every picture loads, and the title the
// shared look drags by is there.

#include "action_dialog.h"
#include "form_checks.h"
#include "macro.h"
#include "modules.h"
#include "profile_dialog.h"
#include "script.h"
#include "script_check.h"
#include "settings_dialog.h"
#include "text_dialog.h"
#include "translation.h"
#include "ui_support.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

using form_checks::Over;

namespace {

QString nuvText(const char* text) {
    return QCoreApplication::translate("Nuv", text);
}

using MakeDialog = std::function<QDialog*(const QString& emptyFolder)>;

struct DialogCase {
    const char* state;
    const char* form; // the .ui file in app/ui
    MakeDialog make;
    const char* press = nullptr; // a button pressed once the dialog shows, for its next state
};

void CAPTA_CALL ignoreReport(uint32_t, void*) {}

QStringList shownTexts(QWidget* dialog) {
    QStringList texts;
    for (QWidget* w : form_checks::shownWidgets(dialog)) {
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    }
    return texts;
}

const DialogCase dialogCases[] = {
    {"message: first-run hint", "action_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Action(nullptr, nuvText("Hint!"),
                           nuvText("To autostart the program, please set option \nin the "
                                   "settings. To apply modified settings, \nminimize the "
                                   "program to tray by clicking on the cross."),
                           false);
     }},
    {"question", "action_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Action(nullptr, nuvText("Confirm action!"), nuvText("Replace existing data ?"),
                           true);
     }},
    {"new profile", "profile_dialog.ui",
     [](const QString&) -> QDialog* { return new Profile(nullptr); }},
    {"profile for a program", "profile_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Profile(QStringLiteral("Shooter"), QStringLiteral("game.exe"), nullptr);
     }},
    {"new macro name", "profile_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Profile(nullptr, nuvText("Create macro"), nuvText("New macro"));
     }},
    {"settings, autostart on", "settings_dialog.ui",
     [](const QString&) -> QDialog* {
         auto* dialog = new Settings(nullptr);
         dialog->initState(QStringLiteral("rus"), 1);
         return dialog;
     }},
    {"settings, autostart off", "settings_dialog.ui",
     [](const QString&) -> QDialog* {
         auto* dialog = new Settings(nullptr);
         dialog->initState(QStringLiteral("eng"), 0);
         return dialog;
     }},
    {"text", "text_dialog.ui",
     [](const QString&) -> QDialog* { return new Text(nullptr, QStringLiteral("preset")); }},
    {"script", "script_dialog.ui",
     [](const QString& emptyFolder) -> QDialog* {
         return new Script(nullptr, QStringLiteral("print(1)\n"), nullptr, emptyFolder);
     }},
    {"script too long to test", "script_dialog.ui",
     [](const QString& emptyFolder) -> QDialog* {
         return new Script(nullptr, QString(script_check::kMaxScriptBytes + 1, QLatin1Char('#')),
                           nullptr, emptyFolder);
     },
     "button_check"},
    {"recording, recorder loaded", "macro_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Macro(nullptr, nullptr, nullptr, testing_support::programDir());
     }},
    {"recording, counting down", "macro_dialog.ui",
     [](const QString&) -> QDialog* {
         return new Macro(&ignoreReport, nullptr, nullptr, testing_support::programDir());
     },
     "button_rec"},
    {"recording, recorder missing", "macro_dialog.ui",
     [](const QString& emptyFolder) -> QDialog* {
         return new Macro(nullptr, nullptr, nullptr, emptyFolder);
     }},
};

// Pairs the forms stack on purpose, upper first.
const std::vector<Over> meantOverlaps = {
    // The close button sits in the corner of the title strip.
    {"button_close", "label_title"},
    // The recording dialog's status line: its box reaches into the title's, the texts apart.
    {"label_info", "label_title"},
};

} // namespace

class TestDialogForms : public QObject {
    Q_OBJECT

private slots:
    void looksRight_data();
    void looksRight();
    void picturesLoad_data();
    void picturesLoad();

private:
    std::unique_ptr<QDialog> open(int dialogCase);
    QTemporaryDir emptyFolder_;
};

std::unique_ptr<QDialog> TestDialogForms::open(int dialogCase) {
    std::unique_ptr<QDialog> dialog(dialogCases[dialogCase].make(emptyFolder_.path()));
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
    if (const char* button = dialogCases[dialogCase].press) {
        // The press must show the next state: some text of the dialog changes.
        const QStringList before = shownTexts(dialog.get());
        if (!ui_support::press(dialog.get(), button) || shownTexts(dialog.get()) == before)
            return nullptr;
    }
    return dialog;
}

void TestDialogForms::looksRight_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("dialogCase");
    for (const char* language : {"eng", "rus"})
        for (int i = 0; i < int(std::size(dialogCases)); ++i)
            QTest::addRow("%s, %s", language, dialogCases[i].state) << language << i;
}

void TestDialogForms::looksRight() {
    QFETCH(QString, language);
    QFETCH(int, dialogCase);
    QVERIFY(emptyFolder_.isValid());
    // As the program loads it; English is the forms' own text.
    QTranslator translator;
    QCOMPARE(switchTranslation(translator, testing_support::programDir(), language),
             language == QLatin1String("rus"));
    std::unique_ptr<QDialog> dialog = open(dialogCase);
    QVERIFY(dialog);

    // The shared look drags the dialog by this widget.
    QVERIFY(ui_support::child<QLabel>(dialog.get(), "label_title"));
    VERIFY_NO_FAULTS(form_checks::cutTexts(dialog.get()));
    VERIFY_NO_FAULTS(form_checks::overlaps(dialog.get(), meantOverlaps));
    VERIFY_NO_FAULTS(form_checks::coveredControls(dialog.get()));
}

void TestDialogForms::picturesLoad_data() {
    QTest::addColumn<int>("dialogCase");
    for (int i = 0; i < int(std::size(dialogCases)); ++i) QTest::newRow(dialogCases[i].state) << i;
}

void TestDialogForms::picturesLoad() {
    QFETCH(int, dialogCase);
    std::unique_ptr<QDialog> dialog = open(dialogCase);
    QVERIFY(dialog);
    VERIFY_NO_FAULTS(
        form_checks::missingIcons(dialog.get(), QStringLiteral(VORNIK_FORMS_DIR "/") +
                                                    QLatin1String(dialogCases[dialogCase].form)));
    VERIFY_NO_FAULTS(form_checks::missingStylePictures(dialog.get()));
}

QTEST_MAIN(TestDialogForms)
#include "tst_dialog_forms.moc"
