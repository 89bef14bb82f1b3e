// The real program as the autostart entry starts it ("/min") on a prepared database, on an X
// server of its own: what a side button and a bound key do to the focused window, what
// passes untouched, the profile that follows the focus, and a second start.
#include "action_kind.h"
#include "config_database.h"
#include "modules.h"
#include "program_session.h"
#include "ui_support.h"

#include <QFile>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace program_testing;
using namespace xtesting;

namespace {

constexpr int kWaitMs = 20000;
constexpr int kShownMs = 5000;        // the restored window is shown and focused at once
constexpr uint32_t kXButton2 = 0x20D; // X's button 9
constexpr unsigned kXButton2Button = 9;
constexpr uint32_t kScanF8 = 0x42, kScanF6 = 0x40, kScanA = 0x1E, kScanB = 0x30;
constexpr uint32_t kReleased = 0x01000000;
constexpr unsigned kKeycodeF8 = kScanF8 + 8, kKeycodeF6 = kScanF6 + 8, kKeycodeA = 38,
                   kKeycodeB = 56, kKeycodeV = 55;
constexpr unsigned kKeycodeLeftCtrl = 37;
constexpr unsigned kKeycodeMarker = 52; // Z, bound to nothing
const QString kWindowTitle = QStringLiteral("VANTRO Software");

const QString kStandardText = QStringLiteral("Привет, \"мир\" – it's ✓ 日本 \U0001F600");
const QString kGameText = QStringLiteral("gg – Grüße");

QString keyLine(bool press, unsigned keycode) {
    return QStringLiteral("key %1 %2 ").arg(press ? "press" : "release").arg(keycode);
}

QString pasteLine(const QString& text) {
    return QStringLiteral("paste ") + QString::fromLatin1(text.toUtf8().toHex());
}

QStringList mentioning(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& l : lines)
        if (l.startsWith(prefix)) found << l;
    return found;
}

// Key and button lines only (a paste line is the window's own request).
QStringList inputLines(const QStringList& lines) {
    QStringList input;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("key ")) || l.startsWith(QLatin1String("button ")))
            input << l;
    return input;
}

// The program folder: the program itself, its libraries, one seven-button model, English,
// no first-run hint, and a database with a standard profile and one for "game_window".
bool prepareFolder(ui_support::ProgramFolder& folder) {
    if (!folder.valid() || !folder.copyProgram() || !folder.copyInstalledDb() ||
        !folder.writeDefaultModel() || !folder.writeSettings())
        return false;
    folder.linkLibraries({QStringLiteral("engine.so"), QStringLiteral("capta.so")});

    ConfigDatabase db;
    if (db.initDatabase(folder.path()) != 0) return false;
    if (!db.insertProfile(QStringLiteral("Standard"), QString()) ||
        !db.insertProfile(QStringLiteral("Game"), QStringLiteral("game_window")))
        return false;
    const qint64 standard = db.profileIdByName(QStringLiteral("Standard")).value_or(-1);
    const qint64 game = db.profileIdByName(QStringLiteral("Game")).value_or(-1);
    if (standard < 0 || game < 0) return false;
    db.setActiveProfile(standard);
    if (db.loadKeymap(standard, QString()).table.isEmpty() ||
        db.loadKeymap(game, QString()).table.isEmpty())
        return false;

    if (!db.insertMacro(QStringLiteral("type ab"))) return false;
    const qint64 macro = db.macroIdByName(QStringLiteral("type ab")).value_or(-1);
    if (macro < 0 || !db.createStepsTable(macro) || !db.setMacroData(macro)) return false;
    for (uint32_t code : {kScanA, kScanA | kReleased, kScanB, kScanB | kReleased})
        if (!db.insertStep(macro, 1, code)) return false;

    // F6 runs a script that forks, in either profile; the copy goes on for a moment, then
    // its script ends.
    if (!db.insertMacro(QStringLiteral("fork"))) return false;
    const qint64 fork = db.macroIdByName(QStringLiteral("fork")).value_or(-1);
    if (fork < 0 ||
        !db.setMacroScript(fork, QStringLiteral("import os, time\n"
                                                "pid = os.fork()\n"
                                                "if pid == 0:\n"
                                                "    time.sleep(0.3)\n"
                                                "else:\n"
                                                "    open(r'%1', 'w').write(str(pid))\n")
                                     .arg(folder.file(QStringLiteral("forked.pid")))))
        return false;

    const int paste = static_cast<int>(ActionKind::PasteText);
    return db.setKeymapRow(standard, 6, kScanF6, static_cast<int>(ActionKind::Macro),
                           QStringLiteral("fork")) &&
           db.setKeymapRow(standard, 7, kXButton2, paste, kStandardText) &&
           db.setKeymapRow(standard, 8, kScanF8, static_cast<int>(ActionKind::Macro),
                           QStringLiteral("type ab")) &&
           db.setKeymapRow(game, 6, kScanF6, static_cast<int>(ActionKind::Macro),
                           QStringLiteral("fork")) &&
           db.setKeymapRow(game, 7, kXButton2, paste, kGameText);
}

// The ICCCM state of the window of that name ("Normal", "Iconic"), empty when unknown.
QString windowState(const QString& name) {
    QString id;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                  QLatin1Char('^') + name + QLatin1Char('$')},
                 &id))
        return QString();
    QProcess xprop;
    xprop.start(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), id.section(QLatin1Char('\n'), 0, 0), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(5000)) return QString();
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const int at = out.indexOf(QLatin1String("window state: "));
    return at < 0 ? QString() : out.mid(at + 14).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

class TestX11Program : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pasteTextFromTheThumbButton();
    void boundKeyTypesItsMacro();
    void unboundInputArrivesUnchanged_data();
    void unboundInputArrivesUnchanged();
    void profileFollowsTheFocus_data();
    void profileFollowsTheFocus();
    void forkInAScriptLeavesNothingBehind();
    void secondStartBringsTheWindowForward_data();
    void secondStartBringsTheWindowForward();

private:
    bool startProgram();
    void stopProgram();
    // Taps the marker key and waits for its release: whatever the window was sent before
    // has arrived by then.
    bool settle(TestWindow& window);

    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_, game_;
    std::unique_ptr<ui_support::ProgramFolder> folder_;
    QTemporaryDir gameDir_;
    QProcess program_;
};

bool TestX11Program::startProgram() {
    return startHidden(program_, folder_->program(), kWaitMs);
}

void TestX11Program::stopProgram() {
    program_testing::stopProgram(program_);
}

bool TestX11Program::settle(TestWindow& window) {
    typist_->tap(kKeycodeMarker);
    return window.waitFor(
        [](const QString& l) { return l.startsWith(keyLine(false, kKeycodeMarker)); });
}

void TestX11Program::initTestCase() {
    QString error;
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
    // The application profile's program: the same test window under another file name.
    QVERIFY(gameDir_.isValid());
    const QString game = gameDir_.filePath(QStringLiteral("game_window"));
    QVERIFY(QFile::copy(testWindowProgram(), game));
    QVERIFY(QFile::setPermissions(game, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    game_ = std::make_unique<TestWindow>();
    QVERIFY2(game_->start(game, &error), qPrintable(error));

    folder_ = std::make_unique<ui_support::ProgramFolder>();
    QVERIFY(prepareFolder(*folder_));
    // The engine chooses its first profile for the window that has the focus at its start.
    QVERIFY(window_->focus());
    QVERIFY(startProgram());
    QVERIFY(!windowVisible(kWindowTitle));
}

void TestX11Program::init() {
    QVERIFY(window_->focus());
}

void TestX11Program::cleanupTestCase() {
    stopProgram();
}

void TestX11Program::pasteTextFromTheThumbButton() {
    typist_->click(kXButton2Button);
    QVERIFY2(window_->waitForLine(pasteLine(kStandardText), kWaitMs),
             qPrintable(window_->lines().join('\n')));
    QVERIFY(settle(*window_));
    const QStringList lines = window_->lines();
    // Ctrl+V reached the window; the button itself reached no window.
    QVERIFY2(lines.contains(keyLine(true, kKeycodeLeftCtrl) + "0"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(keyLine(true, kKeycodeV) + "4"), qPrintable(lines.join('\n')));
    QVERIFY2(mentioning(lines, QStringLiteral("button")).isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(game_->lines().isEmpty());
}

void TestX11Program::boundKeyTypesItsMacro() {
    typist_->tap(kKeycodeF8);
    QVERIFY2(window_->waitFor(
                 [](const QString& l) { return l.startsWith(keyLine(false, kKeycodeB)); }, kWaitMs),
             qPrintable(window_->lines().join('\n')));
    QVERIFY(settle(*window_));
    const QStringList expected = {
        keyLine(true, kKeycodeA) + "0",      keyLine(false, kKeycodeA) + "0",
        keyLine(true, kKeycodeB) + "0",      keyLine(false, kKeycodeB) + "0",
        keyLine(true, kKeycodeMarker) + "0", keyLine(false, kKeycodeMarker) + "0"};
    QCOMPARE(inputLines(window_->lines()), expected); // F8 itself never arrives
}

void TestX11Program::unboundInputArrivesUnchanged_data() {
    QTest::addColumn<QList<unsigned>>("keys"); // key codes pressed in order, released reversed
    QTest::addColumn<unsigned>("button");      // then a click of this button, 0 for none
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a letter") << QList<unsigned>{kKeycodeA} << 0u
                              << QStringList{keyLine(true, 38) + "0", keyLine(false, 38) + "0"};
    QTest::newRow("shift and a letter")
        << QList<unsigned>{50, kKeycodeA} << 0u
        << QStringList{keyLine(true, 50) + "0", keyLine(true, 38) + "1", keyLine(false, 38) + "1",
                       keyLine(false, 50) + "1"};
    QTest::newRow("an extended key (Home)")
        << QList<unsigned>{110} << 0u
        << QStringList{keyLine(true, 110) + "0", keyLine(false, 110) + "0"};
    QTest::newRow("F9 beside the bound F8")
        << QList<unsigned>{75} << 0u
        << QStringList{keyLine(true, 75) + "0", keyLine(false, 75) + "0"};
    QTest::newRow("control and F8's neighbour F7")
        << QList<unsigned>{kKeycodeLeftCtrl, 73} << 0u
        << QStringList{keyLine(true, 37) + "0", keyLine(true, 73) + "4", keyLine(false, 73) + "4",
                       keyLine(false, 37) + "4"};
    QTest::newRow("X button 1") << QList<unsigned>{} << 8u
                                << QStringList{"button press 8", "button release 8"};
    QTest::newRow("the left button")
        << QList<unsigned>{} << 1u << QStringList{"button press 1", "button release 1"};
}

void TestX11Program::unboundInputArrivesUnchanged() {
    QFETCH(QList<unsigned>, keys);
    QFETCH(unsigned, button);
    QFETCH(QStringList, expected);
    for (unsigned k : keys) typist_->key(k, true);
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) typist_->key(*it, false);
    if (button) typist_->click(button);
    QVERIFY(settle(*window_));
    QStringList lines = inputLines(window_->lines());
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({keyLine(true, kKeycodeMarker) + "0",
                                                       keyLine(false, kKeycodeMarker) + "0"}));
    QCOMPARE(lines.mid(0, lines.size() - 2), expected);
}

void TestX11Program::profileFollowsTheFocus_data() {
    QTest::addColumn<bool>("gameFocused");
    QTest::addColumn<QString>("text");
    QTest::newRow("the game's window: its profile") << true << kGameText;
    QTest::newRow("another window: the standard profile") << false << kStandardText;
    QTest::newRow("the game's window again") << true << kGameText;
}

void TestX11Program::profileFollowsTheFocus() {
    QFETCH(bool, gameFocused);
    QFETCH(QString, text);
    TestWindow& focused = gameFocused ? *game_ : *window_;
    QVERIFY(focused.focus());
    // The engine looks at the focus again while it is idle, within about 50 ms: until then a
    // press may still paste the other profile's text. Each press pastes exactly once.
    QString pasted;
    for (int press = 0; press < 100 && pasted != pasteLine(text); ++press) {
        focused.clear();
        typist_->click(kXButton2Button);
        QVERIFY2(focused.waitFor([](const QString& l) { return l.startsWith("paste "); }, kWaitMs),
                 qPrintable(focused.lines().join('\n')));
        pasted = mentioning(focused.lines(), QStringLiteral("paste ")).value(0);
        QVERIFY2(pasted == pasteLine(kGameText) || pasted == pasteLine(kStandardText),
                 qPrintable(pasted));
    }
    QCOMPARE(pasted, pasteLine(text));
    // Once followed, the profile stays while the focus stays.
    focused.clear();
    typist_->click(kXButton2Button);
    QVERIFY(focused.waitFor([](const QString& l) { return l.startsWith("paste "); }, kWaitMs));
    QVERIFY(settle(focused));
    QVERIFY(mentioning(focused.lines(), QStringLiteral("button")).isEmpty());
    QCOMPARE(mentioning(focused.lines(), QStringLiteral("paste ")), QStringList{pasteLine(text)});
}

QByteArray fileText(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether a process still runs (a zombie has ended).
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

void TestX11Program::forkInAScriptLeavesNothingBehind() {
    const QString pidFile = folder_->file(QStringLiteral("forked.pid"));
    QFile::remove(pidFile);
    typist_->tap(kKeycodeF6);
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT((pid = fileText(pidFile).toLongLong()) > 0, kWaitMs);
    struct Reaper {
        qint64 pid;
        ~Reaper() {
            if (processRuns(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    } reaper{pid};
    // The copy ends with its script, without returning into the program.
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 10000);

    // The program's own engine goes on: a bound key plays its macro, nothing is held down.
    window_->clear();
    typist_->tap(kKeycodeF8);
    QVERIFY2(window_->waitFor(
                 [](const QString& l) { return l.startsWith(keyLine(false, kKeycodeB)); }, kWaitMs),
             qPrintable(window_->lines().join('\n')));
    QVERIFY(settle(*window_));
    QCOMPARE(inputLines(window_->lines()).size(), 6);

    // Nothing holds the instance lock or the database: the next start goes through at once.
    stopProgram();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(startProgram());
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!windowVisible(kWindowTitle));
}

void TestX11Program::secondStartBringsTheWindowForward_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("without a window manager") << false;
    QTest::newRow("with a window manager (openbox)") << true;
}

void TestX11Program::secondStartBringsTheWindowForward() {
    QFETCH(bool, windowManager);
    QProcess wm;
    // The window manager and its program go at the end of the row, however it ends.
    struct Cleanup {
        TestX11Program* test;
        QProcess& wm;
        ~Cleanup() {
            if (wm.state() == QProcess::NotRunning) return;
            test->stopProgram();
            wm.terminate();
            wm.waitForFinished(kWaitMs);
        }
    } cleanup{this, wm};
    if (windowManager) {
        // A fresh instance under the window manager, hidden to the tray again.
        stopProgram();
        wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(wm.waitForStarted(kWaitMs), "openbox is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), kWaitMs);
        QVERIFY(startProgram());
        QVERIFY(!windowVisible(kWindowTitle));
    }
    QVERIFY(window_->focus());
    QVERIFY(focusedWindowName() != kWindowTitle);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(folder_->program(), QStringList());
    QVERIFY(second.waitForFinished(kWaitMs));
    QCOMPARE(second.exitCode(), 254);
    QCOMPARE(program_.state(), QProcess::Running);
    // Under a window manager the window comes back neither iconified nor behind another;
    // without one it still gets the keyboard focus although the request came over a socket.
    QTRY_VERIFY_WITH_TIMEOUT(windowVisible(kWindowTitle), kShownMs);
    if (windowManager) {
        QTRY_COMPARE_WITH_TIMEOUT(windowState(kWindowTitle), QStringLiteral("Normal"), kShownMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), kWindowTitle, kShownMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(focusedWindowName(), kWindowTitle, kShownMs);

    // Shown again, the engine is stopped: the bound key reaches the focused window.
    QVERIFY(window_->focus());
    typist_->tap(kKeycodeF8);
    QVERIFY2(
        window_->waitFor([](const QString& l) { return l.startsWith(keyLine(false, kKeycodeF8)); },
                         kWaitMs),
        qPrintable(window_->lines().join('\n')));
}

VORNIK_OWN_X_TEST_MAIN(TestX11Program)
#include "tst_x11_program.moc"
