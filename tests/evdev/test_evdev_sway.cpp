// The engine on the kernel's input devices under a real Wayland compositor (inside the test
// VM, on the host's own files: sway, seatd, udev): sway takes the input devices through
// libinput, a test window has the focus, uinput devices play the hardware.
#include "engine.h"
#include "modules.h"
#include "platform.h"
#include "sway_session.h"
#include "tables.h"
#include "vm_input.h"
#include "winvalues.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cstdio>
#include <memory>

using namespace testing_support;
using namespace swaytesting;
using namespace vmtesting;

namespace {

constexpr uint32_t kReleased = 0x01000000;
constexpr uint32_t kScanF = 0x21, kScanX = 0x2D, kScanY = 0x15;
constexpr uint32_t kXButton1 = 0x20C, kXButton2 = 0x20D;

void typeKey(Tables& t, engine_binding* b, uint32_t scan) {
    t.step(b, scan);
    t.step(b, scan | kReleased);
}

QString keyLine(unsigned code, bool press) {
    return QStringLiteral("key %1 %2").arg(code).arg(press ? 1 : 0);
}

} // namespace

class TestEvdevSway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void boundButtonIsWithheldAndItsMacroTypes();
    void profileFollowsTheFocusedExecutable();
    void pasteReachesTheFocusedWindow();

private:
    // Repeats act until the window reports line: sway adds a new device when udev has it.
    bool until(const std::function<void()>& act, const QString& line) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            act();
            if (window_.waitForLine(line, 300)) return true;
        }
        return false;
    }
    bool withheldButtonSeen() const {
        for (const QString& l : window_.lines())
            if (l.startsWith(QStringLiteral("button %1 ").arg(BTN_EXTRA)) ||
                l.startsWith(QStringLiteral("button %1 ").arg(BTN_SIDE)))
                return true;
        return false;
    }

    SwaySession sway_;
    TestWindow window_;
    std::unique_ptr<TestDevice> mouse_, keyboard_;
    Tables tables_;
    Module engine_{QStringLiteral("engine")};
    stop_engine_fn stop_ = nullptr;
    const QString text_ = QStringLiteral("Привет, wörld ✓");
};

void TestEvdevSway::initTestCase() {
    // Every device before sway: in the VM's chroot udev announces no devices that come later,
    // so libinput would never see them. The backend makes its virtual devices at its first
    // call.
    mouse_ = std::make_unique<TestDevice>(TestDevice::Kind::mouse, hardwareName("mouse"));
    keyboard_ = std::make_unique<TestDevice>(TestDevice::Kind::keyboard, hardwareName("keyboard"));
    QVERIFY(mouse_->ok() && keyboard_->ok());
    QVERIFY(!plat::desktop().send_key({0, 0, win::KEYEVENTF_UNICODE, 0}));
    QCOMPARE(QProcess::execute("/bin/udevadm", {"settle", "-t", "10"}), 0);
    QString error;
    QVERIFY2(sway_.start(&error, true), qPrintable(error));
    qputenv("XDG_RUNTIME_DIR", sway_.runtimeDir().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", sway_.waylandDisplay().toLocal8Bit());
    qputenv("SWAYSOCK", sway_.ipcSocket().toLocal8Bit());
    QVERIFY2(window_.start(sway_, &error), qPrintable(error));

    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    auto start = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    QVERIFY(start && stop_);
    // F types X in the fallback profile, Y in the window's.
    engine_profile* fallback = tables_.profile(QString(), 1);
    typeKey(tables_, tables_.binding(fallback, kScanF, ENGINE_ACTION_MACRO), kScanX);
    engine_profile* window = tables_.profile(QStringLiteral("wl_window"));
    typeKey(tables_, tables_.binding(window, kScanF, ENGINE_ACTION_MACRO), kScanY);
    typeKey(tables_, tables_.binding(window, kXButton2, ENGINE_ACTION_MACRO), kScanX);
    Tables::setPasteText(tables_.binding(window, kXButton1, ENGINE_ACTION_PASTE), text_);
    // Started with the window in front: its profile is the current one at once.
    QVERIFY(start(tables_.head()) != 0);
    QCOMPARE(QByteArray(plat::backend_name()), QByteArray("evdev"));

    // Once sway has our virtual devices, typing and clicking reach the window through them.
    const bool typed = until([&] { keyboard_->tap(KEY_B); }, keyLine(KEY_B, false));
    if (!typed) std::fprintf(stderr, "%s\n", qPrintable(sway_.logTail()));
    QVERIFY2(typed, qPrintable(window_.lines().join('\n')));
    QVERIFY2(until(
                 [&] {
                     mouse_->move(40, 30);
                     mouse_->tap(BTN_LEFT);
                 },
                 QStringLiteral("button %1 0").arg(BTN_LEFT)),
             qPrintable(window_.lines().join('\n')));
}

void TestEvdevSway::cleanupTestCase() {
    if (stop_) stop_();
}

void TestEvdevSway::boundButtonIsWithheldAndItsMacroTypes() {
    mouse_->tap(BTN_EXTRA);
    QVERIFY2(window_.waitForLine(keyLine(KEY_X, false)), qPrintable(window_.lines().join('\n')));
    QVERIFY(window_.lines().contains(keyLine(KEY_X, true)));
    QVERIFY(!withheldButtonSeen());
}

void TestEvdevSway::profileFollowsTheFocusedExecutable() {
    const int before = window_.lines().size();
    keyboard_->tap(KEY_F);
    QVERIFY2(window_.waitForLine(keyLine(KEY_Y, false)), qPrintable(window_.lines().join('\n')));
    const QStringList after = window_.lines().mid(before);
    QVERIFY2(!after.contains(keyLine(KEY_F, true)) && !after.contains(keyLine(KEY_X, true)),
             qPrintable(after.join('\n')));
}

void TestEvdevSway::pasteReachesTheFocusedWindow() {
    const int before = window_.lines().size();
    mouse_->tap(BTN_SIDE);
    const QString paste = QStringLiteral("paste ") + QString::fromLatin1(text_.toUtf8().toHex());
    QVERIFY2(window_.waitForLine(paste), qPrintable(window_.lines().join('\n')));
    QVERIFY(window_.waitForLine(keyLine(KEY_V, false)));
    const QStringList after = window_.lines().mid(before);
    QVERIFY2(after.indexOf(keyLine(KEY_LEFTCTRL, true)) < after.indexOf(keyLine(KEY_V, true)),
             qPrintable(after.join('\n')));
    QVERIFY(!withheldButtonSeen());
}

QTEST_GUILESS_MAIN(TestEvdevSway)
#include "test_evdev_sway.moc"
