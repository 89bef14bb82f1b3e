// The window's side of the engine: a hand-filled database, hidden through the tray, drives a
// hardware press on the simulated desktop to its action; restoring stops the engine; the
// tray's reasons and the quit entry.

#include "hand_db.h"
#include "log_capture.h"
#include "window_fixture.h"

#include "combo_widgets.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 15000;
constexpr uint32_t kThumb = 0x20C; // X button 1

// Is a press of X button 1 withheld from the applications?
bool thumbWithheld() {
    const bool withheld = vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0) == 1;
    vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0);
    return withheld;
}

// The active profile's X button 1 pastes text; a second profile, for another program, whose
// key map table was never created.
void fillByHand(const QString& text) {
    hand::profile(1, QString(), QStringLiteral("keymap_1"));
    hand::keymapTable(QStringLiteral("keymap_1"));
    hand::key(QStringLiteral("keymap_1"), kThumb, 9, QVariant(), QVariant(), text);
    hand::profile(0, QStringLiteral("game.exe"), QStringLiteral("keymap_2"));
}

} // namespace

class TestEngineWindow : public QObject {
    Q_OBJECT

private slots:
    void trayClicksDriveTheChain();
    void hidingTwiceKeepsOneSetOfTables();
    void trayReasons_data();
    void trayReasons();
    void quitWhileEngineRunsEndsTheLoopWithZero();
    void withoutEngineLibraryTheWindowStillWorks();
    void failedStartStopsAtItsStep_data();
    void failedStartStopsAtItsStep();
};

void TestEngineWindow::trayClicksDriveTheChain() {
    WindowFixture f;
    QVERIFY(f.start());
    Nuv& w = *f.window;
    QVERIFY(w.engineHost().isLoaded());
    const QString text = QStringLiteral("from the tray – ок");
    fillByHand(text);
    w.show();

    w.icon_action(QSystemTrayIcon::Trigger);
    QVERIFY(!w.isVisible());
    QVERIFY(vsim_hook_count() > 0);
    QCOMPARE(hand::countProfiles(w.engineHost().engineTables()), 2);
    QVERIFY(thumbWithheld());
    QTRY_COMPARE_WITH_TIMEOUT(clipboard(), text, kWaitMs);

    // Clicking the tray again: the window is back, the engine off.
    w.icon_action(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
    QVERIFY(!(w.windowState() & Qt::WindowMinimized));
    QCOMPARE(vsim_hook_count(), 0);
    QVERIFY(!w.engineHost().engineTables());
    QVERIFY(!thumbWithheld());
}

void TestEngineWindow::hidingTwiceKeepsOneSetOfTables() {
    WindowFixture f;
    QVERIFY(f.start());
    Nuv& w = *f.window;
    fillByHand(QStringLiteral("x"));
    w.show();
    w.on_min();
    const int hooks = vsim_hook_count();
    QVERIFY(hooks > 0);
    // The database changes while in the tray; the next hiding compiles it afresh.
    hand::profile(0, QStringLiteral("third.exe"), QString());
    w.on_min();
    QCOMPARE(vsim_hook_count(), hooks);
    QCOMPARE(hand::countProfiles(w.engineHost().engineTables()), 3);
    QVERIFY(thumbWithheld());
    w.on_restore();
    QCOMPARE(vsim_hook_count(), 0);
}

void TestEngineWindow::trayReasons_data() {
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<bool>("hidden");
    using R = QSystemTrayIcon;
    QTest::newRow("click") << QList<int>{R::Trigger} << true;
    QTest::newRow("double-click: its first click and the double-click")
        << QList<int>{R::Trigger, R::DoubleClick} << true;
    QTest::newRow("double-click reported alone") << QList<int>{R::DoubleClick} << true;
    QTest::newRow("context menu") << QList<int>{R::Context} << false;
    QTest::newRow("middle click") << QList<int>{R::MiddleClick} << false;
    QTest::newRow("unknown") << QList<int>{R::Unknown} << false;
}

void TestEngineWindow::trayReasons() {
    QFETCH(QList<int>, reasons);
    QFETCH(bool, hidden);
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    for (int reason : reasons) f.window->icon_action(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(!f.window->isVisible(), hidden);
}

void TestEngineWindow::quitWhileEngineRunsEndsTheLoopWithZero() {
    WindowFixture f;
    QVERIFY(f.start());
    fillByHand(QStringLiteral("x"));
    f.window->show();
    f.window->on_min();
    QVERIFY(vsim_hook_count() > 0);
    // The tray menu's only entry ends the loop; hiding alone never does.
    QAction* quit = f.window->trayMenu()->actions().value(0);
    QVERIFY(quit);
    QTimer::singleShot(0, quit, &QAction::trigger);
    QCOMPARE(QApplication::exec(), 0);
    f.window.reset();
    QCOMPARE(vsim_hook_count(), 0);
    QVERIFY(!thumbWithheld());
}

void TestEngineWindow::withoutEngineLibraryTheWindowStillWorks() {
    LogCapture log;
    WindowFixture f;
    QVERIFY(f.start(false));
    QVERIFY(log.texts().contains(QStringLiteral("engine library NOT loaded")));
    QVERIFY(!f.window->engineHost().isLoaded());
    fillByHand(QStringLiteral("x"));
    f.window->show();
    f.window->on_min();
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->engineHost().engineTables());
    QCOMPARE(vsim_hook_count(), 0);
    f.window->on_restore();
    QVERIFY(f.window->isVisible());
}

void TestEngineWindow::failedStartStopsAtItsStep_data() {
    QTest::addColumn<QString>("missing"); // what the program folder lacks
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("engineLoaded"); // the steps after the database ran
    QTest::newRow("database") << "config" << int(Nuv::noDatabase) << false;
    QTest::newRow("model") << "models/test.um" << int(Nuv::noModel) << true;
}

// Construction runs in its fixed order and ends at the failing step: the form, its popups and
// hidden lists come first, the database before the engine library and the Settings dialog,
// the model's buttons before the outline, the blur and the tray.
void TestEngineWindow::failedStartStopsAtItsStep() {
    QFETCH(QString, missing);
    QFETCH(int, failure);
    QFETCH(bool, engineLoaded);
    LogCapture log;
    WindowFixture f;
    QVERIFY(f.prepare());
    const QString path = f.folder.file(missing);
    QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    QVERIFY(!f.open());
    Nuv& w = *f.window;
    QCOMPARE(w.startFailure(), failure);
    QVERIFY(qobject_cast<QComboView*>(f.ui()->combo_model->view()));
    QVERIFY(qobject_cast<QComboView*>(f.ui()->combo_profile->view()));
    QVERIFY(f.ui()->list_keys->isHidden());
    QVERIFY(f.ui()->text_action->isHidden());
    QCOMPARE(w.engineHost().isLoaded(), engineLoaded);
    QCOMPARE(log.texts().contains(QStringLiteral("engine library loaded")), engineLoaded);
    QCOMPARE(w.settingsDialog() != nullptr, engineLoaded);
    QVERIFY(!w.blurEffect());
    QVERIFY(w.mask().isEmpty());
    QVERIFY(!w.trayIcon());
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestEngineWindow)
#include "tst_engine_window.moc"
