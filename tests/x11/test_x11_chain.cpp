// The whole chain on a real X server, as the program will run it once hidden to the tray: a
// database compiled by the engine host, the engine loaded by name, the mouse's thumb button
// pressed through XTest, and the effect seen by a focused window or on disk.
#include "action_kind.h"
#include "config_database.h"
#include "engine_host.h"
#include "modules.h"
#include "program_dir_fixture.h"
#include "x_session.h"

#include <QFile>
#include <QtTest>
#include <memory>

using namespace testing_support;
using namespace xtesting;

namespace {

// The keymap rows are stored under this code, while XTest clicks and the window's lines use the X
// button number below.
constexpr uint32_t kThumb = 0x20C; // X button 1, X's button 8
constexpr unsigned kThumbButton = 8;

// What one test sets up for itself. Members are destroyed in reverse order, so the host goes
// before the database, and the directory goes last.
struct Chain {
    ProgramDirFixture dir;
    ConfigDatabase db;
    EngineHost host;
    qint64 profile = 1;

    // The order matters: the database file has to be in the directory before initDatabase gets its
    // path. The first failure ends the set-up with false, and an empty keymap for the profile
    // counts as one, since the tests then write rows into that keymap.
    bool setUp() {
        if (!dir.copyInstalledDb() || db.initDatabase(dir.path()) != 0) return false;
        if (!host.load(programDir())) return false;
        if (!db.insertProfile(QStringLiteral("Standard"), QString())) return false;
        return !db.loadKeymap(profile, QString()).table.isEmpty();
    }
};

} // namespace

class TestX11Chain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QVERIFY(window_->focus()); }

    void mouseButtonKindsClickTheirButton_data();
    void mouseButtonKindsClickTheirButton();
    void pasteTextPastesIntoTheFocusedWindow();
    void runApplicationStartsIt();

private:
    // Declared before its clients, so that it is destroyed after the window and the typist.
    XServer server_;
    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
};

// The typist and the window need a running server, so they are created here and not together with
// the test object.
void TestX11Chain::initTestCase() {
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

// The X server numbers the middle button 2 and the right one 3, so kinds 2 and 3 map crosswise.
void TestX11Chain::mouseButtonKindsClickTheirButton_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<unsigned>("button");
    QTest::newRow("left button") << 1 << 1u;
    QTest::newRow("right button") << 2 << 3u;
    QTest::newRow("middle button") << 3 << 2u;
    QTest::newRow("forward") << 4 << 9u;
}

void TestX11Chain::mouseButtonKindsClickTheirButton() {
    QFETCH(int, kind);
    QFETCH(unsigned, button);
    Chain c;
    QVERIFY(c.setUp());
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, kind));
    c.host.restartEngine(c.db);

    typist_->click(kThumbButton);
    const QString release = QStringLiteral("button release %1").arg(button);
    const bool clicked = window_->waitForLine(release);
    const QStringList lines = window_->linesAfter(100);
    // Stopped before the checks, because a failing check returns from the test at once.
    c.host.stopEngine();
    QVERIFY2(clicked, qPrintable(lines.join('\n')));
    // The comparison is exact: a press or release of button 8 slipping through would add a line
    // and fail the row.
    QCOMPARE(lines, QStringList({QStringLiteral("button press %1").arg(button), release}));

    // Stopped: the thumb button reaches the window again.
    window_->clear();
    typist_->click(kThumbButton);
    QVERIFY(window_->waitForLine(QStringLiteral("button release %1").arg(kThumbButton)));
}

void TestX11Chain::pasteTextPastesIntoTheFocusedWindow() {
    Chain c;
    QVERIFY(c.setUp());
    // Quotes, Cyrillic and a character beyond 16 bits, which takes two QChars and four UTF-8
    // bytes. The window reports a paste as hex of the UTF-8 bytes, so П arrives as d09f.
    const QString text = QStringLiteral("Привет, \"мир\" – it's \U0001F600");
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, static_cast<int>(ActionKind::PasteText), text));
    c.host.restartEngine(c.db);
    typist_->click(kThumbButton);
    const bool pasted =
        window_->waitForLine(QStringLiteral("paste ") + QString::fromLatin1(text.toUtf8().toHex()));
    c.host.stopEngine();
    QVERIFY2(pasted, qPrintable(window_->lines().join('\n')));
}

void TestX11Chain::runApplicationStartsIt() {
    Chain c;
    QVERIFY(c.setUp());
    // The space and the quotes in the name show that the path reaches the system whole, not split
    // or unquoted by a shell.
    const QString program = c.dir.path() + QStringLiteral("/my 'game'");
    const QString marker = c.dir.path() + QStringLiteral("/started");
    {
        // The block closes the file before it is run: Linux refuses to execute a file that is
        // still open for writing.
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(c.db.setKeymapRow(c.profile, 4, kThumb, 6, program));
    c.host.restartEngine(c.db);
    typist_->click(kThumbButton);
    // The program runs on its own time, so the marker file is polled for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    c.host.stopEngine();
    QVERIFY(!window_->lines().contains(QStringLiteral("button press %1").arg(kThumbButton)));
}

QTEST_GUILESS_MAIN(TestX11Chain)
#include "test_x11_chain.moc"
