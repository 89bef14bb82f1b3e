#pragma once
// The main window: the one object the program hangs off, from start-up to quit.
//
// The bodies live in three files: nuv.cpp (start-up, engine host and tray, the window, the
// model list), nuv_profiles.cpp (settings file, language, Settings dialog, profiles, button
// assignments) and nuv_macros.cpp (macros page, recording, scripts, backup and restore).

#include "config_database.h"
#include "engine_host.h"
#include "frameless_dialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QUrl>

#include <array>
#include <cstdint>

class QAction;
class QGraphicsBlurEffect;
class QListWidgetItem;
class QMenu;
class QPushButton;

namespace Ui {
class MainDialog;
}

// The recorder's report callback: hands each report to the main window named by context.
// No exception leaves it.
void recordCallback(uint32_t report, void* context);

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

    // The model list and its buttons.
    void loadModelList();
    int buildModelButtons();
    // Base style followed by the shape of the button's "code".
    static void applyButtonShape(QPushButton* button, const QString& baseStyle);
    QPushButton* modelButton(int number) const; // 1 to 9; null for an empty slot

    // Settings file and language.
    void loadSettings();
    void saveSettings();
    void loadLanguage(const QString& code);

    // Profiles.
    void loadProfileList(int id);
    void loadProfile(int row);
    void markActiveProfile(int row);

    // Macros.
    void loadMacroList(int id);
    // One report of a running recording (a code, a pause with bit 31, or 0 at the end).
    void storeRecordedEvent(uint32_t report);

    // What tests and the start sequence look at.
    Ui::MainDialog* form() const { return ui; }
    EngineHost& engineHost() { return engine_; }
    ConfigDatabase& database() { return db_; }
    QGraphicsBlurEffect* blurEffect() const { return blur_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QDialog* settingsDialog() const { return settings_; }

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

    // Profiles.
    void on_choose_profile(int index);
    void on_button_add_profile();
    void on_edit_profile(int row);
    void on_button_del_profile();

    // Button assignments.
    void on_button();
    void on_key_action(QListWidgetItem* pitem);
    void on_key_info();
    void on_select_action(int ikey_id);
    void on_apply_action(int iaction_id);
    void on_apply_macro(int imacro);

    // Macros page, recording and scripts.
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
    int currentMacroId() const; // -1 when no macro is selected

    // Settings dialog seam: created once at start (null until the dialog exists), handed the
    // language code and autostart state, and its accepted result applied.
    QDialog* createSettingsDialog();
    void handSettingsState(int autostart);
    void applySettingsResult();
    // '"' + executable path with backslashes (an installed program: its launcher) + '"' +
    // " /min".
    QString autostartCommandLine() const;

public:
    // Base styles of the model buttons.
    static const QString unassignedStyle;
    static const QString assignedStyle;
    // Page switching puts these on the navigation buttons.
    static const QString currentPageStyle;
    static const QString otherPageStyle;

    // Settings values.
    QString languageCode = QStringLiteral("rus");
    QString modelName = QStringLiteral("default");
    int hintLevel = 1;
    int spareValue = 0;
    QString autostartCommand; // built at the start of on_settings

    // Assignments: the model button being edited (0: none); profiles: the loaded row of
    // combo_profile and its profile id.
    int selectedButton = 0;
    int loadedRow = 0;
    qint64 loadedProfileId = -1;

    // Recording.
    QString recordTable;
    bool recordStarted = false;
    QDialog* recordDialog = nullptr;

    // Macros page (nuv_macros.cpp): the store of the running recording, the macro it records,
    // and whether it replaces the macro's script once it really starts.
    class RecordStore* recordStore = nullptr;
    qint64 recordMacroId = -1;
    bool recordReplacesScript = false;

private:
    Ui::MainDialog* ui = nullptr;
    QString programDir_;
    QString dataDir_;
    int startFailure_ = startOk;

    ConfigDatabase db_;
    EngineHost engine_;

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

    std::array<QPushButton*, 9> modelButtons_{};
};
