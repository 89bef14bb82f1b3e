// From the widgets to the action: a new user (Russian interface) creates a profile, gives the
// thumb button a kind through the action list and its dialog, hides the window to the tray,
// and the press on the simulated desktop does what the kind's label says.

#include "action_kind.h"
#include "profiles_support.h"
#include "sim.h"
#include "sim_driver.h"
#include "window_fixture.h"
#include "winvalues.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

using namespace profiles_support;
using namespace testing_support;
using ui_support::child;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kThumbButton = 6; // X button 1 of the test model, event code 0x20C

QStringList click(const char* down, const char* up, const char* data) {
    return {QStringLiteral("mouse %1 data=%2 inj").arg(QLatin1String(down), QLatin1String(data)),
            QStringLiteral("mouse %1 data=%2 inj").arg(QLatin1String(up), QLatin1String(data))};
}

} // namespace

class TestAssignmentChain : public QObject {
    Q_OBJECT

private slots:
    void kindDoesWhatItsLabelSays_data();
    void kindDoesWhatItsLabelSays();
};

void TestAssignmentChain::kindDoesWhatItsLabelSays_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("clicks"); // injected mouse input
    QTest::addColumn<QString>("verb");       // shell request
    QTest::addColumn<QString>("pasted");     // clipboard after a paste
    QTest::newRow("left button") << 1 << click("201", "202", "0") << ""
                                 << "";
    QTest::newRow("right button") << 2 << click("204", "205", "0") << ""
                                  << "";
    QTest::newRow("middle button") << 3 << click("207", "208", "0") << ""
                                   << "";
    QTest::newRow("forward") << 4 << click("20b", "20c", "20000") << ""
                             << "";
    QTest::newRow("back") << 5 << click("20b", "20c", "10000") << ""
                          << "";
    QTest::newRow("run application") << 6 << QStringList() << "open"
                                     << "";
    QTest::newRow("open folder") << 7 << QStringList() << "explore"
                                 << "";
    QTest::newRow("paste text") << 9 << QStringList() << ""
                                << QStringLiteral("Привет, \"мир\"\n\tit's me");
}

void TestAssignmentChain::kindDoesWhatItsLabelSays() {
    QFETCH(int, kind);
    QFETCH(QStringList, clicks);
    QFETCH(QString, verb);
    QFETCH(QString, pasted);

    WindowFixture f;
    QVERIFY(f.prepare());
    // A new user: no settings file, so Russian and the first-run hint.
    QVERIFY(QFile::remove(f.folder.file(QStringLiteral("config/nuv.ini"))));
    QVERIFY(QFile::copy(programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                        f.folder.file(QStringLiteral("lang/nuv_rus.qm"))));
    QVERIFY(f.open());
    Nuv& window = *f.window;
    window.show();
    answerPress("button_cancel");
    window.showFirstRunHint();
    QCOMPARE(f.ui()->label_profile->text(), QStringLiteral("Профиль:"));

    // The first profile, created from the selector.
    ui_support::answerModal([](QWidget* d) {
        child<QLineEdit>(d, "text_profile")->insert(QStringLiteral("Игры"));
        ui_support::press(d, "button_add");
    });
    chooseProfileRow(window, 0);
    QCOMPARE(f.ui()->combo_profile->currentText(), QStringLiteral("Игры"));

    window.on_buttons_setup();
    const QString target = f.folder.file(kind == 6 ? QStringLiteral("Мои программы/game")
                                                   : QStringLiteral("Мои папки"));
    if (kind == 6) {
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        answerFileDialog(target);
    } else if (kind == 7) {
        QVERIFY(QDir().mkpath(target));
        ui_support::answerModal([target](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            dialog->setDirectory(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    } else if (kind == 9) {
        ui_support::answerModal([pasted](QWidget* d) {
            child<QPlainTextEdit>(d, "text_copy")->setPlainText(pasted);
            ui_support::press(d, "button_ok");
        });
    }
    pressModelButton(window, kThumbButton);
    clickEntry(window, actionLabel(kind));
    QCOMPARE(window.profilesPage().buttonAction(kThumbButton), kind);

    // To the tray: the engine starts with what the database holds now.
    ui_support::press(&window, "button_close");
    QVERIFY(!window.isVisible());
    QVERIFY(vsim_hook_count() > 0);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0), 1);

    if (!clicks.isEmpty()) {
        QVERIFY2(vsim_wait_seen(size_t(clicks.size()), kWaitMs),
                 qPrintable(describeSeen().join(QLatin1Char('\n'))));
        QCOMPARE(describeSeen(), clicks);
    } else if (!verb.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(vsim_shell_count() >= 1, kWaitMs);
        const QVector<ShellRequest> requests = shellRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].verb, verb);
        QCOMPARE(requests[0].path, target);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(clipboard(), pasted, kWaitMs);
        QVERIFY2(vsim_wait_seen(4, kWaitMs), qPrintable(describeSeen().join(QLatin1Char('\n'))));
        const QStringList seen = describeSeen();
        const int vDown = seen.indexOf(QRegularExpression(QStringLiteral("key down vk=56 .*inj")));
        QVERIFY2(vDown > 0, qPrintable(seen.join(QLatin1Char('\n'))));
    }

    // Back from the tray: the engine stops, the button reaches the applications again.
    window.on_restore();
    QCOMPARE(vsim_hook_count(), 0);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 0);
}

QTEST_MAIN(TestAssignmentChain)
#include "tst_assignment_chain.moc"
