// The five file and folder dialogs as the user opens them: none takes on the program's style
// sheets, each opens over the middle of its window, and Qt's own texts in them follow the
// interface language.
#include "action_kind.h"
#include "profile_dialog.h"
#include "profiles_support.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace profiles_support;

namespace {

enum class Opened { saveData, restoreData, runApplication, openFolder, profileProgram };

// Filled in by the handler while the dialog is open and checked after it has closed. The texts
// stay empty when their widget isn't found, so the comparison with the expected text then fails.
struct Seen {
    bool fileDialog = false;
    QStringList styled; // widgets of the dialog drawn through a style sheet
    QPoint offCentre;   // the dialog's middle less its window's
    QString title, cancel, fileNameLabel;
};

// What the next file dialog shows, then cancels it.
void watchFileDialog(Seen* seen, QWidget* over) {
    // Copies the two pointers, so both seen and the window behind over have to live until the
    // dialog has been answered.
    ui_support::answerModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen->fileDialog = dialog != nullptr;
        if (!dialog) {
            modal->close();
            return;
        }
        // Qt puts its internal QStyleSheetStyle on a widget that a style sheet applies to,
        // including one inherited from a parent. Checking the style therefore finds sheets that
        // the widget's own styleSheet() would not show.
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->style()->inherits("QStyleSheetStyle"))
                seen->styled << QLatin1String(w->metaObject()->className()) + QLatin1Char(' ') +
                                    w->objectName();
        // Both rectangles are in screen coordinates because both belong to top-level windows.
        // window() makes this hold even when over is a child widget.
        seen->offCentre = dialog->geometry().center() - over->window()->geometry().center();
        seen->title = dialog->windowTitle();
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
                seen->cancel = cancel->text();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
            seen->fileNameLabel = label->text();
        dialog->reject();
    });
}

} // namespace

// Lets QTest carry the enum in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(Opened)

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void plainReadableAndTranslated_data();
    void plainReadableAndTranslated();
};

void TestFileDialogs::plainReadableAndTranslated_data() {
    QTest::addColumn<Opened>("opened");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("fileNameLabel");
    // Each entry yields two test rows, one per language, so the five dialogs make ten. "save
    // data", for example, becomes "save data, English" and "save data, Russian".
    const struct {
        const char* name;
        Opened opened;
        QString title, fileNameLabel, titleRu, fileNameLabelRu;
    } dialogs[] = {
        {"save data", Opened::saveData, "Set file for save",
         "File &name:", "Выберите файл для сохранения", "&Имя файла:"},
        {"restore data", Opened::restoreData, "Select file for restore",
         "File &name:", "Выберите файл для восстановления", "&Имя файла:"},
        {"run application", Opened::runApplication, "Select software",
         "File &name:", "Выберите программу", "&Имя файла:"},
        {"open folder", Opened::openFolder, "Open Directory", "Directory:", "Выберите папку",
         "Каталог:"},
        {"profile program", Opened::profileProgram, "Select software",
         "File &name:", "Выберите программу", "&Имя файла:"},
    };
    for (const auto& d : dialogs) {
        QTest::addRow("%s, English", d.name) << d.opened << QStringLiteral("eng") << d.title
                                             << QStringLiteral("Cancel") << d.fileNameLabel;
        QTest::addRow("%s, Russian", d.name) << d.opened << QStringLiteral("rus") << d.titleRu
                                             << QStringLiteral("Отмена") << d.fileNameLabelRu;
    }
}

void TestFileDialogs::plainReadableAndTranslated() {
    QFETCH(Opened, opened);
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    QFETCH(QString, fileNameLabel);

    WindowFixture f;
    QVERIFY(f.startIn(language));
    Nuv& w = *f.window;
    QVERIFY(w.database().insertProfile(QStringLiteral("Main"), QString()));
    w.loadProfileList(-1);
    // The window has to be on the screen before a dialog opens, otherwise its middle would not be
    // a meaningful position to compare with.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    Seen seen;
    switch (opened) {
    case Opened::saveData:
        // Registered before the slot is called, because the slot opens a modal dialog and returns
        // only once that is closed. The other cases keep the same order.
        watchFileDialog(&seen, &w);
        w.on_button_exp_profile();
        break;
    case Opened::restoreData:
        // The question first; the file dialog comes once it is answered.
        ui_support::answerModal([&](QWidget* question) {
            // The watch for the file dialog is set up only while the question is being answered.
            // Set up earlier, it would meet the question first, find that it is no file dialog and
            // close it.
            watchFileDialog(&seen, &w);
            ui_support::press(question, "button_save");
        });
        w.on_button_imp_profile();
        break;
    case Opened::runApplication:
    case Opened::openFolder:
        watchFileDialog(&seen, &w);
        // The button page has to be open before button 1 and its action list can be clicked.
        w.on_buttons_setup();
        pressModelButton(w, 1);
        clickEntry(w, actionLabel(opened == Opened::runApplication ? ActionKind::RunApplication
                                                                   : ActionKind::OpenFolder));
        break;
    case Opened::profileProgram: {
        // This dialog is opened from the profile window, so that window and not the main one is
        // what the dialog must be centred on. It is a local of this case and has to stay alive
        // until the file dialog has closed.
        Profile profile(&w);
        profile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&profile));
        ui_support::child<QComboBox>(&profile, "combo_type")->setCurrentIndex(1);
        watchFileDialog(&seen, &profile);
        QVERIFY(ui_support::press(&profile, "button_exe"));
        break;
    }
    }
    // Fails when no dialog appeared or when it was not a QFileDialog. It comes first because the
    // checks below mean nothing without a dialog: an empty styled list would pass by itself.
    QTRY_VERIFY(seen.fileDialog);
    QVERIFY2(seen.styled.isEmpty(), qPrintable(seen.styled.join(", ")));
    // Its frame (where the platform draws one) centres on the window.
    QVERIFY2(qAbs(seen.offCentre.x()) <= 4 && qAbs(seen.offCentre.y()) <= 4,
             qPrintable(QStringLiteral("%1, %2").arg(seen.offCentre.x()).arg(seen.offCentre.y())));
    // The title is the program's own text, while the cancel button and the file name label are
    // Qt's. Together they show that both sets of translations follow the chosen language.
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.cancel, cancel);
    QCOMPARE(seen.fileNameLabel, fileNameLabel);
}

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
