/*
 * Fills a temporary program folder, starts the main window on it and opens the macros page, so a
 * test can drive the page as a user would and then check the outcome. The answer to a dialog is
 * armed before the button that opens it is pressed, because a modal dialog holds its caller until
 * it closes. Results can be read from two sides: from the list widgets, and by SQL from the
 * database behind them, which shows whether a change was really stored.
 */
#pragma once
// The main window on a program folder of its own, on its macros page, with helpers that
// answer the page's dialogs through their widgets.

#include "action_dialog.h"
#include "nuv.h"
#include "ui_action_dialog.h"
#include "ui_main_dialog.h"
#include "ui_support.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>

namespace macros_test {

inline QStringList programFiles() {
    return {QStringLiteral("engine.so"), QStringLiteral("capta.so"),
            QStringLiteral("libvornik-platform.so"), QStringLiteral("vornik_check")};
}

class Window {
public:
    // The folder is filled before Nuv is made, because Nuv starts on that folder and its
    // startFailure is checked right away. A failed check here returns from the constructor only.
    explicit Window(const QStringList& files = programFiles()) {
        QVERIFY(folder.valid());
        QVERIFY(folder.copyInstalledDb());
        QVERIFY(folder.writeSettings());
        QVERIFY(folder.writeDefaultModel());
        folder.linkLibraries(files);
        nuv = std::make_unique<Nuv>(folder.path());
        QCOMPARE(nuv->startFailure(), int(Nuv::startOk));
        nuv->show();
        nuv->on_macros_setup();
    }

    Ui::MainDialog* form() const { return nuv->form(); }
    ConfigDatabase& db() const { return nuv->database(); }
    QListWidget* list() const { return form()->list_macros; }
    QListWidget* lines() const { return form()->list_macros_data; }

    QStringList names() const { return texts(list()); }
    QStringList shownLines() const { return texts(lines()); }
    QString current() const {
        return list()->currentItem() ? list()->currentItem()->text() : QString();
    }
    qint64 idOf(const QString& name) const { return db().macroIdByName(name).value_or(-1); }

    // Types name into the name dialog and confirms it; a notice that follows is answered
    // and its title and text kept in notice.
    void addMacro(const QString& name) {
        // Cleared first, so a notice still empty afterwards means that none was answered.
        notice.clear();
        // Polls every 10 ms while the press at the end runs the dialogs. A modal widget that is
        // not a visible Action is left alone. The timer is local, so polling ends when addMacro
        // returns.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* shown = qobject_cast<Action*>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible()) return;
            notice = shown->form()->label_title->text() + QStringLiteral(" | ") +
                     shown->form()->label_text->text();
            ui_support::press(shown, "button_cancel");
        });
        watch.start(10);
        ui_support::answerModal([name](QWidget* dialog) {
            auto* edit = ui_support::child<QLineEdit>(dialog, "text_profile");
            QVERIFY(edit);
            edit->setText(name);
            QVERIFY(ui_support::press(dialog, "button_add"));
        });
        QVERIFY(ui_support::press(nuv.get(), "button_add_macro"));
    }

    // Selects the macro and shows its lines.
    void select(const QString& name) {
        const auto found = list()->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        list()->setCurrentItem(found.first());
    }

    // Answers the next question with "Yes" (button_save) or "No" (button_cancel) and keeps
    // its text. After a "Yes", then (when given) answers the dialog that opens next.
    void answerQuestion(bool yes, std::function<void(QWidget*)> then = {}) {
        question.clear();
        // This only arms the answer and returns. The lambda runs later, when the question is up,
        // so yes and then are captured by value.
        ui_support::answerModal([this, yes, then](QWidget* dialog) {
            if (auto* text = ui_support::child<QLabel>(dialog, "label_text"))
                question = text->text();
            ui_support::press(dialog, yes ? "button_save" : "button_cancel");
            if (yes && then) ui_support::answerModal(then);
        });
    }

    // Counts in the table itself, so duplicates show as 2 or more; -1 means that the query failed,
    // which 0 must not hide.
    int rowsNamed(const QString& name) const {
        QSqlQuery q(db().handle());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM macros WHERE name=?"));
        q.bindValue(0, name);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    QString storedData(qint64 id) const { return column(id, "data"); }
    QString storedScript(qint64 id) const { return column(id, "script"); }
    bool tableExists(const QString& table) const {
        QSqlQuery q(db().handle());
        q.prepare(
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?"));
        q.bindValue(0, table);
        return q.exec() && q.next() && q.value(0).toInt() == 1;
    }
    void sql(const QString& statement) const {
        QSqlQuery q(db().handle());
        QVERIFY2(q.exec(statement), qPrintable(statement));
    }

    // Declared before nuv, so it is destroyed after it: the window goes first, then the folder it
    // works in.
    ui_support::ProgramFolder folder;
    std::unique_ptr<Nuv> nuv;
    QString notice;
    QString question;

private:
    static QStringList texts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // A column name cannot be bound as a value, so it is put into the text, while the id is bound.
    // "<no row>" tells a missing macro from one whose column is empty.
    QString column(qint64 id, const char* name) const {
        QSqlQuery q(db().handle());
        q.prepare(QStringLiteral("SELECT %1 FROM macros WHERE id=?").arg(QLatin1String(name)));
        q.bindValue(0, id);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }
};

} // namespace macros_test
