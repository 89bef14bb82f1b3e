#pragma once
// Helpers for tests that drive the program's real windows.
//
//   ProgramFolder folder;                 // temporary program directory with config/,
//   folder.copyInstalledDb();             //   models/ and lang/, the installed database,
//   folder.linkLibraries();               //   engine, capta and the platform library
//   folder.writeModel("m.um", "name=M\n");
//   Nuv window(folder.path());            // the main window on that folder
//
//   ui_support::answerModal([](QWidget* dialog) { ui_support::press(dialog, "button_save"); });
//   window.on_settings();                 // the modal dialog is answered from a timer
//
// Buttons of the program act on pressed(), so press() sends a real left-button press and
// release to the widget found by object name.

#include "modules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace ui_support {

class ProgramFolder {
public:
    ProgramFolder() {
        QDir root(dir_.path());
        for (const char* sub : {"config", "models", "lang"}) root.mkpath(QLatin1String(sub));
    }
    bool valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const {
        return dir_.path() + QLatin1Char('/') + relative;
    }

    // A copy of the database the build installs (the original is never opened).
    bool copyInstalledDb() const {
        const QString installed =
            testing_support::programDir() + QStringLiteral("/config/db.sqlite");
        const QString target = file(QStringLiteral("config/db.sqlite"));
        QFile::remove(target);
        return QFile::copy(installed, target) &&
               QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Links engine, capta and the platform library of the build into the folder (each that
    // exists), so the window loads them from its own program directory.
    void linkLibraries(const QStringList& names = {QStringLiteral("engine.so"),
                                                   QStringLiteral("capta.so"),
                                                   QStringLiteral("libvornik-platform.so")}) const {
        for (const QString& name : names) {
            const QString source = testing_support::programDir() + QLatin1Char('/') + name;
            if (QFile::exists(source)) QFile::link(source, file(name));
        }
    }
    // Copies the build's program (and the platform library) into the folder, so a child
    // process started from there takes the folder as its program directory.
    bool copyProgram() const {
        const QString bin = testing_support::programDir();
        QFile::copy(bin + QStringLiteral("/libvornik-platform.so"),
                    file(QStringLiteral("libvornik-platform.so")));
        return QFile::copy(bin + QStringLiteral("/vornik"), file(QStringLiteral("vornik")));
    }
    QString program() const { return file(QStringLiteral("vornik")); }

    bool writeFile(const QString& relative, const QByteArray& content) const {
        QFile f(file(relative));
        QDir().mkpath(QFileInfo(f).absolutePath());
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(content) == content.size();
    }
    bool writeModel(const QString& fileName, const QByteArray& content) const {
        return writeFile(QStringLiteral("models/") + fileName, content);
    }
    // Four lines: language, model, hint level, spare value; level 4 keeps the hint away.
    bool writeSettings(const QString& language = QStringLiteral("eng"),
                       const QString& model = QStringLiteral("default"), int hint = 4) const {
        return writeFile(
            QStringLiteral("config/nuv.ini"),
            QStringLiteral("%1\r\n%2\r\n%3\r\n0\r\n").arg(language, model).arg(hint).toUtf8());
    }
    // A seven-button model, enough for the window to start.
    bool writeDefaultModel() const {
        return writeModel(QStringLiteral("test.um"),
                          "name=Test 7\nimage=/models/test.png\nlogo=/models/test_logo.png\n"
                          "keyx=40,40,513,Left button\nkeyx=170,40,516,Right button\n"
                          "keyx=105,60,519,Middle button\nkeyx=105,20,642,Wheel forward\n"
                          "keyx=105,100,658,Wheel backward\nkeyx=5,200,524,X button 1\n"
                          "keyx=5,160,525,X button 2\n");
    }

private:
    QTemporaryDir dir_;
};

// Runs answer on the next modal widget that opens (the one shown by the call that follows),
// polling from a timer, so no test waits for a person. Gives up after timeoutMs.
inline void answerModal(std::function<void(QWidget*)> answer, int timeoutMs = 10000) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            timer->stop();
            answer(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
        } else {
            return;
        }
        timer->deleteLater();
        delete clock;
    });
    timer->start(10);
}

// Chooses path in an open file or folder dialog and accepts it, as a person typing it would.
// selectFile() leaves the name field alone while it has the keyboard focus, and the dialog
// takes the focus when the desktop activates it, which may come before or after a timer's
// answer; so the field gives the focus up first. A choice the dialog refuses (it stays open)
// closes it with a warning, so the test fails instead of waiting for a person.
inline bool chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept"); // protected in QFileDialog
    if (!dialog->isVisible()) return true;
    qWarning("the file dialog did not take %s", qPrintable(path));
    dialog->reject();
    return false;
}

// A left-button press and release on the child of root named name.
inline bool press(QWidget* root, const char* name) {
    auto* widget = root->findChild<QWidget*>(QLatin1String(name));
    if (!widget) return false;
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

template <typename T = QWidget> T* child(QWidget* root, const char* name) {
    return root->findChild<T*>(QLatin1String(name));
}

} // namespace ui_support
