#pragma once
// Driving the profile selector, the model buttons, the action list and the file dialogs of
// the main window the way a user does.

#include "nuv.h"
#include "ui_main_dialog.h"
#include "ui_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace profiles_support {

// Answers the next modal dialog by pressing one of its buttons.
inline void answerPress(const char* button) {
    const QByteArray name(button);
    ui_support::answerModal([name](QWidget* dialog) {
        if (!ui_support::press(dialog, name.constData()))
            qWarning("no button %s in the dialog", name.constData());
    });
}

// Answers the next file or folder dialog with path (empty: cancels it).
inline void answerFileDialog(const QString& path) {
    ui_support::answerModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            qWarning("expected a file dialog, got %s", modal->metaObject()->className());
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        ui_support::chooseInFileDialog(dialog, path);
    });
}

// Watches for modal dialogs while alive and rejects each one: for "nothing opens".
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                titles_ << modal->windowTitle();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        timer_.start(10);
    }
    QStringList seen() const { return titles_; }

private:
    QTimer timer_;
    QStringList titles_;
};

enum class Zone { plain, edit, remove };

// Opens the profile selector's popup and clicks row in the given zone of the row.
inline void chooseProfileRow(Nuv& window, int row, Zone zone = Zone::plain) {
    QComboBox* combo = window.form()->combo_profile;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(view->isVisible());
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    // The rightmost pixels of the view are frame and spacing, outside every row.
    const int x = zone == Zone::remove ? view->width() - 20
                  : zone == Zone::edit ? view->width() - 40
                                       : 20;
    const QPoint point(x, rect.center().y());
    QTest::mouseMove(view->viewport(), point);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// Row texts of the profile selector.
inline QStringList profileRows(Nuv& window) {
    QStringList rows;
    QComboBox* combo = window.form()->combo_profile;
    for (int i = 0; i < combo->count(); ++i) rows << combo->itemText(i);
    return rows;
}

inline QPushButton* modelButton(Nuv& window, int number) {
    return window.form()->page_1->findChild<QPushButton*>(QStringLiteral("b_set_%1").arg(number));
}

// A real press and release on model button number (the window acts on the press).
inline void pressModelButton(Nuv& window, int number) {
    QPushButton* button = modelButton(window, number);
    QVERIFY2(button, qPrintable(QStringLiteral("no button %1").arg(number)));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Texts of the entries of the action list.
inline QStringList listEntries(Nuv& window) {
    QStringList texts;
    QListWidget* list = window.form()->list_keys;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Clicks the action list entry with this text.
inline void clickEntry(Nuv& window, const QString& text) {
    QListWidget* list = window.form()->list_keys;
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(QStringLiteral("no entry ") + text));
    list->scrollToItem(items.first());
    const QRect rect = list->visualItemRect(items.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace profiles_support
