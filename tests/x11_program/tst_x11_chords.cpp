// The real program hidden to the tray, on an X server of its own: a bound press made while
// other buttons and keys are held, bound presses held long, and many chords at random
// timings. What reaches the test window is compared with what the player did.
//
// tst_x11_chords runs the chord table; tst_x11_chords_long (label "long") the long holds and
// the rounds at random timings.
#include "action_kind.h"
#include "config_database.h"
#include "modules.h"
#include "program_session.h"
#include "ui_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

using namespace program_testing;
using namespace xtesting;

namespace {

constexpr int kWaitMs = 20000;
constexpr uint32_t kReleased = 0x01000000;

// The bindings: each types a letter of its own, so the window counts its actions.
constexpr unsigned kXButton2 = 9, kXButton1 = 8, kWheelUp = 4;
constexpr unsigned kKeycodeF8 = 74, kKeycodeF9 = 75;
constexpr uint32_t kScanF8 = 0x42, kScanF9 = 0x43, kCodeMiddle = 0x207, kCodeXButton2 = 0x20D,
                   kCodeXButton1 = 0x20C, kCodeWheelUp = 0x282;
constexpr uint32_t kScanQ = 0x10, kScanW = 0x11, kScanE = 0x12, kScanR = 0x13;
constexpr unsigned kKeycodeQ = 24, kKeycodeW = 25, kKeycodeE = 26, kKeycodeR = 27;
constexpr unsigned kKeycodeN = 57; // bound to nothing
constexpr unsigned kKeycodeLeftShift = 50;
constexpr unsigned kKeycodeMarker = 52; // Z, bound to nothing

enum Trigger { xbutton, wheel, key };
enum Held { nothing, leftButton, rightButton, middleButton, boundButton, unboundKey, modifier };

QString keyLine(bool press, unsigned keycode) {
    return QStringLiteral("key %1 %2 ").arg(press ? "press" : "release").arg(keycode);
}
QString buttonLine(bool press, unsigned button) {
    return QStringLiteral("button %1 %2").arg(press ? "press" : "release").arg(button);
}

int count(const QStringList& lines, const QString& prefix) {
    // A key line ends in its state, which the prefix leaves open.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
        return l == prefix || (prefix.endsWith(' ') && l.startsWith(prefix));
    }));
}

// A macro of one key or button: its press and release.
bool addMacro(ConfigDatabase& db, const QString& name, uint32_t scan) {
    if (!db.insertMacro(name)) return false;
    const qint64 id = db.macroIdByName(name).value_or(-1);
    return id >= 0 && db.createStepsTable(id) && db.setMacroData(id) &&
           db.insertStep(id, 1, scan) && db.insertStep(id, 1, scan | kReleased);
}

bool prepareFolder(ui_support::ProgramFolder& folder) {
    if (!folder.valid() || !folder.copyProgram() || !folder.copyInstalledDb() ||
        !folder.writeDefaultModel() || !folder.writeSettings())
        return false;
    folder.linkLibraries({QStringLiteral("engine.so"), QStringLiteral("capta.so")});
    ConfigDatabase db;
    if (db.initDatabase(folder.path()) != 0) return false;
    if (!db.insertProfile(QStringLiteral("Standard"), QString())) return false;
    const qint64 standard = db.profileIdByName(QStringLiteral("Standard")).value_or(-1);
    if (standard < 0) return false;
    db.setActiveProfile(standard);
    if (db.loadKeymap(standard, QString()).table.isEmpty()) return false;
    const int macro = static_cast<int>(ActionKind::Macro);
    return addMacro(db, QStringLiteral("q"), kScanQ) && addMacro(db, QStringLiteral("w"), kScanW) &&
           addMacro(db, QStringLiteral("e"), kScanE) && addMacro(db, QStringLiteral("r"), kScanR) &&
           addMacro(db, QStringLiteral("middle"), kCodeMiddle) &&
           db.setKeymapRow(standard, 10, kScanF9, macro, QStringLiteral("middle")) &&
           db.setKeymapRow(standard, 7, kCodeXButton2, macro, QStringLiteral("q")) &&
           db.setKeymapRow(standard, 6, kCodeXButton1, macro, QStringLiteral("r")) &&
           db.setKeymapRow(standard, 8, kScanF8, macro, QStringLiteral("e")) &&
           db.setKeymapRow(standard, 9, kCodeWheelUp, macro, QStringLiteral("w"));
}

// The program and the test window, shared by both test classes.
class Session {
public:
    bool start(QString* error) {
        // The window reports the pointer's motion: the held button's drag must reach it.
        qputenv("X11_WINDOW_MOTION", "1");
        typist_ = std::make_unique<Typist>();
        window_ = std::make_unique<TestWindow>();
        if (!typist_->ok() || !window_->start(testWindowProgram(), error)) return false;
        folder_ = std::make_unique<ui_support::ProgramFolder>();
        if (!prepareFolder(*folder_)) {
            *error = QStringLiteral("program folder not prepared");
            return false;
        }
        if (!window_->focus()) return false;
        *error = QStringLiteral("the program did not start");
        return startHidden(program_, folder_->program(), kWaitMs);
    }
    void stop() { stopProgram(program_); }

    // Taps the marker key and waits for its release: whatever was sent before has arrived.
    // What the program sends on itself (a press that passes, input the device queued while
    // its press was decided) comes a little after the player's input: it is given time.
    bool settle() {
        window_->linesAfter(150);
        typist_->tap(kKeycodeMarker);
        return window_->waitFor(
            [](const QString& l) { return l.startsWith(keyLine(false, kKeycodeMarker)); }, kWaitMs);
    }
    // Waits until the window has seen n presses of keycode (macros wait for the trigger's
    // release, so they may come late), then settles.
    bool waitForPresses(unsigned keycode, int n) {
        QElapsedTimer clock;
        clock.start();
        while (count(window_->linesAfter(50), keyLine(true, keycode)) < n &&
               clock.elapsed() < kWaitMs) {
        }
        return settle();
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(typist_->display(), -1, x, y, CurrentTime);
        XSync(typist_->display(), False);
    }

    // Nothing is down on the server, and another client can grab the pointer and keyboard.
    QString leftBehind() {
        Display* d = typist_->display();
        char keys[32] = {};
        XQueryKeymap(d, keys);
        for (int i = 0; i < 256; ++i)
            if ((keys[i / 8] >> (i % 8)) & 1) return QStringLiteral("key %1 down").arg(i);
        Window root = 0, child = 0;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        if (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask))
            return QStringLiteral("buttons down: %1").arg(mask, 0, 16);
        const int pointer = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask,
                                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XUngrabPointer(d, CurrentTime);
        const int keyboard = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync,
                                           GrabModeAsync, CurrentTime);
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        if (pointer != GrabSuccess) return QStringLiteral("the pointer stays grabbed");
        if (keyboard != GrabSuccess) return QStringLiteral("the keyboard stays grabbed");
        return QString();
    }

    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
    std::unique_ptr<ui_support::ProgramFolder> folder_;
    QProcess program_;
};

// What the player holds: its press, its release, its state bit in the window's events and
// the key code or button it is.
struct HeldInput {
    bool key;
    unsigned detail;
    unsigned state; // the modifier/button bit events carry while it is held
};

HeldInput heldInput(Held h) {
    switch (h) {
    case leftButton:
        return {false, 1, Button1Mask};
    case middleButton:
        return {false, 2, Button2Mask};
    case rightButton:
        return {false, 3, Button3Mask};
    case boundButton:
        return {false, kXButton1, 0};
    case unboundKey:
        return {true, kKeycodeN, 0};
    case modifier:
        return {true, kKeycodeLeftShift, ShiftMask};
    case nothing:
        break;
    }
    return {false, 0, 0};
}

void press(Session& s, const HeldInput& h, bool down) {
    if (h.key)
        s.typist_->key(h.detail, down);
    else
        s.typist_->button(h.detail, down);
}

} // namespace

class TestX11Chords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void boundPressWithOtherInputHeld_data();
    void boundPressWithOtherInputHeld();
    void boundKeyWithModifierPasses();

private:
    Session s_;
};

void TestX11Chords::initTestCase() {
    QString error;
    QVERIFY2(s_.start(&error), qPrintable(error));
}

void TestX11Chords::init() {
    QVERIFY(s_.window_->focus());
    s_.move(200, 200);
    QVERIFY(s_.settle());
    s_.window_->clear();
}

void TestX11Chords::cleanupTestCase() {
    s_.stop();
}

void TestX11Chords::boundPressWithOtherInputHeld_data() {
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("heldReleasedFirst");
    const struct {
        const char* name;
        Trigger t;
    } triggers[] = {{"X button", xbutton}, {"wheel notch", wheel}, {"key", key}};
    const struct {
        const char* name;
        Held h;
    } helds[] = {{"nothing", nothing},          {"left", leftButton},
                 {"right", rightButton},        {"middle", middleButton},
                 {"bound button", boundButton}, {"unbound key", unboundKey},
                 {"modifier", modifier}};
    for (const auto& t : triggers)
        for (const auto& h : helds) {
            // A bound key with a modifier held is another code: it passes (tested below).
            if (t.t == key && h.h == modifier) continue;
            for (bool first : {true, false}) {
                if (h.h == nothing && !first) continue;
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2 held, %3 released first")
                                   .arg(t.name, h.name,
                                        first ? QStringLiteral("held") : QStringLiteral("bound"))))
                    << int(t.t) << int(h.h) << first;
            }
        }
}

// The player holds something, moves, presses the bound input, moves, and lets both go in
// either order.
void TestX11Chords::boundPressWithOtherInputHeld() {
    QFETCH(int, trigger);
    QFETCH(int, held);
    QFETCH(bool, heldReleasedFirst);
    const HeldInput h = heldInput(Held(held));
    const unsigned boundDetail =
        trigger == key ? kKeycodeF8 : (trigger == wheel ? kWheelUp : kXButton2);
    const unsigned action = trigger == key ? kKeycodeE : (trigger == wheel ? kKeycodeW : kKeycodeQ);
    auto bound = [&](bool down) {
        if (trigger == key)
            s_.typist_->key(kKeycodeF8, down);
        else
            s_.typist_->button(boundDetail, down);
    };

    if (held != nothing) press(s_, h, true);
    s_.move(210, 220);
    bound(true);
    if (trigger == wheel) bound(false); // a notch is over at once
    // Motion the device makes while its press is decided (well under a millisecond) is lost:
    // the hand moves a moment later.
    QThread::msleep(20);
    s_.move(230, 240);
    if (heldReleasedFirst && held != nothing) press(s_, h, false);
    if (trigger != wheel) bound(false);
    s_.move(250, 260);
    if (!heldReleasedFirst && held != nothing) press(s_, h, false);

    QVERIFY(s_.waitForPresses(action, 1));
    if (held == boundButton) QVERIFY(s_.waitForPresses(kKeycodeR, 1));
    const QStringList lines = s_.window_->lines();
    const QString all = lines.join('\n');

    // Its action exactly once (and the held bound button's own, once).
    QCOMPARE(count(lines, keyLine(true, action)), 1);
    if (held == boundButton) QCOMPARE(count(lines, keyLine(true, kKeycodeR)), 1);
    // The held input reached the window unchanged: its press, the motion while it was held
    // (with its state bit), its release; a held bound button reached it not at all.
    if (held != nothing && held != boundButton) {
        const QString down = h.key ? keyLine(true, h.detail) : buttonLine(true, h.detail);
        const QString up = h.key ? keyLine(false, h.detail) : buttonLine(false, h.detail);
        QVERIFY2(count(lines, down) == 1 && count(lines, up) == 1, qPrintable(all));
        const QString motion = QStringLiteral("motion 230 240 ");
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const QString& l) { return l.startsWith(motion); });
        QVERIFY2(it != lines.end(), qPrintable(all));
        QVERIFY2((it->section(' ', 3).toUInt() & h.state) == h.state, qPrintable(all));
    }
    if (held == boundButton) {
        QVERIFY2(count(lines, buttonLine(true, kXButton1)) == 0, qPrintable(all));
        QVERIFY2(count(lines, buttonLine(false, kXButton1)) == 0, qPrintable(all));
    }
    // The bound press and its release reached no window. Not so for a button pressed while
    // another button of the same device is held: X activates a passive grab only for the
    // first button down on its device, so nothing can claim it.
    const bool sameDevice =
        trigger != key && (held == leftButton || held == rightButton || held == middleButton);
    const QString boundDown =
        trigger == key ? keyLine(true, kKeycodeF8) : buttonLine(true, boundDetail);
    const QString boundUp =
        trigger == key ? keyLine(false, kKeycodeF8) : buttonLine(false, boundDetail);
    if (sameDevice)
        QEXPECT_FAIL("", "a second button of one device is beyond any X grab", Continue);
    QVERIFY2(count(lines, boundDown) == 0 && count(lines, boundUp) == 0, qPrintable(all));
    const QString behind = s_.leftBehind();
    QVERIFY2(behind.isEmpty(), qPrintable(behind));
}

// A bound key with a modifier held forms another code: both reach the window, shifted.
void TestX11Chords::boundKeyWithModifierPasses() {
    s_.typist_->key(kKeycodeLeftShift, true);
    s_.typist_->key(kKeycodeF8, true);
    // On Xvfb the press is sent on through the very device that typed it, which must run on
    // first: Shift let go in that moment would come before it (a keyboard of its own would
    // not wait for us).
    QThread::msleep(30);
    s_.typist_->key(kKeycodeLeftShift, false);
    s_.typist_->key(kKeycodeF8, false);
    QVERIFY(s_.settle());
    const QStringList lines = s_.window_->lines();
    const QString all = lines.join('\n');
    QVERIFY2(lines.contains(keyLine(true, kKeycodeF8) + "1"), qPrintable(all));
    QCOMPARE(count(lines, keyLine(false, kKeycodeF8)), 1);
    QCOMPARE(count(lines, keyLine(true, kKeycodeE)), 0);
    const QString behind = s_.leftBehind();
    QVERIFY2(behind.isEmpty(), qPrintable(behind));
}

class TestX11LongChords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void longHolds_data();
    void longHolds();
    void macroWaitsForTheKeysRelease_data();
    void macroWaitsForTheKeysRelease();
    void leftHeldChordsAtRandomTimings_data();
    void leftHeldChordsAtRandomTimings();

private:
    Session s_;
};

void TestX11LongChords::initTestCase() {
    QString error;
    QVERIFY2(s_.start(&error), qPrintable(error));
}

void TestX11LongChords::init() {
    QVERIFY(s_.window_->focus());
    QVERIFY(s_.settle());
    s_.window_->clear();
}

void TestX11LongChords::cleanupTestCase() {
    s_.stop();
}

void TestX11LongChords::longHolds_data() {
    QTest::addColumn<bool>("isKey");
    QTest::addColumn<int>("holdMs");
    for (int ms : {100, 600, 2000, 10000}) {
        QTest::newRow(qPrintable(QStringLiteral("key %1 ms").arg(ms))) << true << ms;
        QTest::newRow(qPrintable(QStringLiteral("X button %1 ms").arg(ms))) << false << ms;
    }
}

// Held long: its release never reaches the window; a key makes one job per press the
// server made of it (its own and each auto-repeat), a button one. The key's macro clicks the
// middle button: typing on the held key's own device would end its auto-repeat (X repeats
// the last key pressed), as it would not on a keyboard of its own.
void TestX11LongChords::longHolds() {
    QFETCH(bool, isKey);
    QFETCH(int, holdMs);
    Display* d = s_.typist_->display();
    XKeyboardState kb{};
    XGetKeyboardControl(d, &kb);
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval);
    auto trigger = [&](bool down) {
        if (isKey)
            s_.typist_->key(kKeycodeF9, down);
        else
            s_.typist_->button(kXButton2, down);
    };

    QElapsedTimer clock;
    clock.start();
    trigger(true);
    while (clock.elapsed() < holdMs) QTest::qWait(std::min<qint64>(50, holdMs - clock.elapsed()));
    trigger(false);
    const qint64 held = clock.elapsed();

    int expected = 1;
    if (isKey && kb.global_auto_repeat == AutoRepeatModeOn && held > qint64(delay) && interval)
        expected += int((held - delay) / interval) + 1;
    const QString action = isKey ? buttonLine(true, 2) : keyLine(true, kKeycodeQ);
    QElapsedTimer wait;
    wait.start();
    while (count(s_.window_->linesAfter(50), action) < expected && wait.elapsed() < kWaitMs) {
    }
    QVERIFY(s_.settle());
    const QStringList lines = s_.window_->lines();
    const int jobs = count(lines, action);
    // The server's repeats are counted by time: our clock and the server's differ by a
    // request's time (one repeat more at most), and a loaded server's repeat timer runs late
    // (fewer repeats; a tenth allowed). A button makes exactly one.
    if (isKey)
        QVERIFY2(jobs <= expected + 1 && jobs >= 1 + (expected - 1) * 9 / 10,
                 qPrintable(QStringLiteral("%1 jobs, %2 expected").arg(jobs).arg(expected)));
    else
        QCOMPARE(jobs, 1);
    const QString boundDown = isKey ? keyLine(true, kKeycodeF9) : buttonLine(true, kXButton2);
    const QString boundUp = isKey ? keyLine(false, kKeycodeF9) : buttonLine(false, kXButton2);
    QCOMPARE(count(lines, boundDown), 0);
    QCOMPARE(count(lines, boundUp), 0);
    const QString behind = s_.leftBehind();
    QVERIFY2(behind.isEmpty(), qPrintable(behind));
}

void TestX11LongChords::macroWaitsForTheKeysRelease_data() {
    QTest::addColumn<int>("holdMs");
    QTest::newRow("held 100 ms") << 100;
    QTest::newRow("held 600 ms") << 600;
}

// A bound key's macro types once the key is up, or after 500 ms while it is held.
void TestX11LongChords::macroWaitsForTheKeysRelease() {
    QFETCH(int, holdMs);
    QElapsedTimer clock;
    clock.start();
    s_.typist_->key(kKeycodeF8, true);
    const QStringList early = s_.window_->linesAfter(std::min(holdMs, 500) - 80);
    QCOMPARE(count(early, keyLine(true, kKeycodeE)), 0);
    while (clock.elapsed() < holdMs) QTest::qWait(std::min<qint64>(20, holdMs - clock.elapsed()));
    s_.typist_->key(kKeycodeF8, false);
    QVERIFY(s_.waitForPresses(kKeycodeE, 1));
    const QStringList lines = s_.window_->lines();
    QCOMPARE(count(lines, keyLine(true, kKeycodeE)), 1);
    QCOMPARE(count(lines, keyLine(true, kKeycodeF8)), 0);
    QCOMPARE(count(lines, keyLine(false, kKeycodeF8)), 0);
}

void TestX11LongChords::leftHeldChordsAtRandomTimings_data() {
    QTest::addColumn<bool>("isKey");
    QTest::newRow("bound key") << true;
    QTest::newRow("bound X button") << false;
}

// 1,000 rounds: left down, the bound input down and up, left up, in random order and with
// random pauses (seeded, so a failure can be run again).
void TestX11LongChords::leftHeldChordsAtRandomTimings() {
    QFETCH(bool, isKey);
    constexpr int kRounds = 1000;
    const quint32 seed = 20261225;
    QRandomGenerator random(seed);
    const unsigned action = isKey ? kKeycodeE : kKeycodeQ;
    auto bound = [&](bool down) {
        if (isKey)
            s_.typist_->key(kKeycodeF8, down);
        else
            s_.typist_->button(kXButton2, down);
    };
    auto pause = [&] {
        const int ms = random.bounded(0, 12);
        if (ms > 1) QThread::msleep(ms - 1);
    };
    for (int round = 0; round < kRounds; ++round) {
        s_.typist_->button(1, true);
        pause();
        s_.move(100 + round % 200, 300);
        bound(true);
        pause();
        const bool leftFirst = random.bounded(2) == 0;
        if (leftFirst) s_.typist_->button(1, false);
        pause();
        bound(false);
        if (!leftFirst) {
            pause();
            s_.typist_->button(1, false);
        }
        pause();
        // Lines are read now and then, so the window's pipe never fills.
        if (round % 50 == 49) s_.window_->linesAfter(0);
    }
    QVERIFY(s_.waitForPresses(action, kRounds));
    const QStringList lines = s_.window_->lines();
    QCOMPARE(count(lines, keyLine(true, action)), kRounds);
    QVERIFY2(count(lines, buttonLine(true, 1)) == kRounds, qPrintable(lines.join(QLatin1Char(10))));
    QCOMPARE(count(lines, buttonLine(false, 1)), kRounds);
    const QString boundDown = isKey ? keyLine(true, kKeycodeF8) : buttonLine(true, kXButton2);
    const QString boundUp = isKey ? keyLine(false, kKeycodeF8) : buttonLine(false, kXButton2);
    if (!isKey) QEXPECT_FAIL("", "a second button of one device is beyond any X grab", Continue);
    QVERIFY2(count(lines, boundDown) == 0 && count(lines, boundUp) == 0,
             qPrintable(QStringLiteral("seed %1: %2 presses and %3 releases leaked")
                            .arg(seed)
                            .arg(count(lines, boundDown))
                            .arg(count(lines, boundUp))));
    const QString behind = s_.leftBehind();
    QVERIFY2(behind.isEmpty(), qPrintable(behind));
}

#ifdef VORNIK_LONG_CHORDS
VORNIK_OWN_X_TEST_MAIN(TestX11LongChords)
#else
VORNIK_OWN_X_TEST_MAIN(TestX11Chords)
#endif
#include "tst_x11_chords.moc"
