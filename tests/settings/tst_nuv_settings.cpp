// The main window with its settings file, language and Settings dialog: what start-up reads,
// what the first-run hint writes, and what an accepted dialog applies (file, autostart value
// on the simulated desktop, translation).

#include "nuv.h"
#include "sim.h"
#include "sim_driver.h"
#include "ui_main_dialog.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QtTest>

#include <memory>

using ui_support::child;

namespace {

// Runs the main window on a temporary program folder and checks what a user action leaves behind:
// the bytes of the settings file, the autostart value of the simulated desktop and the visible
// texts. A test fills the folder first, then writes the settings file and only then opens the
// window, because start-up reads that file. Settings changes go through the real button, with the
// answer to the modal dialog armed before the click. Several tests start from an LF file while the
// program saves with CRLF, so the line ends alone show whether a save took place.
const QByteArray kModels[] = {
    "name=Test 7\nimage=/models/t.png\nlogo=/models/l.png\nkeyx=40,40,513,Left\n",
    "name=Мышь Ёж\nimage=/models/t.png\nlogo=/models/l.png\nkeyx=40,40,513,Left\n"};

// A program folder with two models, the Russian translation and, when asked, the engine.
struct Program {
    // Declared first, so it is built before the folder and the window and, as members die in
    // reverse order, destroyed after both.
    testing_support::SimReset sim;
    ui_support::ProgramFolder folder;
    std::unique_ptr<Nuv> window;

    // Must succeed before open(), and works once per object: the copy of the translation below
    // refuses to overwrite an existing file. Without the engine libraries the window still starts,
    // but its autostart switch is disabled, so tests that toggle the switch keep the default.
    bool prepare(bool withEngine = true) {
        if (!folder.valid() || !folder.copyInstalledDb()) return false;
        if (!folder.writeModel(QStringLiteral("a.um"), kModels[0]) ||
            !folder.writeModel(QStringLiteral("b.um"), kModels[1]))
            return false;
        if (!QFile::copy(testing_support::programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                         folder.file(QStringLiteral("lang/nuv_rus.qm"))))
            return false;
        if (withEngine) folder.linkLibraries();
        return true;
    }
    bool writeIni(const QByteArray& bytes) const {
        return folder.writeFile(QStringLiteral("config/nuv.ini"), bytes);
    }
    QByteArray ini() const {
        QFile f(folder.file(QStringLiteral("config/nuv.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // May be called again to restart on the same folder. The assignment destroys an older window
    // only after the new one is built, so a restart has to reset window first or two would briefly
    // exist together.
    bool open() {
        window = std::make_unique<Nuv>(folder.path());
        return window->startFailure() == Nuv::startOk;
    }
    ~Program() { window.reset(); }

    Ui::MainDialog* ui() const { return window->form(); }
    // The dialog exists while it is closed too, which lets the tests read its widgets before the
    // first opening and after the last.
    QWidget* settings() const { return window->settingsDialog(); }
    QCheckBox* autostart() const { return child<QCheckBox>(settings(), "check_autostart"); }
    QComboBox* language() const { return child<QComboBox>(settings(), "combo_language"); }

    // Opens the Settings dialog from its button, lets answer act on it, then waits for it.
    void runSettings(std::function<void(QWidget*)> answer) {
        // Armed before the click, since the click returns only when the dialog has closed. The
        // answer must therefore press a button that closes it.
        ui_support::answerModal(std::move(answer));
        QTest::mouseClick(ui()->button_settings, Qt::LeftButton);
    }
};

// Rejects every modal dialog that opens while alive and counts them.
class ModalWatch {
public:
    // The timer also fires inside the dialog's own event loop, so a ModalWatch created before a
    // blocking call can end the dialog that the call waits on.
    ModalWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The title is read before the dialog goes. A dialog without a label_title child
                // is rejected as well but adds no entry, so the size of titles() counts titled
                // dialogs only.
                if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("label_title")))
                    titles_ << title->text();
                dialog->reject();
            }
        });
        timer_.start(10);
    }
    QStringList titles() const { return titles_; }

private:
    QTimer timer_;
    QStringList titles_;
};

// A negative result means that nothing is registered and becomes a marker text, which lets a table
// row expect absence in the same column as a command.
QString autostartValue() {
    char buffer[4096] = {};
    return vsim_autostart_text(buffer, sizeof buffer) < 0 ? QStringLiteral("<none>")
                                                          : QString::fromUtf8(buffer);
}

QString expectedCommand() {
    return QLatin1Char('"') + QCoreApplication::applicationFilePath() + QStringLiteral("\" /min");
}

QByteArray sha1(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
               : QByteArray();
}

} // namespace

class TestNuvSettings : public QObject {
    Q_OBJECT

private slots:
    void startReadsTheFile_data();
    void startReadsTheFile();
    void chosenModelIsWrittenAndReadBack();
    void unknownLanguageShowsEnglish_data();
    void unknownLanguageShowsEnglish();
    void unwritableFileKeepsTheValuesInMemory();
    void acceptingWithoutChangesAppliesEverything();
    void autostartSwitch_data();
    void autostartSwitch();
    void cancelAppliesNothing();
    void failedRegistrationShowsDisabled();
    void withoutEngineTheSwitchIsDisabled();
    void languageChangeRetranslates();
};

// Hint levels below 4 show the hint: 0, 1 and 3 do, 4 and 12 do not. Once shown, level 4 is saved
// and the whole file is rewritten with CRLF; otherwise its bytes stay as they were, which the
// after column checks.
void TestNuvSettings::startReadsTheFile_data() {
    QTest::addColumn<QByteArray>("file"); // "<none>": no file
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("hintShown");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no file") << QByteArray("<none>") << "rus"
                             << "default" << 1 << true
                             << QByteArray("rus\r\ndefault\r\n4\r\n0\r\n");
    // A file without a level line gives 0, whereas no file at all gives 1; both are below 4.
    QTest::newRow("only the language")
        << QByteArray("eng\n") << "eng"
        << "default" << 0 << true << QByteArray("eng\r\ndefault\r\n4\r\n0\r\n");
    QTest::newRow("level 4") << QByteArray("rus\r\nTest 7\r\n4\r\n3\r\n") << "rus"
                             << "Test 7" << 4 << false << QByteArray("rus\r\nTest 7\r\n4\r\n3\r\n");
    QTest::newRow("level above 4") << QByteArray("eng\nTest 7\n12\n0\n") << "eng"
                                   << "Test 7" << 12 << false << QByteArray("eng\nTest 7\n12\n0\n");
    // The literal is split after the BOM because a hex escape would take the following e as
    // another digit. At level 4 nothing is written, so the BOM and the LF line ends must survive.
    QTest::newRow("LF and BOM") << QByteArray("\xEF\xBB\xBF"
                                              "eng\nTest 7\n4\n5\n")
                                << "eng"
                                << "Test 7" << 4 << false
                                << QByteArray("\xEF\xBB\xBF"
                                              "eng\nTest 7\n4\n5\n");
    QTest::newRow("level 3") << QByteArray("eng\nTest 7\n3\n-1\n") << "eng"
                             << "Test 7" << 3 << true << QByteArray("eng\r\nTest 7\r\n4\r\n-1\r\n");
}

void TestNuvSettings::startReadsTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, model);
    QFETCH(bool, hintShown);
    Program p;
    QVERIFY(p.prepare(false));
    if (file != "<none>") QVERIFY(p.writeIni(file));
    QVERIFY(p.open());
    QTEST(p.window->languageCode(), "language");
    QCOMPARE(p.window->modelName(), model);
    QTEST(p.window->hintLevel(), "hint");
    // The saved model is the one shown; an unknown name shows the first model.
    QCOMPARE(p.ui()->combo_model->currentText(),
             model == QLatin1String("default") ? QStringLiteral("Мышь Ёж") : model);

    p.window->show();
    ModalWatch watch;
    p.window->showFirstRunHint();
    QCOMPARE(watch.titles().size(), hintShown ? 1 : 0);
    QTEST(p.ini(), "after");
    QCOMPARE(p.window->hintLevel(), hintShown ? 4 : p.window->hintLevel());
}

void TestNuvSettings::chosenModelIsWrittenAndReadBack() {
    Program p;
    QVERIFY(p.prepare(false));
    QVERIFY(p.writeIni("eng\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    QComboBox* combo = p.ui()->combo_model;
    // Looked up by text, because the list does not follow the file names: the model of b.um comes
    // first when the saved name is unknown.
    const int row = combo->findText(QStringLiteral("Мышь Ёж"));
    QVERIFY(row >= 0);
    // Chosen as a user does: through the popup.
    combo->showPopup();
    // The rectangle is in viewport coordinates, so the click below goes to the viewport and not to
    // the view. Its x of 20 only has to fall inside the row, while y is taken from the row's
    // middle.
    const QRect rect = combo->view()->visualRect(combo->model()->index(row, 0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, rect.center().y()));
    QCOMPARE(p.window->modelName(), QStringLiteral("Мышь Ёж"));
    QCOMPARE(p.ini(), QStringLiteral("eng\r\nМышь Ёж\r\n4\r\n0\r\n").toUtf8());

    p.window.reset();
    QVERIFY(p.open());
    QCOMPARE(p.ui()->combo_model->currentText(), QStringLiteral("Мышь Ёж"));
}

void TestNuvSettings::unknownLanguageShowsEnglish_data() {
    QTest::addColumn<int>("pick"); // -1: leave the entry as shown
    QTest::addColumn<QByteArray>("written");
    // Save stores the code of the entry on display. For deu that is English, so saving untouched
    // replaces deu by eng.
    QTest::newRow("saved as shown") << -1 << QByteArray("eng\r\nTest 7\r\n4\r\n0\r\n");
    QTest::newRow("Russian picked") << 0 << QByteArray("rus\r\nTest 7\r\n4\r\n0\r\n");
}

void TestNuvSettings::unknownLanguageShowsEnglish() {
    QFETCH(int, pick);
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("deu\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    // Reading keeps the unknown code as it is; the interface and the combo fall back to English,
    // entry 1, and the file changes only on Save.
    QCOMPARE(p.window->languageCode(), QStringLiteral("deu"));
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Profile:"));
    QCOMPARE(p.language()->currentIndex(), 1);
    p.runSettings([pick](QWidget* d) {
        if (pick >= 0) child<QComboBox>(d, "combo_language")->setCurrentIndex(pick);
        ui_support::press(d, "button_save");
    });
    QTEST(p.ini(), "written");
}

void TestNuvSettings::unwritableFileKeepsTheValuesInMemory() {
    Program p;
    QVERIFY(p.prepare());
    // A folder in the file's place: no one, root included, can write the file.
    QVERIFY(QDir().mkpath(p.folder.file(QStringLiteral("config/nuv.ini"))));
    QVERIFY(p.open());
    const QString db = p.folder.file(QStringLiteral("config/db.sqlite"));
    // An empty hash would mean an unreadable database, and two of those would compare equal, hence
    // the check on the next line.
    const QByteArray dbBefore = sha1(db);
    QVERIFY(!dbBefore.isEmpty());
    // A folder in the file's place reads like a missing file, which gives level 1.
    QCOMPARE(p.window->hintLevel(), 1);

    p.window->show();
    {
        // The inner scope ends this watch before runSettings, whose dialog it would otherwise
        // reject on its next tick.
        ModalWatch watch;
        p.window->showFirstRunHint();
        QCOMPARE(watch.titles().size(), 1);
    }
    QCOMPARE(p.window->hintLevel(), 4);
    p.runSettings([](QWidget* d) {
        child<QComboBox>(d, "combo_language")->setCurrentIndex(1);
        ui_support::press(d, "button_save");
    });
    QCOMPARE(p.window->languageCode(), QStringLiteral("eng"));
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Profile:"));
    QVERIFY(QFileInfo(p.folder.file(QStringLiteral("config/nuv.ini"))).isDir());
    QCOMPARE(sha1(db), dbBefore);
    // The hint stays away for the rest of the run.
    ModalWatch watch;
    p.window->showFirstRunHint();
    QCOMPARE(watch.titles().size(), 0);
}

void TestNuvSettings::acceptingWithoutChangesAppliesEverything() {
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("rus\nTest 7\n4\n0\n"));
    const QByteArray registered = expectedCommand().toUtf8();
    vsim_autostart_set(1, registered.constData(), size_t(registered.size()));
    QVERIFY(p.open());
    QVERIFY(p.autostart()->isChecked());
    QCOMPARE(p.autostart()->text(), QStringLiteral("Включён"));
    // Whatever is there now is replaced by what the program registers.
    vsim_autostart_set(1, "stale", 5);
    // With the file gone, the bytes checked after Save can only come from the values in memory.
    QVERIFY(QFile::remove(p.folder.file(QStringLiteral("config/nuv.ini"))));

    p.runSettings([](QWidget* d) { ui_support::press(d, "button_save"); });
    QCOMPARE(p.ini(), QByteArray("rus\r\nTest 7\r\n4\r\n0\r\n"));
    QCOMPARE(autostartValue(), expectedCommand());
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Профиль:"));
}

void TestNuvSettings::autostartSwitch_data() {
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("caption");
    QTest::newRow("switched on") << false << expectedCommand() << "Enabled";
    QTest::newRow("switched off") << true << "<none>"
                                  << "Disabled";
}

void TestNuvSettings::autostartSwitch() {
    QFETCH(bool, registered);
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("eng\nTest 7\n4\n0\n"));
    // A registered text switches the box on even if it is not the program's own command; 8 is its
    // length in bytes.
    if (registered) vsim_autostart_set(1, "\"x\" /min", 8);
    QVERIFY(p.open());
    QCOMPARE(p.autostart()->isChecked(), registered);
    QVERIFY(p.autostart()->isEnabled());
    p.runSettings([](QWidget* d) {
        QTest::mouseClick(child<QCheckBox>(d, "check_autostart"), Qt::LeftButton);
        ui_support::press(d, "button_save");
    });
    QTEST(autostartValue(), "value");
    QCOMPARE(p.autostart()->isChecked(), !registered);
    QTEST(p.autostart()->text(), "caption");
}

void TestNuvSettings::cancelAppliesNothing() {
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("eng\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    // Both rounds use the same window, so the second one starts from the widgets the first one
    // left set.
    for (const char* button : {"button_cancel", "button_close"}) {
        p.runSettings([button](QWidget* d) {
            QCheckBox* box = child<QCheckBox>(d, "check_autostart");
            // In the second round the box is already checked, and a further click would clear it.
            if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
            child<QComboBox>(d, "combo_language")->setCurrentIndex(0);
            ui_support::press(d, button);
        });
        QCOMPARE(autostartValue(), QStringLiteral("<none>"));
        QCOMPARE(p.ini(), QByteArray("eng\nTest 7\n4\n0\n"));
        QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Profile:"));
        QCOMPARE(p.window->blurEffect()->blurRadius(), 0.0);
        // The dialog keeps what was set for its next opening.
        QVERIFY(p.autostart()->isChecked());
        QCOMPARE(p.language()->currentIndex(), 0);
    }
    // Nothing is touched this time: Save takes the state left by the two refused rounds, autostart
    // on and Russian.
    p.runSettings([](QWidget* d) { ui_support::press(d, "button_save"); });
    QCOMPARE(autostartValue(), expectedCommand());
    QCOMPARE(p.ini(), QByteArray("rus\r\nTest 7\r\n4\r\n0\r\n"));
}

void TestNuvSettings::failedRegistrationShowsDisabled() {
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("eng\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    vsim_set_run_key_available(0);
    p.runSettings([](QWidget* d) {
        QTest::mouseClick(child<QCheckBox>(d, "check_autostart"), Qt::LeftButton);
        ui_support::press(d, "button_save");
    });
    // The switch shows what is registered: nothing.
    QVERIFY(!p.autostart()->isChecked());
    QCOMPARE(p.autostart()->text(), QStringLiteral("Disabled"));
    // The failed registration does not hold back the file, which is saved in full.
    QCOMPARE(p.ini(), QByteArray("eng\r\nTest 7\r\n4\r\n0\r\n"));
}

void TestNuvSettings::withoutEngineTheSwitchIsDisabled() {
    Program p;
    QVERIFY(p.prepare(false));
    QVERIFY(p.writeIni("eng\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    QVERIFY(!p.autostart()->isEnabled());
    QVERIFY(!p.autostart()->isChecked());
    QCOMPARE(p.autostart()->text(), QStringLiteral("Disabled"));
    // The language is still saved and applied.
    p.runSettings([](QWidget* d) {
        child<QComboBox>(d, "combo_language")->setCurrentIndex(0);
        ui_support::press(d, "button_save");
    });
    QCOMPARE(p.ini(), QByteArray("rus\r\nTest 7\r\n4\r\n0\r\n"));
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Профиль:"));
}

void TestNuvSettings::languageChangeRetranslates() {
    Program p;
    QVERIFY(p.prepare());
    QVERIFY(p.writeIni("rus\nTest 7\n4\n0\n"));
    QVERIFY(p.open());
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Профиль:"));
    QCOMPARE(p.settings()->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(p.ui()->combo_profile->itemText(0), QStringLiteral("Добавить профиль"));
    p.runSettings([](QWidget* d) {
        child<QComboBox>(d, "combo_language")->setCurrentIndex(1);
        ui_support::press(d, "button_save");
    });
    QCOMPARE(p.ui()->label_profile->text(), QStringLiteral("Profile:"));
    QCOMPARE(p.ui()->button_settings->text(), QStringLiteral("Settings "));
    QCOMPARE(p.settings()->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(p.autostart()->text(), QStringLiteral("Disabled"));
    // The entries carry each language's own name, Русский and English, even in the English
    // interface.
    QCOMPARE(p.language()->itemText(1), QStringLiteral("English"));
}

QTEST_MAIN(TestNuvSettings)
#include "tst_nuv_settings.moc"
