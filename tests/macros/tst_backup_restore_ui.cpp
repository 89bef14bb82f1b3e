// Saving and restoring the configuration from the home page, through the file dialogs and the
// messages the window shows.

#include "backup_restore.h"
#include "db_peek.h"
#include "macros_fixture.h"

#include <QComboBox>
#include <QFileDialog>
#include <QSqlDatabase>

using macros_test::Window;

namespace {

// An unreadable file gives the text <missing>, so a comparison can tell it from an empty file,
// which gives no bytes.
QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Answers the file dialog that opens next with file (an empty file cancels it), then the
// result message; keeps what the dialogs showed. Other dialogs (the question before the file
// dialog) are left to their own answers.
struct Answers {
    QString caption;
    QString proposed; // the file name the dialog proposed
    QString filter;
    QString message; // title | text of the result message, empty when none came
    // Owned by the struct, so the polling and its connection end with the Answers object. The
    // handler keeps a pointer to this object, which must therefore stay alive as long as the
    // dialogs it answers.
    QTimer watch;
    bool fileAnswered = false;

    // Call this before the button press that opens the dialogs: they are modal, so the press is
    // still running while the timer fires and fills in the fields. Each tick looks at the active
    // modal window and answers at most one dialog.
    void fileThenMessage(const QString& file) {
        QObject::connect(&watch, &QTimer::timeout, [this, file] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !fileAnswered) {
                // Set before the dialog is answered, so a later tick that still finds it open
                // leaves it alone. It also unlocks the branch for the result message.
                fileAnswered = true;
                caption = dialog->windowTitle();
                filter = dialog->nameFilters().join(QLatin1Char(';'));
                if (!dialog->selectedFiles().isEmpty())
                    proposed = QFileInfo(dialog->selectedFiles().first()).fileName();
                if (file.isEmpty()) {
                    dialog->reject();
                    return;
                }
                // The question before a restore is an Action too. Waiting for fileAnswered keeps
                // it from being recorded as the result message and cancelled here.
                ui_support::chooseInFileDialog(dialog, file);
            } else if (auto* a = qobject_cast<Action*>(modal); a && fileAnswered) {
                message = a->form()->label_title->text() + QStringLiteral(" | ") +
                          a->form()->label_text->text();
                a->on_cancel();
            }
        });
        watch.start(10);
    }
};

} // namespace

// Each test builds its own Window, arms the dialog answers, presses the export or import button,
// then checks the recorded texts and the files in the window's folder. Arming has to come first,
// because the dialogs open and close during the press.
class TestBackupRestoreUi : public QObject {
    Q_OBJECT
private slots:
    void backupProposesTheTimeAndCopies();
    void backupNeverOverwrites();
    void backupCancelled();
    void restoreDeclinedOrCancelled_data();
    void restoreDeclinedOrCancelled();
    void restoreShowsTheRestoredData();
    void restoreRefusesANonDatabase();
    void restoredRecursiveViewsNeverRun();

private:
    // Builds a backup from a second program folder, so the window's own database stays untouched,
    // and places it in the window's folder. Any failed setup step gives an empty string, which the
    // caller must check: QVERIFY returns without a value and can't be used in a function that
    // returns a QString.
    QString backupOf(Window& w, const QStringList& macros, const QString& name) {
        ui_support::ProgramFolder other;
        if (!other.copyInstalledDb()) return QString();
        ConfigDatabase db;
        if (!db.openFile(other.file(QStringLiteral("config/db.sqlite")), QStringLiteral("other")))
            return QString();
        for (const QString& m : macros) db.insertMacro(m);
        const QString target = w.folder.file(name);
        return backup::save(db, target) ? target : QString();
    }
};

void TestBackupRestoreUi::backupProposesTheTimeAndCopies() {
    Window w;
    w.addMacro(QStringLiteral("saved"));
    const QString target = w.folder.file(QStringLiteral("my backup.nuv"));
    Answers a;
    // The proposed name depends on a moment somewhere within the press. Taking the time on both
    // sides lets the test accept either name when the clock moves on in between.
    const QDateTime before = QDateTime::currentDateTime();
    a.fileThenMessage(target);
    QVERIFY(ui_support::press(w.nuv.get(), "button_export"));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(a.caption, QStringLiteral("Set file for save"));
    QCOMPARE(a.filter, QStringLiteral("nuv (*.nuv)"));
    QVERIFY2(a.proposed == backup::defaultName(before) || a.proposed == backup::defaultName(after),
             qPrintable(a.proposed));
    QCOMPARE(a.message, QStringLiteral("Backup complete | Backup result:ok"));
    // Compares the macros read from both files rather than their bytes.
    QCOMPARE(macrosIn(target), macrosIn(w.folder.file(QStringLiteral("config/db.sqlite"))));
    QVERIFY(w.db().isOpen());
}

void TestBackupRestoreUi::backupNeverOverwrites() {
    Window w;
    const QString target = w.folder.file(QStringLiteral("taken.nuv"));
    // The target must exist before the press. Its odd content shows afterwards whether anything
    // was written to it.
    QVERIFY(w.folder.writeFile(QStringLiteral("taken.nuv"), "not yours"));
    Answers a;
    a.fileThenMessage(target);
    QVERIFY(ui_support::press(w.nuv.get(), "button_export"));
    QCOMPARE(a.message, QStringLiteral("Backup complete | Backup result:error"));
    QCOMPARE(bytes(target), QByteArray("not yours"));
}

void TestBackupRestoreUi::backupCancelled() {
    Window w;
    Answers a;
    a.fileThenMessage(QString());
    QVERIFY(ui_support::press(w.nuv.get(), "button_export"));
    // Shows that the dialog really opened; without this, the empty message below would also pass
    // if the button did nothing.
    QCOMPARE(a.caption, QStringLiteral("Set file for save"));
    QVERIFY(a.message.isEmpty());
}

void TestBackupRestoreUi::restoreDeclinedOrCancelled_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("question declined") << false;
    QTest::newRow("file dialog cancelled") << true;
}

void TestBackupRestoreUi::restoreDeclinedOrCancelled() {
    QFETCH(bool, yes);
    Window w;
    w.addMacro(QStringLiteral("live"));
    const QByteArray live = bytes(w.folder.file(QStringLiteral("config/db.sqlite")));
    Answers a;
    // Answers the question only. A QVERIFY that fails in here leaves just the lambda, and the test
    // function runs on.
    ui_support::answerModal([&](QWidget* modal) {
        auto* q = qobject_cast<Action*>(modal);
        QVERIFY(q);
        w.question =
            q->form()->label_title->text() + QStringLiteral(" | ") + q->form()->label_text->text();
        // Armed only on the yes path, and before the press that lets the file dialog open. On the
        // no path the caption stays empty, which is what the check below expects.
        if (yes) a.fileThenMessage(QString());
        ui_support::press(q, yes ? "button_save" : "button_cancel");
    });
    QVERIFY(ui_support::press(w.nuv.get(), "button_import"));
    QCOMPARE(w.question, QStringLiteral("Continue restore? | Restore procedure will replace all "
                                        "profile and macros data!"));
    QCOMPARE(a.caption, yes ? QStringLiteral("Select file for restore") : QString());
    QVERIFY(a.message.isEmpty());
    QVERIFY(w.db().isOpen());
    QCOMPARE(bytes(w.folder.file(QStringLiteral("config/db.sqlite"))), live);
    // A completed restore leaves the previous database in db.bak, so its absence shows that the
    // replacement never began.
    QVERIFY(!QFile::exists(w.folder.file(QStringLiteral("config/db.bak"))));
    QCOMPARE(w.names(), QStringList{QStringLiteral("live")});
}

void TestBackupRestoreUi::restoreShowsTheRestoredData() {
    Window w;
    w.addMacro(QStringLiteral("before"));
    const QString chosen = backupOf(w, {QStringLiteral("restored one"), QStringLiteral("Two")},
                                    QStringLiteral("in.nuv"));
    QVERIFY(!chosen.isEmpty());
    // Read before the restore, since afterwards this path holds the restored data and the old
    // macros are expected in db.bak.
    const QStringList previous = macrosIn(w.folder.file(QStringLiteral("config/db.sqlite")));
    Answers a;
    // Both watchers run side by side: this one takes the question, while Answers ignores every
    // Action until the file dialog has been answered.
    w.answerQuestion(true);
    a.fileThenMessage(chosen); // after the question, the file dialog and the message
    QVERIFY(ui_support::press(w.nuv.get(), "button_import"));
    QCOMPARE(a.message, QStringLiteral("Restore complete | Restore result:ok"));
    QCOMPARE(w.names(), (QStringList{QStringLiteral("restored one"), QStringLiteral("Two")}));
    QCOMPARE(macrosIn(w.folder.file(QStringLiteral("config/db.bak"))), previous);
    // The restored data is the one now edited.
    w.addMacro(QStringLiteral("after"));
    // The list is sorted without regard to case: "after" comes first although it was added last,
    // and "Two" follows "restored one", while a plain character comparison would put the capital T
    // first.
    QCOMPARE(w.names(), (QStringList{QStringLiteral("after"), QStringLiteral("restored one"),
                                     QStringLiteral("Two")}));
}

void TestBackupRestoreUi::restoreRefusesANonDatabase() {
    Window w;
    w.addMacro(QStringLiteral("kept"));
    QVERIFY(w.folder.writeFile(QStringLiteral("notes.nuv"), "shopping list\n"));
    const QByteArray live = bytes(w.folder.file(QStringLiteral("config/db.sqlite")));
    Answers a;
    w.answerQuestion(true);
    a.fileThenMessage(w.folder.file(QStringLiteral("notes.nuv")));
    QVERIFY(ui_support::press(w.nuv.get(), "button_import"));
    QCOMPARE(a.message, QStringLiteral("Restore complete | Restore result:error"));
    QCOMPARE(bytes(w.folder.file(QStringLiteral("config/db.sqlite"))), live);
    QCOMPARE(w.names(), QStringList{QStringLiteral("kept")});
    // The refused restore must also leave the window with a working database: one kept macro plus
    // this one makes the two counted below.
    w.addMacro(QStringLiteral("still editable"));
    QCOMPARE(w.names().size(), 2);
}

// The chosen file has views where the program expects its tables, and reading either view would
// never end. The test can finish only if neither the restore nor the page loading runs them.
void TestBackupRestoreUi::restoredRecursiveViewsNeverRun() {
    Window w;
    w.addMacro(QStringLiteral("before"));
    const QString chosen = w.folder.file(QStringLiteral("views.nuv"));
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which Qt requires to be called with no user of the connection left.
        QSqlDatabase c =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        c.setDatabaseName(chosen);
        QVERIFY(c.open());
        QSqlQuery q(c);
        // Counts 1, 2, 3 and so on with no stop condition. CREATE VIEW only stores the text, so
        // building the file is quick; the endless loop would start with the first full read.
        const QString endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT "
                                               "n+1 FROM r) SELECT ");
        QVERIFY(q.exec(QStringLiteral("CREATE VIEW profiles AS ") + endless +
                       QStringLiteral("n AS id,'p' AS name,'' AS exe,1 AS type,'keymap_1' AS "
                                      "keymap FROM r")));
        QVERIFY(q.exec(QStringLiteral("CREATE VIEW macros AS ") + endless +
                       QStringLiteral("n AS id,'m' AS name,'' AS data,'' AS script FROM r")));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));

    Answers a;
    w.answerQuestion(true);
    a.fileThenMessage(chosen);
    QVERIFY(ui_support::press(w.nuv.get(), "button_import"));
    QCOMPARE(a.message, QStringLiteral("Restore complete | Restore result:ok"));
    // The pages were loaded from the restored database: an empty configuration.
    QVERIFY(w.names().isEmpty());
    QCOMPARE(w.form()->combo_profile->count(), 2); // "Add profile" and its separator
    // SQLite refuses inserts into a plain view, so a macro that can be added and listed shows that
    // macros is an ordinary table after the restore.
    w.addMacro(QStringLiteral("after"));
    QCOMPARE(w.names(), QStringList{QStringLiteral("after")});
}

QTEST_MAIN(TestBackupRestoreUi)
#include "tst_backup_restore_ui.moc"
