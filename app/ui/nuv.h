#pragma once
// The main window: the one object the program hangs off, from start-up to quit.
//
// The bodies live in two files: nuv.cpp (start-up, engine host and tray, the window, the
// model list, the pages' slots) and nuv_settings.cpp (settings file, language, Settings
// dialog, backup and restore). The buttons page and the macros page are classes of their own
// (profiles_page.h, macros_page.h) that the slots forward to.

#include "config_database.h"
#include "engine_host.h"
#include "frameless_dialog.h"
#include "macros_page.h"
#include "profiles_page.h"
#include "settings_file.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QUrl>

class QAction;
class QGraphicsBlurEffect;
class QListWidgetItem;
class QMenu;

namespace Ui {
class MainDialog;
}

class QTimer;

class Nuv : public QDialog {
    Q_OBJECT

public:
    // How construction ended; anything but ok ends the process with that exit code.
    enum StartFailure { startOk = 0, noDatabase = -1, noModel = -2 };

    // programDir empty: the folder of the running executable. Tests pass a folder of their own.
    explicit Nuv(const QString& programDir = QString());
    ~Nuv() override;

    int startFailure() const { return startFailure_; }
    const QString& applicationDirectory() const { return programDir_; }
    // Where the database, its spare copy and the settings file live (data_dir.h).
    const QString& dataDirectory() const { return dataDir_; }

    // The end of start-up: show the window, the first-run hint, and with "/min" as the first
    // argument hide to the tray (only after the hint has closed).
    void startShown(const QStringList& arguments);
    // Once, after the window is first shown: the modal hint of the first run.
    void showFirstRunHint();

    // The maker's web site that button_url opens (a setting of the build).
    static QUrl siteAddress();

    // Rebuilds every text of the form in the current language.
    void retranslate();

    // The model list, and the chosen model's pictures and buttons (-1: no model).
    void loadModelList();
    int buildModelButtons();

    // Settings file and language.
    void loadSettings();
    void saveSettings();
    void loadLanguage(const QString& code);
    const QString& languageCode() const { return settingsValues_.language; }
    const QString& modelName() const { return settingsValues_.model; }
    void setModelName(const QString& name) { settingsValues_.model = name; }
    int hintLevel() const { return settingsValues_.hintLevel; }
    void setHintLevel(int level) { settingsValues_.hintLevel = level; }
    // The command line autostart registers, built when the Settings dialog opens.
    const QString& autostartCommand() const { return autostartCommand_; }

    // Profiles: the buttons page's list, read again.
    void loadProfileList(int id);

    // Macros: the macros page's list, read again.
    void loadMacroList(int id);

    // What tests and the start sequence look at.
    Ui::MainDialog* form() const { return ui; }
    EngineHost& engineHost() { return engine_; }
    ConfigDatabase& database() { return db_; }
    QGraphicsBlurEffect* blurEffect() const { return blur_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QDialog* settingsDialog() const { return settings_; }
    ProfilesPage& profilesPage() { return profiles_; }
    const ProfilesPage& profilesPage() const { return profiles_; }
    MacrosPage& macrosPage() { return macros_; }
    const MacrosPage& macrosPage() const { return macros_; }

    // The window stays blurred while `show` runs a dialog over it, however it returns;
    // gives what `show` gives.
    template <typename Show> auto whileBlurred(Show&& show) -> decltype(show()) {
        struct Blurred {
            Nuv* window;
            ~Blurred() { window->setBlur(0); }
        } const blurred{this};
        setBlur(5);
        return show();
    }

public slots:
    // Engine host and tray.
    void on_min();
    void on_restore();
    void icon_action(QSystemTrayIcon::ActivationReason reason);

    // Main window.
    void on_home_setup();
    void on_buttons_setup();
    void on_macros_setup();
    void on_url();
    void on_settings();
    void on_close();

    // Models.
    void on_choose_model(int index);

    // Profiles: forwarded to the buttons page.
    void on_choose_profile(int index);
    void on_button_add_profile();
    void on_edit_profile(int row);
    void on_button_del_profile();

    // Button assignments: forwarded to the buttons page.
    void on_button();
    void on_key_action(QListWidgetItem* pitem);
    void on_key_info();
    void on_select_action(int ikey_id);
    void on_apply_action(int iaction_id);
    void on_apply_macro(int imacro);

    // Macros, recording and scripts: forwarded to the macros page.
    void on_select_macro();
    void on_button_add_macro();
    void on_button_del_macro();
    void on_button_rec_macro();
    void on_button_script_macro();

    // Backup and restore.
    void on_button_imp_profile();
    void on_button_exp_profile();

    // Another program holds the database: say so once, keep what the window shows, and try
    // from a timer until it can be read, then load again (and start the engine that hiding
    // could not start).
    void on_database_busy();
    void on_busy_probe();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(int page);
    void applyOutline();
    void createTray();
    void bringToFront();
    void setBlur(qreal radius);

    // Settings dialog seam: created once at start (null until the dialog exists), handed the
    // language code and autostart state, and its accepted result applied.
    QDialog* createSettingsDialog();
    void handSettingsState(int autostart);
    void applySettingsResult();
    // '"' + executable path with backslashes (an installed program: its launcher) + '"' +
    // " /min".
    QString autostartCommandLine() const;

public:
    // Page switching puts these on the navigation buttons.
    static const QString currentPageStyle;
    static const QString otherPageStyle;

private:
    Ui::MainDialog* ui = nullptr;
    QString programDir_;
    QString dataDir_;
    int startFailure_ = startOk;
    SettingsValues settingsValues_; // what the settings file holds, as last read or written
    QString autostartCommand_;

    ConfigDatabase db_;
    EngineHost engine_;
    ProfilesPage profiles_{*this, ui, db_};
    MacrosPage macros_{*this, ui, db_};

    QGraphicsBlurEffect* blur_ = nullptr;
    QTranslator translator_;
    QTranslator qtTranslator_; // Qt's own texts: file dialogs, standard buttons
    QDialog* settings_ = nullptr;
    TitleDrag drag_;

    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* quitAction_ = nullptr;
    // A tray double-click also reports its first click as Trigger: that one toggles, and the
    // double-click only when no Trigger came just before it.
    QElapsedTimer lastTrigger_;
    bool quitting_ = false; // set by on_close: the one close that ends the program

    QTimer* busyProbe_ = nullptr;
    bool engineWanted_ = false; // hidden to the tray while the database was busy
};
