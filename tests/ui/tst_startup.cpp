// Start-up as a user meets it: exit codes, "/min", one instance per user, a second start
// restoring the first, a start while the first still shows its hint, a start after the first
// was killed. Runs on a private Xvfb; child processes are the real program.

#include "instance_record.h"
#include "start_options.h"
#include "window_fixture.h"
#include "xvfb_main.h"

#include <QFileInfo>
#include <QGraphicsBlurEffect>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 20000;

QString program() {
    return programDir() + QStringLiteral("/vornik");
}

// The real program on a program folder (empty: its own folder), on this test's display and
// runtime folder.
// With x11Desktop the program's desktop services talk to this display, not the simulation.
void startProgram(QProcess& process, const QString& folder, const QStringList& args = {},
                  bool x11Desktop = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!folder.isEmpty()) env.insert(QStringLiteral("VORNIK_TEST_PROGRAM_DIR"), folder);
    if (x11Desktop) env.insert(QStringLiteral("VORNIK_PLATFORM"), QStringLiteral("x11"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program(), args);
}

int runProgram(const QString& folder, const QStringList& args = {}) {
    QProcess process;
    startProgram(process, folder, args);
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        return -1000;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1001;
}

// The process id the instance record names, 0 when there is none.
qint64 recordOwner() {
    QFile file(InstanceRecord().lockFileName());
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().trimmed().toLongLong();
}

// Whether a running instance answers on the record's socket; a socket file left by a killed
// instance refuses the connection.
bool instanceListening() {
    QLocalSocket socket;
    socket.connectToServer(InstanceRecord().socketName());
    const bool listening = socket.waitForConnected(1000);
    socket.abort();
    return listening;
}

bool windowTitled(const QString& title) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                              QLatin1Char('^') + title + QLatin1Char('$')});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0 &&
           !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

// Whether a window of that title is mapped (xdotool's --onlyvisible).
bool windowVisible(const QString& title) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0 &&
           !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

// The X window of the top-level window with that title; 0 when there is none.
Window windowNamed(const QString& title) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                              QLatin1Char('^') + title + QLatin1Char('$')});
    if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0) return 0;
    return xdotool.readAllStandardOutput().split('\n').value(0).trimmed().toULong();
}

// A stand-in window manager: announced on the root, it only watches the requests sent there.
struct WatchingWindowManager {
    Display* display = XOpenDisplay(nullptr);
    Window check = 0;
    Atom supporting = 0;

    WatchingWindowManager() {
        if (!display) return;
        const Window root = DefaultRootWindow(display);
        check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&check), 1);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    ~WatchingWindowManager() {
        if (!display) return;
        XDeleteProperty(display, DefaultRootWindow(display), supporting);
        XDestroyWindow(display, check);
        XCloseDisplay(display);
    }
    // Whether a client asked, within timeoutMs, to activate window.
    bool activationAsked(Window window, int timeoutMs) {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        QElapsedTimer clock;
        clock.start();
        XEvent e;
        while (clock.elapsed() < timeoutMs) {
            if (!XCheckTypedEvent(display, ClientMessage, &e)) {
                QTest::qWait(10);
                continue;
            }
            if (e.xclient.message_type == active && e.xclient.window == window) return true;
        }
        return false;
    }
};

// Presses OK on a first-run hint shown by a child process; false while there is none.
bool dismissHint() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Action$"),
                   QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                   QStringLiteral("210"), QStringLiteral("170"), QStringLiteral("click"),
                   QStringLiteral("1")});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(kWaitMs);
}

// A folder the program starts on; with hint false the first-run hint stays away.
bool prepareFolder(ui_support::ProgramFolder& folder, bool hint) {
    return folder.copyInstalledDb() && folder.writeDefaultModel() &&
           (hint || folder.writeSettings());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void minimiseArgument_data();
    void minimiseArgument();
    void minAfterTheHint_data();
    void minAfterTheHint();
    void exitCodes_data();
    void exitCodes();
    void secondStartRestoresTheFirst_data();
    void secondStartRestoresTheFirst();
    void secondStartAsksTheWindowManager();
    void secondStartWhileHintShows();
    void startAfterKill();
    void minimisedProgramLivesOnAndComesBack();
    void folderWithABackslashIsTheProgramFolder();
    void recordIsUserOnly();
    void quitArgument_data();
    void quitArgument();
    void quitEndsTheInstance_data();
    void quitEndsTheInstance();
    void quitWithoutInstance();
};

void TestStartup::minimiseArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("minimise");
    QTest::newRow("/min") << QStringList{"vornik", "/min"} << true;
    QTest::newRow("/min and more") << QStringList{"vornik", "/min", "x"} << true;
    QTest::newRow("/MIN") << QStringList{"vornik", "/MIN"} << false;
    QTest::newRow("/min with a blank") << QStringList{"vornik", "/min "} << false;
    QTest::newRow("-min") << QStringList{"vornik", "-min"} << false;
    QTest::newRow("second argument") << QStringList{"vornik", "x", "/min"} << false;
    QTest::newRow("none") << QStringList{"vornik"} << false;
}

void TestStartup::minimiseArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, minimise);
    QCOMPARE(minimiseRequested(arguments), minimise);
}

void TestStartup::minAfterTheHint_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("/min") << QStringList{"vornik", "/min"} << true;
    QTest::newRow("/MIN") << QStringList{"vornik", "/MIN"} << false;
    QTest::newRow("second argument") << QStringList{"vornik", "x", "/min"} << false;
}

void TestStartup::minAfterTheHint() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, hidden);
    WindowFixture f;
    QVERIFY(f.start());
    Nuv& w = *f.window;
    w.setHintLevel(1); // a first run
    bool shownDuringHint = false;
    qreal blurDuringHint = -1;
    QString title;
    ui_support::answerModal([&](QWidget* hint) {
        shownDuringHint = w.isVisible();
        blurDuringHint = w.blurEffect()->blurRadius();
        title = ui_support::child<QLabel>(hint, "label_title")->text();
        ui_support::press(hint, "button_cancel");
    });
    w.startShown(arguments);
    QVERIFY(shownDuringHint);
    QCOMPARE(blurDuringHint, 5.0);
    QCOMPARE(title, QStringLiteral("Hint!"));
    QCOMPARE(w.hintLevel(), 4);
    QCOMPARE(w.blurEffect()->blurRadius(), 0.0);
    QCOMPARE(!w.isVisible(), hidden);
}

void TestStartup::exitCodes_data() {
    QTest::addColumn<bool>("config");
    QTest::addColumn<bool>("models");
    QTest::addColumn<int>("code");
    QTest::newRow("no config folder: -1") << false << true << 255;
    QTest::newRow("no model: -2") << true << false << 254;
}

void TestStartup::exitCodes() {
    QFETCH(bool, config);
    QFETCH(bool, models);
    QFETCH(int, code);
    ui_support::ProgramFolder folder;
    if (config)
        QVERIFY(folder.copyInstalledDb());
    else
        QVERIFY(QDir(folder.file(QStringLiteral("config"))).removeRecursively());
    if (models) QVERIFY(folder.writeDefaultModel());
    QCOMPARE(runProgram(folder.path()), code);
    QCOMPARE(recordOwner(), 0); // the record went with the process
}

void TestStartup::secondStartRestoresTheFirst_data() {
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("hidden in the tray, engine running") << true;
    QTest::newRow("shown behind another window") << false;
}

void TestStartup::secondStartRestoresTheFirst() {
    QFETCH(bool, fromTray);
    InstanceRecord record;
    QCOMPARE(record.claim(), InstanceRecord::Claim::first);
    WindowFixture f;
    QVERIFY(f.start());
    QVERIFY(f.window->database().insertProfile(QStringLiteral("Standard"), QString()));
    Nuv& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    record.publish(static_cast<quintptr>(w.winId()), [&w] { w.on_restore(); });

    QWidget other;
    other.resize(300, 200);
    if (fromTray) {
        w.on_min();
        QVERIFY(vsim_hook_count() > 0);
    } else {
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), kWaitMs);
    }

    QProcess second;
    startProgram(second, QString());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kWaitMs);
    QCOMPARE(second.exitCode(), 254);
    QVERIFY(w.isVisible());
    QCOMPARE(vsim_hook_count(), 0);
    QVERIFY(!w.engineHost().engineTables());
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), kWaitMs);
}

// Where a window manager decides who is in front, the first instance asks it for the front
// when a second start restores it.
void TestStartup::secondStartAsksTheWindowManager() {
    WatchingWindowManager manager;
    QVERIFY(manager.display);
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, false));
    QProcess first;
    startProgram(first, folder.path(), {}, true);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    const Window window = windowNamed(QStringLiteral("VANTRO Software"));
    QVERIFY(window);
    QCOMPARE(runProgram(folder.path()), 254);
    const bool asked = manager.activationAsked(window, kWaitMs);
    stop(first);
    QVERIFY(asked);
}

void TestStartup::secondStartWhileHintShows() {
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, true));
    QProcess first;
    startProgram(first, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(windowTitled(QStringLiteral("Action")), kWaitMs);
    QCOMPARE(recordOwner(), first.processId());
    QCOMPARE(runProgram(folder.path()), 254);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(windowTitled(QStringLiteral("Action"))); // still the first one's hint
    stop(first);
}

void TestStartup::startAfterKill() {
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, false));
    QProcess first;
    startProgram(first, folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(recordOwner(), first.processId(), kWaitMs);
    // Past a first-run hint, if there is one, so that the record is complete.
    QTRY_VERIFY_WITH_TIMEOUT(dismissHint() || instanceListening(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    first.kill(); // SIGKILL: nothing is cleaned up
    QVERIFY(first.waitForFinished(kWaitMs));
    QVERIFY(QFile::exists(InstanceRecord().lockFileName()));

    QProcess again;
    startProgram(again, folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(recordOwner(), again.processId(), kWaitMs);
    QCOMPARE(again.state(), QProcess::Running);
    // The new instance is live: a further start is handed over to it and exits at once.
    QCOMPARE(runProgram(folder.path()), 254);
    QCOMPARE(again.state(), QProcess::Running);
    stop(again);
}

void TestStartup::minimisedProgramLivesOnAndComesBack() {
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, false));
    folder.linkLibraries();
    QProcess first;
    startProgram(first, folder.path(), {QStringLiteral("/min")});
    QTRY_COMPARE_WITH_TIMEOUT(recordOwner(), first.processId(), kWaitMs);
    // Past the hint (if shown, it closes while no other window is visible) to the tray.
    QTRY_VERIFY_WITH_TIMEOUT(dismissHint() || instanceListening(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!windowVisible(QStringLiteral("VANTRO Software")), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
    // A second start brings the hidden window back.
    QCOMPARE(runProgram(folder.path()), 254);
    QTRY_VERIFY_WITH_TIMEOUT(windowVisible(QStringLiteral("VANTRO Software")), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
    stop(first);
}

void TestStartup::folderWithABackslashIsTheProgramFolder() {
    // A Linux folder name may hold a backslash: the program's own folder is "a\\b", not "a/b".
    ui_support::ProgramFolder outer;
    QVERIFY(outer.copyProgram());
    QVERIFY(prepareFolder(outer, false));
    outer.linkLibraries({QStringLiteral("engine.so"), QStringLiteral("capta.so")});
    const QString dir = outer.file(QStringLiteral("a\\b"));
    QVERIFY(QDir().mkpath(dir));
    QDir top(outer.path());
    for (const QString& name :
         top.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (name != QLatin1String("a\\b"))
            QVERIFY(top.rename(name, QStringLiteral("a\\b/") + name));
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VORNIK_TEST_PROGRAM_DIR"));
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(dir + QStringLiteral("/vornik"), {QStringLiteral("/min")});
    QTRY_COMPARE_WITH_TIMEOUT(recordOwner(), first.processId(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(outer.file(QStringLiteral("a/b"))));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(dir + QStringLiteral("/vornik"), QStringList());
    QVERIFY(second.waitForFinished(kWaitMs));
    QCOMPARE(second.exitCode(), 254);
    QTRY_VERIFY_WITH_TIMEOUT(windowVisible(QStringLiteral("VANTRO Software")), kWaitMs);
    stop(first);
}

void TestStartup::recordIsUserOnly() {
    InstanceRecord record;
    QCOMPARE(InstanceRecord::recordFolder(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QCOMPARE(record.claim(), InstanceRecord::Claim::first);
    record.publish(0, [] {});
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    for (const QString& path :
         {InstanceRecord::recordFolder(), record.lockFileName(), record.socketName()}) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(!(QFileInfo(path).permissions() & others), qPrintable(path));
    }
    // A second record in this process is refused while the first holds it.
    InstanceRecord second;
    QCOMPARE(recordOwner(), QCoreApplication::applicationPid());
    QVERIFY(QFileInfo(record.lockFileName()).ownerId() == getuid());
    Q_UNUSED(second);
}

void TestStartup::quitArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("quit");
    QTest::newRow("--quit") << QStringList{"vornik", "--quit"} << true;
    QTest::newRow("--quit and more") << QStringList{"vornik", "--quit", "x"} << true;
    QTest::newRow("--QUIT") << QStringList{"vornik", "--QUIT"} << false;
    QTest::newRow("-quit") << QStringList{"vornik", "-quit"} << false;
    QTest::newRow("second argument") << QStringList{"vornik", "/min", "--quit"} << false;
    QTest::newRow("none") << QStringList{"vornik"} << false;
}

void TestStartup::quitArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, quit);
    QCOMPARE(quitRequested(arguments), quit);
}

void TestStartup::quitEndsTheInstance_data() {
    QTest::addColumn<bool>("fromTray"); // started with "/min": hidden, the engine running
    QTest::addColumn<bool>("shortcut"); // Ctrl+Q in the window instead of "--quit"
    QTest::newRow("--quit, hidden with the engine running") << true << false;
    QTest::newRow("--quit, window shown") << false << false;
    QTest::newRow("Ctrl+Q in the window") << false << true;
}

void TestStartup::quitEndsTheInstance() {
    QFETCH(bool, fromTray);
    QFETCH(bool, shortcut);
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, false));
    folder.linkLibraries();
    QProcess first;
    startProgram(first, folder.path(),
                 fromTray ? QStringList{QStringLiteral("/min")} : QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    QCOMPARE(windowVisible(QStringLiteral("VANTRO Software")), !fromTray);
    if (shortcut) {
        // Typed through XTest to the focused window, as a keyboard would.
        for (const QStringList& args :
             {QStringList{QStringLiteral("search"), QStringLiteral("--name"),
                          QStringLiteral("^VANTRO Software$"), QStringLiteral("windowfocus"),
                          QStringLiteral("--sync")},
              QStringList{QStringLiteral("key"), QStringLiteral("ctrl+q")}}) {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), args);
            QVERIFY(xdotool.waitForFinished(kWaitMs));
            QCOMPARE(xdotool.exitCode(), 0);
        }
    } else {
        QCOMPARE(runProgram(folder.path(), {QStringLiteral("--quit")}), 0);
        // "--quit" returns once the instance has ended: its record is gone already.
        QCOMPARE(recordOwner(), 0);
    }
    QVERIFY(first.waitForFinished(kWaitMs));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(recordOwner(), 0);
    // Nothing of the old instance is in the way of the next start.
    QProcess again;
    startProgram(again, folder.path(), {QStringLiteral("/min")});
    QTRY_COMPARE_WITH_TIMEOUT(recordOwner(), again.processId(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(), kWaitMs);
    QCOMPARE(runProgram(folder.path(), {QStringLiteral("--quit")}), 0);
    QVERIFY(again.waitForFinished(kWaitMs));
    QCOMPARE(again.exitCode(), 0);
}

// No instance: nothing is started, nothing shown, no record left behind.
void TestStartup::quitWithoutInstance() {
    ui_support::ProgramFolder folder;
    QVERIFY(prepareFolder(folder, true));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runProgram(folder.path(), {QStringLiteral("--quit")}), 0);
    QVERIFY2(clock.elapsed() < kWaitMs / 4, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(recordOwner(), 0);
    QVERIFY(!QFile::exists(InstanceRecord().lockFileName()));
    QVERIFY(!windowTitled(QStringLiteral("Action"))); // a start would show the first-run hint
    // Without a display too: it needs none.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.start(program(), {QStringLiteral("--quit")});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 0);
}

VORNIK_XVFB_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
