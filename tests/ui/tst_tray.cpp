// Desktops with and without a tray: the first-run hint says how the window comes back and how
// the program ends where there is no tray, and the icon docks in a tray that appears later.
// A stand-in tray host on a private Xvfb: it owns the tray selection and announces it as the
// system tray protocol says.

#include "window_fixture.h"
#include "xvfb_main.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int kWaitMs = 20000;
const QString kTrayHint = QStringLiteral(
    "To autostart the program, please set option \nin the settings. To apply modified settings, "
    "\nminimize the program to tray by clicking on the cross.");

class TrayHost {
public:
    TrayHost() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        const Window root = DefaultRootWindow(display_);
        owner_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
        opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(display_, selection, owner_, CurrentTime);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = root;
        e.xclient.message_type = XInternAtom(display_, "MANAGER", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = static_cast<long>(selection);
        e.xclient.data.l[2] = static_cast<long>(owner_);
        XSendEvent(display_, root, False, StructureNotifyMask, &e);
        XSync(display_, False);
    }
    ~TrayHost() {
        if (!display_) return;
        XDestroyWindow(display_, owner_);
        XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // Whether an icon asked to dock (SYSTEM_TRAY_REQUEST_DOCK) within timeoutMs.
    bool dockRequested(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        XEvent e;
        while (clock.elapsed() < timeoutMs) {
            if (!XCheckTypedWindowEvent(display_, owner_, ClientMessage, &e)) {
                QTest::qWait(10);
                continue;
            }
            if (e.xclient.message_type == opcode_ && e.xclient.data.l[1] == 0) return true;
        }
        return false;
    }

private:
    Display* display_ = nullptr;
    Window owner_ = 0;
    Atom opcode_ = 0;
};

// The text of the first-run hint the window shows.
QString hintText(Nuv& w) {
    w.setHintLevel(1);
    QString text;
    ui_support::answerModal([&](QWidget* hint) {
        text = ui_support::child<QLabel>(hint, "label_text")->text();
        ui_support::press(hint, "button_cancel");
    });
    w.showFirstRunHint();
    return text;
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT

private slots:
    void hintFollowsTheTray_data();
    void hintFollowsTheTray();
    void iconDocksInATrayThatComesLater();
};

void TestTray::hintFollowsTheTray_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("language");
    QTest::newRow("with a tray") << true << QStringLiteral("eng");
    QTest::newRow("without a tray") << false << QStringLiteral("eng");
    QTest::newRow("without a tray, in Russian") << false << QStringLiteral("rus");
}

void TestTray::hintFollowsTheTray() {
    QFETCH(bool, tray);
    QFETCH(QString, language);
    std::unique_ptr<TrayHost> host;
    if (tray) {
        host = std::make_unique<TrayHost>();
        QVERIFY(host->ok());
    }
    QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), tray, kWaitMs);
    WindowFixture f;
    QVERIFY(f.startIn(language));
    f.window->show();
    const QString text = hintText(*f.window);
    if (tray) {
        QCOMPARE(text, kTrayHint);
    } else {
        // How the window comes back and how the program ends, in the window's language.
        QVERIFY2(text.contains(QStringLiteral("Ctrl+Q")), qPrintable(text));
        QVERIFY2(text.contains(language == QLatin1String("rus") ? QStringLiteral("Выход")
                                                                : QStringLiteral("Quit")),
                 qPrintable(text));
        QVERIFY2(text != kTrayHint && !text.contains(QStringLiteral("tray")), qPrintable(text));
    }
}

void TestTray::iconDocksInATrayThatComesLater() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    WindowFixture f;
    QVERIFY(f.start(false));
    QVERIFY(f.window->trayIcon());
    TrayHost host;
    QVERIFY(host.ok());
    QVERIFY(host.dockRequested(kWaitMs));
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

VORNIK_XVFB_TEST_MAIN(TestTray)
#include "tst_tray.moc"
