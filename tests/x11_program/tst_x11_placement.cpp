// Where the real program's popups and dialogs open, read from the X server: under no window
// manager, openbox and xfwm4, on the first start (with its hint), after hiding and restoring
// and after the window was dragged by its title. Every popup opens at its selector and every
// dialog over the middle of the window it belongs to.
#include "config_database.h"
#include "program_session.h"
#include "ui_support.h"

#include <QDir>
#include <QRect>
#include <QStandardPaths>
#include <QtTest>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace program_testing;
using namespace xtesting;

namespace {

constexpr int kWaitMs = 20000;
const QString kMainTitle = QStringLiteral("VANTRO Software");
const QString kSettingsTitle = QStringLiteral("Settings");
const QString kHintTitle = QStringLiteral("Action");

// Places in the forms (main_dialog.ui, settings_dialog.ui, action_dialog.ui), relative to
// their window.
const QRect kProfileSelector(550, 49, 230, 40);
const QRect kModelSelector(120, 50, 200, 40);
const QRect kLanguageSelector(260, 110, 190, 40);
const QPoint kSettingsButton(730, 560);
const QPoint kMainCloseButton(780, 22);
const QPoint kSettingsCloseButton(525, 15);
const QPoint kHintCloseButton(410, 15);
const QPoint kTitle(300, 20);

// Qt centres a dialog on its parent allowing for a title bar and border the frameless
// windows lack: the middle of a dialog lies this far from the middle of its parent at most.
constexpr int kCentreSlackX = 16, kCentreSlackY = 48;

// The root geometry of the window, as the server has it; empty when it is not mapped.
QRect serverGeometry(Display* d, Window w) {
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return QRect();
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

// The mapped windows of exactly that name (a popup: wider than a pixel).
QList<Window> mappedWindows(const QString& name) {
    QString ids;
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QLatin1Char('^') + name + QLatin1Char('$')},
            &ids);
    QList<Window> found;
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        found << id.toULong();
    return found;
}

// The program's mapped popups: windows on the root that no window manager handles
// (override-redirect), of the program's class.
QList<QRect> popups(Display* d) {
    QList<QRect> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
            !a.override_redirect || a.width <= 1)
            continue;
        XClassHint hint{};
        if (!XGetClassHint(d, children[i], &hint)) continue;
        if (hint.res_class && qstrcmp(hint.res_class, "vornik") == 0)
            found << QRect(a.x, a.y, a.width, a.height);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

class TestX11Placement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void popupsAndDialogsOpenByTheWindow_data();
    void popupsAndDialogsOpenByTheWindow();

private:
    // The geometry of the mapped window of that name, once there is one.
    QRect waitForWindow(const QString& name);
    bool waitUntilGone(const QString& name);
    // The geometry of the one popup, once there is one; whether all popups have closed.
    QRect waitForPopup();
    bool waitUntilNoPopup();
    void clickAt(const QPoint& at);
    // The selector's popup opens at it: its left edge under the selector's, across its middle.
    void checkPopup(const QRect& owner, const QRect& selector, const char* what);
    // The dialog's middle lies over the middle of owner.
    void checkCentred(const QRect& owner, const QRect& dialog, const char* what);
    // Opens and closes the profile selector, the Settings dialog and its language selector.
    void checkAll(const char* when);

    std::unique_ptr<Typist> typist_;
    std::unique_ptr<ui_support::ProgramFolder> folder_;
    QTemporaryDir wmHome_;
    QProcess program_, wm_;
};

QRect TestX11Placement::waitForWindow(const QString& name) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs) {
        for (Window w : mappedWindows(name)) {
            const QRect r = serverGeometry(typist_->display(), w);
            if (r.width() > 1 && r.height() > 1) return r;
        }
        QTest::qWait(20);
    }
    return QRect();
}

QRect TestX11Placement::waitForPopup() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs) {
        const QList<QRect> open = popups(typist_->display());
        if (open.size() == 1) return open.first();
        QTest::qWait(20);
    }
    return QRect();
}

bool TestX11Placement::waitUntilNoPopup() {
    QElapsedTimer clock;
    clock.start();
    while (!popups(typist_->display()).isEmpty()) {
        if (clock.elapsed() >= kWaitMs) return false;
        QTest::qWait(20);
    }
    return true;
}

bool TestX11Placement::waitUntilGone(const QString& name) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs) {
        bool any = false;
        for (Window w : mappedWindows(name))
            any = any || serverGeometry(typist_->display(), w).width() > 1;
        if (!any) return true;
        QTest::qWait(20);
    }
    return false;
}

void TestX11Placement::clickAt(const QPoint& at) {
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
}

void TestX11Placement::checkPopup(const QRect& owner, const QRect& selector, const char* what) {
    const QRect at = selector.translated(owner.topLeft());
    clickAt(at.center());
    const QRect popup = waitForPopup();
    QVERIFY2(!popup.isEmpty(), what);
    const QString detail = QStringLiteral("%1: popup %2, selector %3")
                               .arg(QLatin1String(what), describe(popup), describe(at));
    QVERIFY2(qAbs(popup.left() - at.left()) <= 1, qPrintable(detail));
    QVERIFY2(popup.top() <= at.center().y() && popup.bottom() >= at.center().y(),
             qPrintable(detail));
    typist_->tap(9); // Escape closes the popup
    QVERIFY2(waitUntilNoPopup(), what);
}

void TestX11Placement::checkCentred(const QRect& owner, const QRect& dialog, const char* what) {
    const QPoint off = dialog.center() - owner.center();
    const QString detail = QStringLiteral("%1: dialog %2 over %3")
                               .arg(QLatin1String(what), describe(dialog), describe(owner));
    QVERIFY2(qAbs(off.x()) <= kCentreSlackX && qAbs(off.y()) <= kCentreSlackY, qPrintable(detail));
}

void TestX11Placement::checkAll(const char* when) {
    const QRect main = waitForWindow(kMainTitle);
    QVERIFY2(!main.isEmpty(), when);
    checkPopup(main, kProfileSelector, when);
    if (QTest::currentTestFailed()) return;
    checkPopup(main, kModelSelector, when);
    if (QTest::currentTestFailed()) return;
    clickAt(main.topLeft() + kSettingsButton);
    const QRect settings = waitForWindow(kSettingsTitle);
    QVERIFY2(!settings.isEmpty(), when);
    checkCentred(main, settings, when);
    if (QTest::currentTestFailed()) return;
    checkPopup(settings, kLanguageSelector, when);
    if (QTest::currentTestFailed()) return;
    clickAt(settings.topLeft() + kSettingsCloseButton);
    QVERIFY2(waitUntilGone(kSettingsTitle), when);
}

void TestX11Placement::initTestCase() {
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    QVERIFY(wmHome_.isValid());
}

void TestX11Placement::cleanup() {
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(kWaitMs);
    }
    if (wm_.state() != QProcess::NotRunning) {
        const pid_t group = static_cast<pid_t>(wm_.processId());
        ::kill(-group, SIGTERM);
        if (!wm_.waitForFinished(kWaitMs)) {
            ::kill(-group, SIGKILL);
            wm_.waitForFinished(kWaitMs);
        }
    }
    folder_.reset();
}

void TestX11Placement::popupsAndDialogsOpenByTheWindow_data() {
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("without a window manager") << QString() << QStringList();
    QTest::newRow("openbox") << QStringLiteral("openbox")
                             << QStringList{QStringLiteral("openbox"),
                                            QStringLiteral("--sm-disable")};
    // xfwm4 keeps its settings in xfconf, which it reaches over a session bus of its own.
    QTest::newRow("xfwm4") << QStringLiteral("xfwm4")
                           << QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                                          QStringLiteral("xfwm4"),
                                          QStringLiteral("--compositor=off"),
                                          QStringLiteral("--sm-client-disable")};
}

void TestX11Placement::popupsAndDialogsOpenByTheWindow() {
    QFETCH(QString, windowManager);
    QFETCH(QStringList, command);
    if (!command.isEmpty()) {
        for (const QString& tool : {command.first(), windowManager})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + " is not installed"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The window manager's own settings stay out of the user's folders.
        env.insert(QStringLiteral("HOME"), wmHome_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), wmHome_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), wmHome_.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")); // no accessibility bus
        wm_.setProcessEnvironment(env);
        // A session of its own: what it starts (a bus, its settings service) ends with it.
        wm_.setStandardOutputFile(QProcess::nullDevice());
        wm_.setStandardErrorFile(QProcess::nullDevice());
        wm_.start(QStringLiteral("setsid"), command);
        QVERIFY(wm_.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), kWaitMs);
    } else {
        QVERIFY(!windowManagerRuns());
    }

    // A first start: the hint opens over the window as soon as it is shown.
    folder_ = std::make_unique<ui_support::ProgramFolder>();
    QVERIFY(folder_->valid() && folder_->copyProgram() && folder_->copyInstalledDb() &&
            folder_->writeDefaultModel() &&
            folder_->writeSettings(QStringLiteral("eng"), QStringLiteral("default"), 1));
    folder_->linkLibraries({QStringLiteral("engine.so"), QStringLiteral("capta.so")});
    {
        ConfigDatabase db; // the profile selector lists two
        QVERIFY(db.initDatabase(folder_->path()) == 0);
        QVERIFY(db.insertProfile(QStringLiteral("Standard"), QString()));
        QVERIFY(db.insertProfile(QStringLiteral("Game"), QStringLiteral("game_window")));
    }
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(folder_->program(), QStringList());
    QVERIFY(program_.waitForStarted(kWaitMs));
    const QRect hint = waitForWindow(kHintTitle);
    QVERIFY(!hint.isEmpty());
    const QRect first = waitForWindow(kMainTitle);
    QVERIFY(!first.isEmpty());
    checkCentred(first, hint, "the first-run hint");
    clickAt(hint.topLeft() + kHintCloseButton);
    QVERIFY(waitUntilGone(kHintTitle));
    checkAll("first start");
    if (QTest::currentTestFailed()) return;

    for (int round = 1; round <= 2; ++round) {
        const QRect main = waitForWindow(kMainTitle);
        clickAt(main.topLeft() + kMainCloseButton);
        QVERIFY(waitUntilGone(kMainTitle));
        QProcess second;
        second.start(folder_->program(), QStringList());
        QVERIFY(second.waitForFinished(kWaitMs));
        QCOMPARE(second.exitCode(), 254);
        checkAll(round == 1 ? "restored once" : "restored twice");
        if (QTest::currentTestFailed()) return;
    }

    // Dragged by its title, the window goes exactly as far as the pointer.
    const QRect before = waitForWindow(kMainTitle);
    const QPoint grip = before.topLeft() + kTitle;
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(grip.x()),
                     QString::number(grip.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (const QPoint step : {QPoint(20, 10), QPoint(40, 25), QPoint(60, 40)})
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(grip.x() + step.x()),
                         QString::number(grip.y() + step.y())}));
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(waitForWindow(kMainTitle).topLeft(),
                              before.topLeft() + QPoint(60, 40), kWaitMs);
    checkAll("dragged by its title");
    if (QTest::currentTestFailed()) return;

    // Asked to quit, the program ends as from its tray menu.
    QProcess quit;
    quit.start(folder_->program(), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(kWaitMs));
    QCOMPARE(quit.exitCode(), 0);
    QVERIFY(program_.waitForFinished(kWaitMs));
    QCOMPARE(program_.exitCode(), 0);
}

VORNIK_OWN_LARGE_X_TEST_MAIN(TestX11Placement)
#include "tst_x11_placement.moc"
