// The evdev desktop's Wayland services on a headless sway of the test's own: the foreground
// program through sway's IPC, the clipboard through the data-control protocol.
#include "platform.h"
#include "sway_session.h"

#include <QFileInfo>
#include <QtTest>
#include <cstdio>
#include <memory>

using namespace swaytesting;

namespace {

// Lowercasing first makes "False" or "NO" count as unset; a missing or empty CI gives false too,
// and other values, such as "1" or "true", give true.
bool underCi() {
    const QByteArray ci = qgetenv("CI").toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false" && ci != "no";
}

// The child of pasteWithoutTheProtocolIsSkipped: two pastes, their results on stdout.
int pasteChild() {
    plat::Desktop& desk = plat::desktop();
    // Both calls run in one process, so the parent can tell whether a complaint is made once per
    // process or at each paste. Two refusals print "0 0".
    const bool first = desk.set_clipboard_text(u"one");
    const bool second = desk.set_clipboard_text(u"two");
    std::printf("%d %d\n", first, second);
    return 0;
}

} // namespace

class TestEvdevWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void foregroundIsTheFocusedWindow();
    void pasteReachesTheFocusedWindow_data();
    void pasteReachesTheFocusedWindow();
    void pasteWithoutACompositorIsSkipped_data();
    void pasteWithoutACompositorIsSkipped();

private:
    SwaySession sway_;
};

// Without a sway to start, the run is skipped on a developer's machine but fails under CI, where a
// skip would hide that nothing was tested. The environment is set before the first use of the
// desktop, so that the desktop finds this session and not the caller's.
void TestEvdevWayland::initTestCase() {
    QString error;
    if (!sway_.start(&error)) {
        if (underCi()) QFAIL(qPrintable("CI must run this test: " + error));
        QSKIP(qPrintable(error));
    }
    // This process is a client of that session from now on.
    qputenv("XDG_RUNTIME_DIR", sway_.runtimeDir().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", sway_.waylandDisplay().toLocal8Bit());
    qputenv("SWAYSOCK", sway_.ipcSocket().toLocal8Bit());
    QCOMPARE(QByteArray(plat::backend_name()), QByteArray("evdev"));
}

void TestEvdevWayland::foregroundIsTheFocusedWindow() {
    plat::Desktop& desk = plat::desktop();
    // This holds only while no test window exists yet. Qt Test runs the slots in declaration
    // order, so this test has to stay ahead of those that open windows.
    QCOMPARE(desk.foreground_window(), plat::WindowHandle(0)); // an empty workspace
    QString error;
    TestWindow first, second;
    QVERIFY2(first.start(sway_, &error), qPrintable(error));
    // Focus changes arrive through another process, so the comparison is retried and not made
    // once.
    QTRY_COMPARE(desk.window_process_id(desk.foreground_window()), uint32_t(first.pid()));
    // A new window takes the focus.
    QVERIFY2(second.start(sway_, &error), qPrintable(error));
    QTRY_COMPARE(desk.window_process_id(desk.foreground_window()), uint32_t(second.pid()));
    char16_t path[4096];
    QVERIFY(desk.process_image_path(uint32_t(second.pid()), path, 4096));
    // Both sides are resolved to canonical paths, so a symlink in the build directory does not
    // make the same program look different.
    QCOMPARE(QFileInfo(QString::fromUtf16(path)).canonicalFilePath(),
             QFileInfo(QStringLiteral(VORNIK_WL_WINDOW)).canonicalFilePath());
}

void TestEvdevWayland::pasteReachesTheFocusedWindow_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("hello");
    QTest::newRow("Cyrillic, accents, symbols, CJK") << QStringLiteral("Привет, wörld ✓ 日本");
    // Each x becomes two hex digits, so the reported line is 6 + 6000 = 6006 characters, which
    // still fits the 8192-byte line buffer of the test window.
    QTest::newRow("long") << QString(3000, QLatin1Char('x'));
}

void TestEvdevWayland::pasteReachesTheFocusedWindow() {
    QFETCH(QString, text);
    QString error;
    TestWindow window;
    QVERIFY2(window.start(sway_, &error), qPrintable(error));
    QVERIFY(plat::desktop().set_clipboard_text(text.toStdU16String()));
    // The window reports UTF-8 bytes as lowercase hex: "hello" is expected as "paste 68656c6c6f".
    // Hex keeps line breaks and non-ASCII text out of the line protocol.
    const QString expected = QStringLiteral("paste ") + QString::fromLatin1(text.toUtf8().toHex());
    QVERIFY2(window.waitForLine(expected), qPrintable(window.lines().join('\n').left(500)));
}

void TestEvdevWayland::pasteWithoutACompositorIsSkipped_data() {
    QTest::addColumn<QString>("display");
    QTest::newRow("no compositor") << QStringLiteral("wayland-none");
    QTest::newRow("no WAYLAND_DISPLAY") << QString();
}

// A child process gets the broken environment, so this process stays a client of the test's sway.
void TestEvdevWayland::pasteWithoutACompositorIsSkipped() {
    QFETCH(QString, display);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Wayland clients without WAYLAND_DISPLAY fall back to wayland-0 in the runtime directory, so
    // that directory has to change as well or the second row could reach a real compositor.
    env.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    if (display.isEmpty())
        env.remove("WAYLAND_DISPLAY");
    else
        env.insert("WAYLAND_DISPLAY", display);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--paste-child")});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("0 0"));
    // Splitting empty output also gives one (empty) element, so the size check alone would accept
    // silence; the text check after it rules that out.
    const QList<QByteArray> err = child.readAllStandardError().trimmed().split('\n');
    QCOMPARE(err.size(), 1); // said once, not at each paste
    QVERIFY2(err.first().contains("pastes are skipped"), err.first().constData());
}

// The child branch comes before Qt Test parses the arguments, because Qt Test would reject the
// unknown option.
int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--paste-child") == 0) return pasteChild();
    QCoreApplication app(argc, argv);
    TestEvdevWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_evdev_wayland.moc"
