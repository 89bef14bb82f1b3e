// Renders the main window on each page and every dialog of the program to PNG files.
//
//   vornik_screenshots <output folder>          the table below, one file per row and
//                                               language: <row>.png in Russian (the
//                                               default language), <row>_en.png in English
//   vornik_screenshots --screen <file.png>      the whole screen (used by ./build.sh run)
//
// The main window runs on a temporary program folder holding a copy of the installed
// database and the shipped models. A dialog is added with one row: its file name and a
// function that creates it (with the main window as parent when it has one).

#include "action_dialog.h"
#include "action_kind.h"
#include "file_dialogs.h"
#include "macros_shots.h"
#include "nuv.h"
#include "profile_dialog.h"
#include "settings_dialog.h"
#include "system.h"
#include "text_dialog.h"
#include "ui_main_dialog.h"
#include "ui_support.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Shot {
    const char* file;
    // Returns the widget to render: the main window itself (after setting it up) or a new
    // dialog, which is deleted after rendering.
    std::function<QWidget*(Nuv&)> make;
};

const Shot shots[] = {
    {"main_home",
     [](Nuv& w) -> QWidget* {
         w.on_home_setup();
         return &w;
     }},
    {"main_buttons",
     [](Nuv& w) -> QWidget* {
         w.on_buttons_setup();
         return &w;
     }},
    {"main_buttons_list",
     [](Nuv& w) -> QWidget* {
         // A profile with one assigned button, and the action list of another one open.
         if (w.form()->combo_profile->count() <= kFirstProfileRow) {
             w.database().insertProfile(QStringLiteral("Shooter"), QString());
             w.loadProfileList(-1);
         }
         w.on_buttons_setup();
         QPushButton* button = w.profilesPage().modelButton(1);
         if (!button) return &w;
         button->setDown(true);
         w.on_button();
         button->setDown(false);
         return &w;
     }},
    {"main_macros",
     [](Nuv& w) -> QWidget* {
         w.on_macros_setup();
         return &w;
     }},
    {"macros_page", [](Nuv& w) -> QWidget* { return macros_shots::filledPage(w); }},
    {"macro_recording", [](Nuv& w) -> QWidget* { return macros_shots::recording(w); }},
    {"script_editor", [](Nuv& w) -> QWidget* { return macros_shots::editor(w); }},
    {"action_message",
     [](Nuv& w) -> QWidget* {
         return new Action(&w, Nuv::tr("Hint!"),
                           Nuv::tr("To autostart the program, please set option \nin the "
                                   "settings. To apply modified settings, \nminimize the "
                                   "program to tray by clicking on the cross."),
                           false);
     }},
    {"action_message_no_tray",
     [](Nuv& w) -> QWidget* {
         return new Action(&w, Nuv::tr("Hint!"),
                           Nuv::tr("The cross hides the window and applies the settings; \nstart "
                                   "the program again to bring the window back. \nTo quit, press "
                                   "Ctrl+Q or use \"Quit\" of its launcher."),
                           false);
     }},
    {"action_question",
     [](Nuv& w) -> QWidget* {
         return new Action(&w, QStringLiteral("Delete macro"),
                           QStringLiteral("Do you really want to delete this macro?"), true);
     }},
    {"settings_dialog",
     [](Nuv& w) -> QWidget* {
         auto* dialog = new Settings(&w);
         dialog->initState(w.languageCode(), 1);
         return dialog;
     }},
    {"profile_dialog",
     [](Nuv& w) -> QWidget* {
         return new Profile(QStringLiteral("Shooter"), QStringLiteral("game.exe"), &w);
     }},
    {"text_dialog",
     [](Nuv& w) -> QWidget* {
         return new Text(&w, QStringLiteral("Good game, well played!\n\tSee you next round."));
     }},
    // The file dialogs as the program opens them, on the program folder.
    {"file_save_data",
     [](Nuv& w) -> QWidget* {
         return file_dialogs::create(&w, file_dialogs::Kind::saveFile, Nuv::tr("Set file for save"),
                                     w.applicationDirectory(), QStringLiteral("nuv (*.nuv)"));
     }},
    {"file_restore_data",
     [](Nuv& w) -> QWidget* {
         return file_dialogs::create(&w, file_dialogs::Kind::openFile,
                                     Nuv::tr("Select file for restore"), w.applicationDirectory(),
                                     QStringLiteral("nuv (*.nuv)"));
     }},
    {"file_run_application",
     [](Nuv& w) -> QWidget* {
         return file_dialogs::create(&w, file_dialogs::Kind::openFile, Nuv::tr("Select software"),
                                     w.applicationDirectory(), sys::programFileFilter());
     }},
    {"file_open_folder",
     [](Nuv& w) -> QWidget* {
         return file_dialogs::create(&w, file_dialogs::Kind::folder, Nuv::tr("Open Directory"),
                                     w.applicationDirectory(), QString(),
                                     QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
     }},
    {"file_profile_program",
     [](Nuv& w) -> QWidget* {
         return file_dialogs::create(&w, file_dialogs::Kind::openFile,
                                     Profile::tr("Select software"), w.applicationDirectory(),
                                     sys::programFileFilter());
     }},
};

bool save(QWidget* widget, const QString& file) {
    widget->show();
    widget->raise();
    if (!QTest::qWaitForWindowExposed(widget)) return false;
    QTest::qWait(50);
    return widget->grab().save(file);
}

int screen(const QString& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(file)) return 1;
    std::printf("%s\n", qUtf8Printable(file));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets); // as vornik's main
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--screen")) return screen(args.at(2));
    if (args.size() != 2 && args.size() != 3) {
        std::fprintf(stderr, "usage: vornik_screenshots <output folder> [language code] | "
                             "--screen <file.png>\n");
        return 2;
    }
    const QString out = args.at(1);
    const QString language = args.size() == 3 ? args.at(2) : QStringLiteral("eng");
    QDir().mkpath(out);

    ui_support::ProgramFolder folder;
    if (!folder.copyInstalledDb() || !folder.writeSettings(language)) return 1;
    QFile::remove(folder.file(QStringLiteral("models")));
    QDir(folder.path()).rmdir(QStringLiteral("models"));
    QFile::link(testing_support::programDir() + QStringLiteral("/models"),
                folder.file(QStringLiteral("models")));
    QDir(folder.path()).rmdir(QStringLiteral("lang")); // the fixture's empty one
    QFile::link(testing_support::programDir() + QStringLiteral("/lang"),
                folder.file(QStringLiteral("lang")));

    Nuv window(folder.path());
    if (window.startFailure() != Nuv::startOk) {
        std::fprintf(stderr, "main window did not start: %d\n", window.startFailure());
        return 1;
    }
    window.move(40, 40);
    window.show();
    int failures = 0;
    // Texts must fit in both languages; Russian ones are mostly the longer.
    const struct {
        const char* code;
        const char* suffix;
    } languages[] = {{"rus", ""}, {"eng", "_en"}};
    for (const auto& language : languages) {
        window.loadLanguage(QLatin1String(language.code));
        window.loadProfileList(-1); // its fixed entries are written in the language
        for (const Shot& shot : shots) {
            QWidget* widget = shot.make(window);
            const QString file = out + QLatin1Char('/') + QLatin1String(shot.file) +
                                 QLatin1String(language.suffix) + QStringLiteral(".png");
            if (save(widget, file))
                std::printf("%s\n", qUtf8Printable(file));
            else
                ++failures;
            if (widget != &window) delete widget;
        }
    }
    return failures ? 1 : 0;
}
