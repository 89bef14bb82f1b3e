// The program as the .deb installs it, without installing anything into the machine: the
// package unpacked into a temporary root made read-only, the launcher started there on an X
// server of the test's own with a temporary data home. The first start seeds the data folder,
// a profile made in the window lands there, a button bound there acts after hiding, and a
// second start brings the window back, autostart is registered with the launcher, and
// "--quit" ends it.
#include "action_dialog.h"
#include "action_kind.h"
#include "config_database.h"
#include "profile_dialog.h"
#include "program_session.h"
#include "ui_main_dialog.h"
#include "ui_settings_dialog.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <memory>
#include <unistd.h>

using namespace program_testing;
using namespace xtesting;

namespace {

constexpr int kWaitMs = 20000;
constexpr unsigned kXButton2Button = 9;
constexpr uint32_t kXButton2 = 0x20D;
constexpr unsigned kKeycodeReturn = 36;
// "desk" on the server's US layout.
const QList<unsigned> kTypedName = {40, 26, 39, 45};
const QString kProfileName = QStringLiteral("desk");
const QString kPasted = QStringLiteral("из папки данных");

// Window names in either interface language (a first start is in Russian).
const QString kMainWindow = QStringLiteral("^(VANTRO Software|Программа VANTRO)$");
const QString kMessage = QStringLiteral("^(Action|Действие)$");
const QString kProfileWindow = QStringLiteral("^(Create profile|Создать профиль)$");
const QString kSettingsWindow = QStringLiteral("^(Settings|Настройки)$");

QString pasteLine(const QString& text) {
    return QStringLiteral("paste ") + QString::fromLatin1(text.toUtf8().toHex());
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file and folder below root with its size: what the program might have written there.
QStringList listing(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

// The top-left corner of the first visible window whose name matches pattern, as the X
// server has it.
bool windowAt(const QString& pattern, QPoint* at) {
    QString out;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), pattern, QStringLiteral("getwindowgeometry"),
                  QStringLiteral("--shell")},
                 &out))
        return false;
    int x = -1, y = -1;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X="))) x = line.mid(2).toInt();
        if (line.startsWith(QLatin1String("Y="))) y = line.mid(2).toInt();
    }
    *at = QPoint(x, y);
    return x >= 0 && y >= 0;
}

// Raises the window above the test window, which covers the same part of the screen.
bool raiseWindow(const QString& pattern) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), pattern, QStringLiteral("windowraise")});
}

bool windowShown(const QString& pattern) {
    QPoint ignored;
    return windowAt(pattern, &ignored);
}

// The number of visible windows of the process (popups included).
int visibleWindowsOf(qint64 pid) {
    QString out;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)},
                 &out))
        return 0;
    return out.isEmpty() ? 0 : out.split(QLatin1Char('\n')).size();
}

} // namespace

class TestDebProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstStartSeedsTheDataFolder();
    void profileMadeInTheWindowLandsInTheDataFolder();
    void buttonBoundInTheDataFolderActsAfterHiding();
    void secondStartBringsTheWindowBack();
    void autostartEntryStartsTheLauncher();
    void quitEndsTheRunningProgram();

private:
    QString programFolder() const { return root_.filePath(QStringLiteral("usr/lib/vornik")); }
    QString launcher() const { return root_.filePath(QStringLiteral("usr/bin/vornik")); }
    QString dataFolder() const { return dataHome_.filePath(QStringLiteral("vornik")); }
    // The launcher, as a user who may not write into the program folder (root keeps its
    // user id but loses the capabilities that would let it write anyway).
    void startLauncher(QProcess& process, const QStringList& args);
    // A left click on the window matching pattern, on what sits where formWidget sits in its
    // form (the same form built here). False when no such window is shown.
    bool clickIn(const QString& pattern, QWidget* formWidget);

    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
    QTemporaryDir root_, dataHome_, configHome_;
    QStringList installedListing_;
    QProcess program_;
    // The main window's form, built here for where its widgets sit.
    QDialog mainForm_;
    Ui::MainDialog mainUi_;
};

void TestDebProgram::startLauncher(QProcess& process, const QStringList& args) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (geteuid() == 0)
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--inh-caps=-all"),
                                                             QStringLiteral("--bounding-set=-all"),
                                                             QStringLiteral("--"), launcher()} +
                                                     args);
    else
        process.start(launcher(), args);
}

bool TestDebProgram::clickIn(const QString& pattern, QWidget* formWidget) {
    QPoint window;
    if (!raiseWindow(pattern) || !windowAt(pattern, &window)) return false;
    const QPoint at = window + formWidget->mapTo(formWidget->window(), formWidget->rect().center());
    XTestFakeMotionEvent(typist_->display(), -1, at.x(), at.y(), CurrentTime);
    XSync(typist_->display(), False);
    typist_->click(1);
    return true;
}

void TestDebProgram::initTestCase() {
    QVERIFY(root_.isValid() && dataHome_.isValid() && configHome_.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(VORNIK_DEB_FILE)), VORNIK_DEB_FILE);
    QVERIFY(run(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-x"), QStringLiteral(VORNIK_DEB_FILE), root_.path()}));
    QVERIFY(run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"),
                                          root_.filePath(QStringLiteral("usr"))}));
    installedListing_ = listing(root_.path());
    QVERIFY(installedListing_.join('\n').contains(QStringLiteral("config/db.sqlite")));
    qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome_.path().toLocal8Bit());

    mainUi_.setupUi(&mainForm_);
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    QString error;
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

void TestDebProgram::cleanupTestCase() {
    program_testing::stopProgram(program_);
    // Writable again, so that the temporary root can be removed.
    run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), root_.path()});
}

void TestDebProgram::firstStartSeedsTheDataFolder() {
    QVERIFY(!QFileInfo::exists(dataFolder()));
    startLauncher(program_, {});
    QVERIFY(program_.waitForStarted(kWaitMs));
    // The settings are written as the first-run hint opens, beside the seeded database.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dataFolder() + QStringLiteral("/config/nuv.ini")),
                             kWaitMs);
    QCOMPARE(readFile(dataFolder() + QStringLiteral("/config/db.sqlite")),
             readFile(programFolder() + QStringLiteral("/config/db.sqlite")));
    QVERIFY(QFileInfo(dataFolder() + QStringLiteral("/config/db.sqlite")).isWritable());
    QCOMPARE(listing(root_.path()), installedListing_);

    // The hint answered with its OK button.
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(kMessage), kWaitMs);
    Action form(nullptr, QString(), QString(), false);
    QVERIFY(clickIn(kMessage, form.findChild<QPushButton*>(QStringLiteral("button_cancel"))));
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(kMessage), kWaitMs);
    QVERIFY(windowShown(kMainWindow));
    QTRY_VERIFY_WITH_TIMEOUT(recordPublishedBy(program_.processId()), kWaitMs);
}

void TestDebProgram::profileMadeInTheWindowLandsInTheDataFolder() {
    // "Add profile" is the first row of the profile selector's popup.
    const int before = visibleWindowsOf(program_.processId());
    QVERIFY(clickIn(kMainWindow, mainUi_.combo_profile));
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsOf(program_.processId()) > before, kWaitMs);
    typist_->tap(kKeycodeReturn);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(kProfileWindow), kWaitMs);

    Profile profileForm(nullptr);
    QVERIFY(
        clickIn(kProfileWindow, profileForm.findChild<QLineEdit*>(QStringLiteral("text_profile"))));
    for (unsigned key : kTypedName) typist_->tap(key);
    typist_->tap(kKeycodeReturn);
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(kProfileWindow), kWaitMs);

    const auto stored = [this] {
        ConfigDatabase db;
        return db.initDatabase(dataFolder()) == 0 && db.profileIdByName(kProfileName);
    };
    QTRY_VERIFY_WITH_TIMEOUT(stored(), kWaitMs);
    QCOMPARE(listing(root_.path()), installedListing_);
}

void TestDebProgram::buttonBoundInTheDataFolderActsAfterHiding() {
    {
        ConfigDatabase db;
        QCOMPARE(db.initDatabase(dataFolder()), 0);
        qint64 id = -1;
        QString keymap;
        for (const auto& row : db.selectProfiles())
            if (row.name == kProfileName) id = row.id, keymap = row.keymap;
        QVERIFY(id >= 0);
        db.setActiveProfile(id);
        QVERIFY(!db.loadKeymap(id, keymap).table.isEmpty());
        QVERIFY(
            db.setKeymapRow(id, 7, kXButton2, static_cast<int>(ActionKind::PasteText), kPasted));
    }
    // Hidden with the close button: the tables are compiled from the data folder.
    QVERIFY(clickIn(kMainWindow, mainUi_.button_close));
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(kMainWindow), kWaitMs);

    QVERIFY(window_->focus());
    // The engine starts right after the window hides: a press before that passes.
    bool pasted = false;
    for (int press = 0; press < 50 && !pasted; ++press) {
        window_->clear();
        typist_->click(kXButton2Button);
        QVERIFY(window_->waitFor(
            [](const QString& l) {
                return l.startsWith(QLatin1String("paste ")) ||
                       l == QLatin1String("button release 9");
            },
            kWaitMs));
        pasted = window_->lines().contains(pasteLine(kPasted));
    }
    QVERIFY2(pasted, qPrintable(window_->lines().join('\n')));
}

void TestDebProgram::secondStartBringsTheWindowBack() {
    QVERIFY(window_->focus());
    QProcess second;
    startLauncher(second, {});
    QVERIFY(second.waitForFinished(kWaitMs));
    QCOMPARE(second.exitCode(), 254);
    QCOMPARE(program_.state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(kMainWindow), kWaitMs);
    // Shown again, the engine is stopped: the bound button reaches the window.
    QVERIFY(window_->focus());
    window_->clear();
    typist_->click(kXButton2Button);
    QVERIFY2(window_->waitForLine(QStringLiteral("button release 9"), kWaitMs),
             qPrintable(window_->lines().join('\n')));
    QCOMPARE(listing(root_.path()), installedListing_);
}

void TestDebProgram::autostartEntryStartsTheLauncher() {
    const QString entry = configHome_.filePath(QStringLiteral("autostart/pellox_mouse.desktop"));
    QVERIFY(!QFileInfo::exists(entry));
    QVERIFY(clickIn(kMainWindow, mainUi_.button_settings));
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(kSettingsWindow), kWaitMs);

    QDialog settingsForm;
    Ui::SettingsDialog settings;
    settings.setupUi(&settingsForm);
    QVERIFY(clickIn(kSettingsWindow, settings.check_autostart));
    QVERIFY(clickIn(kSettingsWindow, settings.button_save));
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(kSettingsWindow), kWaitMs);

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entry), kWaitMs);
    QString exec;
    for (const QString& line : QString::fromUtf8(readFile(entry)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec="))) exec = line;
    // The launcher, not the program folder that an upgrade may replace.
    QVERIFY2(exec.contains(launcher()) && exec.endsWith(QLatin1String(" /min")), qPrintable(exec));
    QVERIFY2(!exec.contains(QLatin1String("lib/vornik")), qPrintable(exec));
}

void TestDebProgram::quitEndsTheRunningProgram() {
    QProcess quit;
    startLauncher(quit, {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(kWaitMs));
    QCOMPARE(quit.exitCode(), 0);
    QVERIFY(program_.waitForFinished(kWaitMs));
    QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program_.exitCode(), 0);
    QVERIFY(!windowShown(kMainWindow));
    // With none running it ends at once, as the launcher's "Quit" may be chosen any time.
    startLauncher(quit, {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(kWaitMs));
    QCOMPARE(quit.exitCode(), 0);
    QCOMPARE(listing(root_.path()), installedListing_);
}

VORNIK_OWN_X_TEST_MAIN(TestDebProgram)
#include "tst_deb_program.moc"
