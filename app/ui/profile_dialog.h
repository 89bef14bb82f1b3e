#pragma once
// Asks for one name and, for a profile, its kind and executable. It only returns what the
// user entered; the caller checks the name and writes the data.
//
//   Profile create(parent);                        // "Create profile"
//   Profile edit(name, exe, parent);               // "Edit profile", preset
//   Profile ask(parent, title, label);             // name only, e.g. a new macro's name
//   if (dialog.exec() == 1) use(dialog.name(), dialog.exe());

#include "frameless_dialog.h"

#include <QString>
#include <memory>

namespace Ui {
class ProfileDialog;
}

class Profile : public FramelessDialog {
    Q_OBJECT

public:
    explicit Profile(QWidget* parent);
    Profile(const QString& name, const QString& exe, QWidget* parent);
    Profile(QWidget* parent, const QString& title, const QString& label);
    ~Profile() override;

    // Valid after an accepted run; exe is empty for a standard profile.
    QString name() const { return name_; }
    QString exe() const { return exe_; }

private slots:
    void on_type(int index);
    void on_exe();
    void on_add();
    void on_cancel();
    void on_return();
    void on_name_change(const QString& name);

private:
    void build();
    void showSoftware(bool shown);

    std::unique_ptr<Ui::ProfileDialog> ui_;
    QString name_;
    QString exe_;
};
