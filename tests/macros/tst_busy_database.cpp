// A database another program holds: the window says so, keeps what it shows, loads again once
// the database is free, and the engine never starts on tables that a failed read left empty.

#include "macros_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>

using macros_test::Window;

namespace {

// Another program holding the database in an exclusive transaction, in which it adds a macro
// that it commits when let go.
class Holder {
public:
    Holder(const QString& file, const QString& macro) {
        process_.start(QStringLiteral(VORNIK_DB_CHILD), {QStringLiteral("hold"), file, macro});
        QVERIFY(process_.waitForReadyRead(30000));
        QCOMPARE(process_.readLine().trimmed(), QByteArray("held"));
    }
    ~Holder() { release(); }
    void release() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        QVERIFY(process_.waitForFinished(30000));
        QCOMPARE(process_.exitCode(), 0);
    }

private:
    QProcess process_;
};

QStringList comboTexts(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

} // namespace

class TestBusyDatabase : public QObject {
    Q_OBJECT
private slots:
    void heldWhileTheWindowHides();
};

void TestBusyDatabase::heldWhileTheWindowHides() {
    Window w;
    w.addMacro(QStringLiteral("mine"));
    QVERIFY(w.db().insertProfile(QStringLiteral("game"), QString()));
    w.nuv->loadProfileList(-1);
    const QStringList macros = w.names();
    const QStringList profiles = comboTexts(w.form()->combo_profile);
    QVERIFY(profiles.contains(QStringLiteral("game")));

    QStringList messages;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<Action*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible()) return;
        messages << shown->form()->label_title->text() + QStringLiteral(" | ") +
                        shown->form()->label_text->text();
        ui_support::press(shown, "button_cancel");
    });
    watch.start(10);

    // The longest a statement waits for the lock.
    QSqlQuery timeout(w.db().handle());
    QVERIFY(timeout.exec(QStringLiteral("PRAGMA busy_timeout")) && timeout.next());
    QCOMPARE(timeout.value(0).toInt(), 1000);
    timeout.finish();

    Holder holder(w.folder.file(QStringLiteral("config/db.sqlite")),
                  QStringLiteral("from the other program"));
    QElapsedTimer clock;
    clock.start();
    w.nuv->on_min();
    // One wait of a second, not one per statement (the margin is for a loaded machine).
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!w.nuv->engineHost().engineTables()); // not started on empty tables
    QTRY_COMPARE(messages, QStringList{QStringLiteral(
                               "Database busy | The configuration database is in use by another "
                               "program.")});

    // Further reads fail without waiting again and the lists keep what they show.
    QVERIFY(w.db().isBusy());
    w.nuv->loadProfileList(-1);
    w.nuv->loadMacroList(-1);
    QCOMPARE(w.names(), macros);
    QCOMPARE(comboTexts(w.form()->combo_profile), profiles);

    // Let go: the window loads again and the engine starts on the real tables.
    holder.release();
    QTRY_VERIFY(w.names().contains(QStringLiteral("from the other program")));
    QCOMPARE(comboTexts(w.form()->combo_profile), profiles);
    QTRY_VERIFY(w.nuv->engineHost().engineTables());
    QCOMPARE(messages.size(), 1);
    w.nuv->on_restore();
}

QTEST_MAIN(TestBusyDatabase)
#include "tst_busy_database.moc"
