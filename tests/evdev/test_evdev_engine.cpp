// The engine through its exports on the kernel's input devices (run inside the test VM):
// uinput mice and keyboards play the hardware, a reader of every device plays the display
// server. Bound presses never reach it, everything else does, unchanged and in order.
#include "engine.h"
#include "modules.h"
#include "platform.h"
#include "tables.h"
#include "vm_input.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace testing_support;
using namespace vmtesting;

namespace {

constexpr uint32_t kReleased = 0x01000000;
constexpr uint32_t kScanF = 0x21, kScanX = 0x2D, kScanY = 0x15, kScanA = 0x1E, kScanB = 0x30;
constexpr uint32_t kXButton1 = 0x20C, kXButton2 = 0x20D, kWheelForward = 0x282, kWheelRight = 0x286;

void typeKey(Tables& t, engine_binding* b, uint32_t scan) {
    t.step(b, scan);
    t.step(b, scan | kReleased);
}

int count(const QVector<Seen>& seen, unsigned code, int value) {
    int n = 0;
    for (const Seen& s : seen) n += s.isKey(code, value) ? 1 : 0;
    return n;
}

bool mentions(const QVector<Seen>& seen, unsigned type, unsigned code) {
    for (const Seen& s : seen)
        if (s.type == type && s.code == code) return true;
    return false;
}

// A process of a user without access to the input devices.
class UnprivilegedProcess : public QProcess {
protected:
    void setupChildProcess() override {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    }
};

// The child of killedWhileAMacroHoldsAKey: an engine whose X button 2 holds X for a long
// time. Says "ready" when its hooks are in.
int holdChild() {
    Module engine(QStringLiteral("engine"));
    auto start = engine.resolve<start_engine_fn>("start_engine");
    if (!start) return 2;
    static Tables tables;
    engine_profile* p = tables.profile(QString(), 1);
    engine_binding* b = tables.binding(p, kXButton2, ENGINE_ACTION_MACRO);
    tables.step(b, kScanX, 60000);
    tables.step(b, kScanX | kReleased);
    if (start(tables.head()) == 0) return 3;
    std::puts("ready");
    std::fflush(stdout);
    for (;;) ::pause();
}

} // namespace

class TestEvdevEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backendIsTheKernelsDevices();
    void backendChoice_data();
    void backendChoice();
    void boundPressIsWithheldWhateverIsHeld_data();
    void boundPressIsWithheldWhateverIsHeld();
    void unboundInputPassesUnchanged_data();
    void unboundInputPassesUnchanged();
    void unboundWheelPassesWithItsFineSteps();
    void motionPassesInOrder();
    void macroKeepsItsDelays();
    void devicepluggedInDuringARunIsTaken();
    void deviceRemovedWhileABoundButtonIsHeld();
    void otherProgramsVirtualDeviceIsReadNotTaken();
    void keyHeldAtTheStartReachesItsWindow();
    void stopLetsGoAfterTheWithheldRelease();
    void keyboardLightsFollowTheVirtualKeyboard();
    void deviceTakenByAnotherProgramIsOnlyRead();
    void killedWhileAMacroHoldsAKey();

private:
    void start() { QVERIFY(start_(tables_->head()) != 0); }
    // Binds X button 2, the forward wheel notch and F to typing X; X button 1 to typing Y.
    void bindTheUsual();
    void expectNothingHeld() {
        const QStringList held = reader_->heldOutsideHardware();
        QVERIFY2(held.isEmpty(), qPrintable(held.join('\n')));
    }
    // Waits for the release of the macro key typed by the virtual keyboard.
    bool waitForTyped(unsigned code) {
        return reader_->waitFor(
            [&](const Seen& s) { return s.device == kVirtualKeyboard && s.isKey(code, 0); });
    }

    std::unique_ptr<TestDevice> mouse_, keyboard_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Tables> tables_;
    Module engine_{QStringLiteral("engine")};
    start_engine_fn start_ = nullptr;
    stop_engine_fn stop_ = nullptr;
};

void TestEvdevEngine::initTestCase() {
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    start_ = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    QVERIFY(start_ && stop_);
    mouse_ = std::make_unique<TestDevice>(TestDevice::Kind::mouse, hardwareName("mouse"));
    keyboard_ = std::make_unique<TestDevice>(TestDevice::Kind::keyboard, hardwareName("keyboard"));
    QVERIFY(mouse_->ok() && keyboard_->ok());
    reader_ = std::make_unique<Reader>();
}

void TestEvdevEngine::init() {
    tables_ = std::make_unique<Tables>();
    reader_->clear();
}

void TestEvdevEngine::cleanup() {
    stop_();
    tables_.reset();
    // Let go again before the next case: what the hardware sends reaches the reader itself.
    QVERIFY(waitUntilTaken(*mouse_, *reader_, false));
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, false));
}

void TestEvdevEngine::bindTheUsual() {
    engine_profile* p = tables_->profile(QString(), 1);
    for (uint32_t code : {kXButton2, kWheelForward, kWheelRight, kScanF})
        typeKey(*tables_, tables_->binding(p, code, ENGINE_ACTION_MACRO), kScanX);
    typeKey(*tables_, tables_->binding(p, kXButton1, ENGINE_ACTION_MACRO), kScanY);
}

void TestEvdevEngine::backendIsTheKernelsDevices() {
    QCOMPARE(QByteArray(plat::backend_name()), QByteArray("evdev"));
}

void TestEvdevEngine::backendChoice_data() {
    QTest::addColumn<QString>("platform"); // empty: unset
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("access");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("notices");
    const QString noX = QStringLiteral("no X display");
    const QString noUinput = QStringLiteral("Wayland session, but /dev/uinput cannot be opened");
    QTest::newRow("Wayland with access") << "" << true << true << "evdev" << QStringList();
    QTest::newRow("Wayland without access")
        << "" << true << false << "sim" << QStringList({noUinput, noX});
    QTest::newRow("no Wayland") << "" << false << true << "sim" << QStringList({noX});
    QTest::newRow("named") << "evdev" << false << true << "evdev" << QStringList();
}

void TestEvdevEngine::backendChoice() {
    QFETCH(QString, platform);
    QFETCH(bool, wayland);
    QFETCH(bool, access);
    QFETCH(QString, chosen);
    QFETCH(QStringList, notices);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VORNIK_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (!platform.isEmpty()) env.insert("VORNIK_PLATFORM", platform);
    if (wayland) env.insert("WAYLAND_DISPLAY", "wayland-1");
    std::unique_ptr<QProcess> p(access ? new QProcess : new UnprivilegedProcess);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/platform_choice"),
             QStringList());
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).trimmed(), chosen);
    const QStringList err =
        QString::fromUtf8(p->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(err.size(), notices.size());
    for (int i = 0; i < notices.size(); ++i)
        QVERIFY2(err[i].contains(notices[i]), qPrintable(err[i]));
}

// What is held: a button of the mouse, a key of the keyboard, or nothing (code 0).
void TestEvdevEngine::boundPressIsWithheldWhateverIsHeld_data() {
    QTest::addColumn<bool>("heldOnMouse");
    QTest::addColumn<unsigned>("held");
    QTest::addColumn<bool>("heldIsBound");
    QTest::addColumn<QString>("trigger"); // "button", "wheel", "hwheel", "key"
    QTest::addColumn<bool>("heldReleasedFirst");

    struct Held {
        const char* name;
        bool mouse;
        unsigned code;
        bool bound;
        bool withKey; // a bound key with it held is still a bound press
    };
    const Held helds[] = {
        {"nothing", true, 0, false, true},
        {"left button", true, BTN_LEFT, false, true},
        {"right button", true, BTN_RIGHT, false, true},
        {"middle button", true, BTN_MIDDLE, false, true},
        {"another bound button", true, BTN_SIDE, true, true},
        {"unbound key", false, KEY_B, false, true},
        {"modifier", false, KEY_LEFTCTRL, false, false},
    };
    for (const Held& h : helds)
        for (const char* trigger : {"button", "wheel", "hwheel", "key"}) {
            if (!h.withKey && QByteArray(trigger) == "key") continue;
            // The horizontal wheel takes the vertical one's path: two rows show it.
            if (QByteArray(trigger) == "hwheel" && h.code && h.code != BTN_LEFT) continue;
            for (bool first : {true, false}) {
                if (!h.code && !first) continue;
                QTest::addRow("%s, %s held, released %s", trigger, h.name, first ? "first" : "last")
                    << h.mouse << h.code << h.bound << QString::fromLatin1(trigger) << first;
            }
        }
}

void TestEvdevEngine::boundPressIsWithheldWhateverIsHeld() {
    QFETCH(bool, heldOnMouse);
    QFETCH(unsigned, held);
    QFETCH(bool, heldIsBound);
    QFETCH(QString, trigger);
    QFETCH(bool, heldReleasedFirst);

    bindTheUsual();
    start();
    TestDevice& heldOn = heldOnMouse ? *mouse_ : *keyboard_;
    if (held) heldOn.key(held, 1);
    mouse_->move(3, -2); // motion while held

    unsigned triggerCode = 0;
    if (trigger == "button") {
        triggerCode = BTN_EXTRA;
        mouse_->key(BTN_EXTRA, 1);
    } else if (trigger == "wheel") {
        mouse_->wheel(1);
    } else if (trigger == "hwheel") {
        mouse_->wheel(1, true);
    } else {
        triggerCode = KEY_F;
        keyboard_->key(KEY_F, 1);
    }
    if (held && heldReleasedFirst) heldOn.key(held, 0);
    if (triggerCode) (trigger == "key" ? *keyboard_ : *mouse_).key(triggerCode, 0);
    if (held && !heldReleasedFirst) heldOn.key(held, 0);

    QVERIFY2(waitForTyped(KEY_X), qPrintable(reader_->dump()));
    if (heldIsBound) QVERIFY2(waitForTyped(KEY_Y), qPrintable(reader_->dump()));
    // Everything the hardware sent has been handled once these come out.
    QVERIFY(waitUntilTaken(*mouse_, *reader_, true));
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, true));
    const QVector<Seen> all = reader_->seen();

    // Nothing reached the reader from the hardware itself: both were taken throughout.
    QVERIFY2(reader_->from(mouse_->name()).isEmpty() && reader_->from(keyboard_->name()).isEmpty(),
             qPrintable(reader_->dump()));
    if (triggerCode) QVERIFY2(!mentions(all, EV_KEY, triggerCode), qPrintable(reader_->dump()));
    if (trigger == "wheel")
        QVERIFY(!mentions(all, EV_REL, REL_WHEEL) && !mentions(all, EV_REL, REL_WHEEL_HI_RES));
    if (trigger == "hwheel")
        QVERIFY(!mentions(all, EV_REL, REL_HWHEEL) && !mentions(all, EV_REL, REL_HWHEEL_HI_RES));
    QCOMPARE(count(all, KEY_X, 1), 1);
    QCOMPARE(count(all, KEY_X, 0), 1);
    if (held) {
        const QString out = heldOnMouse ? kVirtualPointer : kVirtualKeyboard;
        int presses = 0, releases = 0;
        for (const Seen& s : all) {
            if (s.device == out && s.isKey(held, 1)) ++presses;
            if (s.device == out && s.isKey(held, 0)) ++releases;
        }
        QCOMPARE(presses, heldIsBound ? 0 : 1);
        QCOMPARE(releases, heldIsBound ? 0 : 1);
        if (heldIsBound) QCOMPARE(count(all, KEY_Y, 1), 1);
    }
    bool motion = false;
    for (const Seen& s : all)
        motion = motion || (s.device == kVirtualPointer && s.type == EV_REL && s.code == REL_X &&
                            s.value == 3);
    QVERIFY(motion);
    expectNothingHeld();
}

void TestEvdevEngine::unboundInputPassesUnchanged_data() {
    QTest::addColumn<bool>("onMouse");
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<unsigned>("modifier");

    QTest::newRow("left button") << true << unsigned(BTN_LEFT) << 0u;
    QTest::newRow("X button 1 of a profile never in front") << true << unsigned(BTN_SIDE) << 0u;
    QTest::newRow("unbound key") << false << unsigned(KEY_B) << 0u;
    QTest::newRow("bound key with Ctrl held: another code")
        << false << unsigned(KEY_F) << unsigned(KEY_LEFTCTRL);
}

void TestEvdevEngine::unboundInputPassesUnchanged() {
    QFETCH(bool, onMouse);
    QFETCH(unsigned, code);
    QFETCH(unsigned, modifier);

    engine_profile* p = tables_->profile(QString(), 1);
    typeKey(*tables_, tables_->binding(p, kScanF, ENGINE_ACTION_MACRO), kScanX);
    engine_profile* other = tables_->profile(QStringLiteral("/never/in/front"));
    typeKey(*tables_, tables_->binding(other, kXButton1, ENGINE_ACTION_MACRO), kScanY);
    start();

    TestDevice& device = onMouse ? *mouse_ : *keyboard_;
    const QString out = onMouse ? kVirtualPointer : kVirtualKeyboard;
    if (modifier) keyboard_->key(modifier, 1);
    device.key(code, 1);
    device.key(code, 0);
    if (modifier) keyboard_->key(modifier, 0);
    QVERIFY2(reader_->waitFor([&](const Seen& s) { return s.device == out && s.isKey(code, 0); }),
             qPrintable(reader_->dump()));
    QVector<Seen> keys;
    for (const Seen& s : reader_->seen())
        if (s.type == EV_KEY) keys.push_back(s);
    QVector<Seen> expected;
    if (modifier) expected.push_back({kVirtualKeyboard, {}, EV_KEY, modifier, 1, 0});
    expected.push_back({out, {}, EV_KEY, code, 1, 0});
    expected.push_back({out, {}, EV_KEY, code, 0, 0});
    QVERIFY2(keys.size() >= expected.size(), qPrintable(reader_->dump()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(keys[i].device, expected[i].device);
        QCOMPARE(keys[i].code, expected[i].code);
        QCOMPARE(keys[i].value, expected[i].value);
    }
    QVERIFY(!mentions(reader_->seen(), EV_KEY, KEY_X));
    QVERIFY(!mentions(reader_->seen(), EV_KEY, KEY_Y));
}

void TestEvdevEngine::unboundWheelPassesWithItsFineSteps() {
    bindTheUsual(); // the forward and right notches only
    start();
    mouse_->wheel(-2);
    mouse_->wheel(-1, true);
    QVERIFY(reader_->waitFor([](const Seen& s) {
        return s.device == kVirtualPointer && s.type == EV_REL && s.code == REL_HWHEEL_HI_RES;
    }));
    // The virtual pointer has high-resolution wheels, so readers follow those: each notch
    // comes with its 120 steps.
    QStringList rel;
    for (const Seen& s : reader_->from(kVirtualPointer))
        if (s.type == EV_REL) rel << QStringLiteral("%1:%2").arg(s.code).arg(s.value);
    QCOMPARE(rel, QStringList({"8:-2", "11:-240", "6:-1", "12:-120"}));
    QVERIFY(!mentions(reader_->seen(), EV_KEY, KEY_X));
}

void TestEvdevEngine::motionPassesInOrder() {
    bindTheUsual();
    start();
    // In bursts of a few reports, as a mouse sends them: a reader that falls behind by more
    // than its kernel buffer loses events whoever sends them.
    QVector<int> expectedXs;
    for (int i = 1; i <= 300; ++i) {
        const int dx = i % 7 != 3 ? i : -i;
        mouse_->move(dx, (i % 5) - 2);
        expectedXs.push_back(dx);
        if (i % 50 == 0) mouse_->key(BTN_LEFT, i % 100 ? 1 : 0);
        if (i % 6 == 0)
            QVERIFY(reader_->waitFor([&](const Seen& s) {
                return s.device == kVirtualPointer && s.type == EV_REL && s.code == REL_X &&
                       s.value == dx;
            }));
    }
    QVERIFY(reader_->waitFor([](const Seen& s) {
        return s.device == kVirtualPointer && s.type == EV_REL && s.code == REL_X && s.value == 300;
    }));
    QVector<int> xs;
    QStringList order;
    for (const Seen& s : reader_->from(kVirtualPointer)) {
        if (s.type == EV_REL && s.code == REL_X) xs.push_back(s.value);
        if (s.type == EV_KEY || (s.type == EV_REL && s.code == REL_X && s.value % 50 == 0))
            order << QStringLiteral("%1:%2").arg(s.code).arg(s.value);
    }
    QCOMPARE(xs, expectedXs);
    // Each button transition after the motion that came before it.
    QCOMPARE(order, QStringList({"0:50", "272:1", "0:100", "272:0", "0:-150", "272:1", "0:200",
                                 "272:0", "0:250", "272:1", "0:300", "272:0"}));
}

void TestEvdevEngine::macroKeepsItsDelays() {
    engine_profile* p = tables_->profile(QString(), 1);
    engine_binding* b = tables_->binding(p, kXButton2, ENGINE_ACTION_MACRO);
    tables_->step(b, kScanA, 150);
    tables_->step(b, kScanA | kReleased, 100);
    tables_->step(b, kScanB);
    tables_->step(b, kScanB | kReleased);
    start();
    // The reader reads the virtual keyboard once it has opened it: what the macro types
    // before that would be lost.
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, true));
    reader_->clear();
    mouse_->tap(BTN_EXTRA);
    QVERIFY2(waitForTyped(KEY_B), qPrintable(reader_->dump()));
    qint64 aDown = 0, aUp = 0, bDown = 0;
    QStringList order;
    for (const Seen& s : reader_->from(kVirtualKeyboard)) {
        if (s.type != EV_KEY) continue;
        order << QStringLiteral("%1:%2").arg(s.code).arg(s.value);
        if (s.isKey(KEY_A, 1)) aDown = s.usec;
        if (s.isKey(KEY_A, 0)) aUp = s.usec;
        if (s.isKey(KEY_B, 1)) bDown = s.usec;
    }
    QCOMPARE(order, QStringList({"30:1", "30:0", "48:1", "48:0"}));
    // The kernel stamps each report on the monotonic clock the engine waits on, while the
    // engine's write is under way, in whole microseconds (rounded down, alike for both ends):
    // a gap the engine waited in full reads as at least the whole delay, with no tolerance.
    QVERIFY2(aUp - aDown >= 150000, qPrintable(QString::number(aUp - aDown)));
    QVERIFY2(bDown - aUp >= 100000, qPrintable(QString::number(bDown - aUp)));
}

void TestEvdevEngine::devicepluggedInDuringARunIsTaken() {
    bindTheUsual();
    start();
    TestDevice second(TestDevice::Kind::mouse, hardwareName("mouse plugged in"));
    QVERIFY(second.ok());
    QVERIFY(waitUntilTaken(second, *reader_, true));
    second.tap(BTN_EXTRA);
    QVERIFY2(waitForTyped(KEY_X), qPrintable(reader_->dump()));
    QVERIFY(!mentions(reader_->seen(), EV_KEY, BTN_EXTRA));
    QCOMPARE(count(reader_->seen(), KEY_X, 1), 1);
}

void TestEvdevEngine::deviceRemovedWhileABoundButtonIsHeld() {
    bindTheUsual();
    start();
    {
        TestDevice gone(TestDevice::Kind::mouse, hardwareName("mouse unplugged"));
        QVERIFY(gone.ok());
        QVERIFY(waitUntilTaken(gone, *reader_, true));
        gone.key(BTN_LEFT, 1); // passed on, so held on the virtual pointer
        gone.key(BTN_EXTRA, 1);
        QVERIFY2(waitForTyped(KEY_X), qPrintable(reader_->dump()));
        gone.destroy();
    }
    // Its left button is up again for the applications, and the engine takes the next press.
    QVERIFY(reader_->waitFor(
        [](const Seen& s) { return s.device == kVirtualPointer && s.isKey(BTN_LEFT, 0); }));
    expectNothingHeld();
    reader_->clear();
    mouse_->tap(BTN_EXTRA);
    QVERIFY2(waitForTyped(KEY_X), qPrintable(reader_->dump()));
    QVERIFY(!mentions(reader_->seen(), EV_KEY, BTN_EXTRA));
}

void TestEvdevEngine::otherProgramsVirtualDeviceIsReadNotTaken() {
    bindTheUsual();
    start();
    TestDevice injector(TestDevice::Kind::mouse, QStringLiteral("another program's injector"));
    QVERIFY(injector.ok());
    // The reader sees it directly, so no one took it; its bound button fires nothing.
    QVERIFY(waitUntilTaken(injector, *reader_, false));
    injector.tap(BTN_EXTRA);
    mouse_->tap(BTN_SIDE); // types Y: once it is out, the injector's press was handled long ago
    QVERIFY2(waitForTyped(KEY_Y), qPrintable(reader_->dump()));
    QCOMPARE(count(reader_->from(injector.name()), BTN_EXTRA, 1), 1);
    QVERIFY(!mentions(reader_->seen(), EV_KEY, KEY_X));
}

void TestEvdevEngine::keyHeldAtTheStartReachesItsWindow() {
    bindTheUsual();
    keyboard_->key(KEY_B, 1);
    QVERIFY(reader_->waitFor(
        [&](const Seen& s) { return s.device == keyboard_->name() && s.isKey(KEY_B, 1); }));
    start();
    keyboard_->key(KEY_B, 0);
    // The release goes where the press went, and the keyboard is taken only then.
    QVERIFY(reader_->waitFor(
        [&](const Seen& s) { return s.device == keyboard_->name() && s.isKey(KEY_B, 0); }));
    QVERIFY(!mentions(reader_->from(kVirtualKeyboard), EV_KEY, KEY_B));
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, true));
    keyboard_->tap(KEY_F);
    QVERIFY2(waitForTyped(KEY_X), qPrintable(reader_->dump()));
    QVERIFY(!mentions(reader_->seen(), EV_KEY, KEY_F));
    expectNothingHeld();
}

void TestEvdevEngine::stopLetsGoAfterTheWithheldRelease() {
    bindTheUsual();
    start();
    mouse_->key(BTN_EXTRA, 1);
    QVERIFY(waitForTyped(KEY_X));
    stop_();
    mouse_->move(5, 0); // still taken: the withheld press is held
    QVERIFY(reader_->waitFor([](const Seen& s) {
        return s.device == kVirtualPointer && s.type == EV_REL && s.code == REL_X && s.value == 5;
    }));
    mouse_->key(BTN_EXTRA, 0);
    QVERIFY(waitUntilTaken(*mouse_, *reader_, false));
    QVERIFY2(!mentions(reader_->seen(), EV_KEY, BTN_EXTRA), qPrintable(reader_->dump()));
    expectNothingHeld();
}

void TestEvdevEngine::keyboardLightsFollowTheVirtualKeyboard() {
    bindTheUsual();
    start();
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, true));
    // The display server lights Caps Lock on the keyboard it knows: ours.
    QVERIFY(setLight(kVirtualKeyboard, LED_CAPSL, true));
    QCOMPARE(keyboard_->waitForLight(LED_CAPSL), 1);
    QVERIFY(setLight(kVirtualKeyboard, LED_CAPSL, false));
    QCOMPARE(keyboard_->waitForLight(LED_CAPSL), 0);
}

void TestEvdevEngine::deviceTakenByAnotherProgramIsOnlyRead() {
    TestDevice taken(TestDevice::Kind::mouse, hardwareName("mouse of another program"));
    QVERIFY(taken.ok());
    const int other =
        ::open(("/dev/input/" + taken.node()).toLatin1().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::ioctl(other, EVIOCGRAB, 1), 0);
    // What the backend says goes to standard error: caught here for the two starts below.
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    const int saved = ::dup(2);
    ::dup2(pipe[1], 2);
    bindTheUsual();
    start();
    QVERIFY(waitUntilTaken(*mouse_, *reader_, true)); // the others are taken all the same
    stop_();
    QVERIFY(waitUntilTaken(*mouse_, *reader_, false));
    start();
    QVERIFY(waitUntilTaken(*mouse_, *reader_, true));
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe[1]);
    QByteArray said;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) said.append(buffer, int(n));
    ::close(pipe[0]);
    ::close(other);
    QCOMPARE(said.count("held by another program"), 1);
    QVERIFY2(said.contains(taken.name().toUtf8()), said.constData());
}

void TestEvdevEngine::killedWhileAMacroHoldsAKey() {
    stop_(); // the child takes the devices
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--hold-child")});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(10000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(waitUntilTaken(*mouse_, *reader_, true));
    mouse_->tap(BTN_EXTRA);
    QString childKeyboard;
    QVERIFY(reader_->waitFor([&](const Seen& s) {
        if (s.device != kVirtualKeyboard || !s.isKey(KEY_X, 1)) return false;
        childKeyboard = s.node;
        return true;
    }));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(5000));
    // The child's devices are gone with it, so nothing stays down; the mouse is free.
    QVERIFY(waitUntilTaken(*mouse_, *reader_, false));
    expectNothingHeld();
    QVERIFY(!QFile::exists(QStringLiteral("/dev/input/") + childKeyboard));
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--hold-child") == 0) return holdChild();
    QCoreApplication app(argc, argv);
    TestEvdevEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_evdev_engine.moc"
