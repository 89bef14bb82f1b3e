#pragma once
// The buttons page: the profile selector, the model buttons and the assignment list. The page
// owns the listed profiles and each model button's state; every edit is written to the
// database at once and the page is read again from it.

#include "config_database.h"
#include "item_roles.h"
#include "model_file.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>

class Nuv;
class QListWidgetItem;
class QPoint;
class QPushButton;

namespace Ui {
class MainDialog;
}

class ProfilesPage {
public:
    // Base styles of the model buttons.
    static const QString unassignedStyle;
    static const QString assignedStyle;

    ProfilesPage(Nuv& window, Ui::MainDialog* form, ConfigDatabase& db);

    // Model buttons: one per key of the model (at most kModelButtonSlots), placed on the model
    // picture whose top left corner is origin; the others hide.
    void buildModelButtons(const QStringList& keys, const QPoint& origin);
    // Base style followed by the shape of the button with this event code.
    static void applyButtonShape(QPushButton* button, const QString& baseStyle, uint32_t code);
    QPushButton* modelButton(int number) const; // 1 to kModelButtonSlots; null for an empty slot
    // The model key's event code and name, and the action kind assigned in the loaded profile
    // (0: none); 0 and empty for an empty slot.
    uint32_t buttonCode(int number) const;
    QString buttonName(int number) const;
    int buttonAction(int number) const;

    void loadProfileList(int id);
    void loadProfile(int row);
    void markActiveProfile(int row);

    // The profile in a row of combo_profile; null for the rows above the profiles.
    const ProfileRow* profileAt(int row) const;
    int selectedButton() const { return selectedButton_; }
    int loadedRow() const { return loadedRow_; }
    qint64 loadedProfileId() const { return loadedProfileId_; }

    // What Nuv's profile and assignment slots do (on_choose_profile, on_button, ...).
    void chooseProfile(int index);
    void addProfile();
    void editProfile(int row);
    void deleteProfile();

    void pressButton();
    void keyAction(QListWidgetItem* item);
    void selectAction(int button);
    void applyAction(int kind);
    void applyMacro(int row);

private:
    struct ModelButton {
        QPushButton* widget = nullptr;
        uint32_t code = 0;
        QString name;
        int action = 0;
    };

    const ModelButton* slot(int number) const;
    ModelButton* slot(int number);
    QStringList rowTexts() const;
    void showLoadedRow();
    // The profile whose key map the assignments write, or -1.
    qint64 currentKeymapProfile() const;

    Nuv& window_;
    Ui::MainDialog* ui;
    ConfigDatabase& db_;

    QVector<ProfileRow> profiles_; // the rows of combo_profile from kFirstProfileRow on
    std::array<ModelButton, kModelButtonSlots> buttons_{};
    int selectedButton_ = 0; // the model button being edited (0: none)
    int loadedRow_ = 0;      // the loaded row of combo_profile and its profile
    qint64 loadedProfileId_ = -1;
};
