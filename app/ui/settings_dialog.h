#pragma once
// The Settings dialog: shows the version, records a language and an autostart choice. It
// changes nothing outside itself; the main window applies an accepted run.

#include "frameless_dialog.h"

#include <QString>
#include <memory>

namespace Ui {
class SettingsDialog;
}

class Settings : public FramelessDialog {
    Q_OBJECT

public:
    explicit Settings(QWidget* parent);
    ~Settings() override;

    // The current state: index 0 ("Русский") only for exactly "rus", else English.
    void initState(const QString& languageCode, int autostart);
    // The switch and its caption; the main window calls this again after applying a run.
    void setAutostartState(int autostart);
    // Without a way to register autostart the switch cannot be changed.
    void setAutostartAvailable(bool available);
    void retranslate();

    // Valid after an accepted run.
    QString chosenLanguage() const { return chosenLanguage_; }
    int autostartChosen() const { return autostartChosen_; }

private slots:
    void on_save();
    void on_cancel();
    void on_autostart(int ival);
    void on_language(int);

private:
    void showAutostartCaption(bool enabled);

    std::unique_ptr<Ui::SettingsDialog> ui_;
    QString chosenLanguage_;
    int autostartChosen_ = 0;
};
