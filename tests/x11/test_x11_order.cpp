// The X desktop's ordering queue without a server: when a transition waits for its device
// event, when it goes on, and that each goes to the hooks once, oldest first.
#include "x11_order.h"

#include <QtTest>

#include <string>
#include <vector>

using plat::x11::Clock;
using plat::x11::OrderQueue;
using plat::x11::Transition;

namespace {

// Key code 38 (A) and 50 (left Shift) of the X table; the queue reads no more than that.
constexpr uint32_t kA = 38, kShift = 50;

// The values are given by position, so they must follow the member order of Transition in
// x11_order.h. The default state, ready, has nothing of its own to wait for; such a transition is
// held only by an older one in front of it.
Transition raw(uint32_t detail, bool press, Transition::State state = Transition::ready) {
    return Transition{state, false, false, true, press, detail, 3, 10, 0, 0, Clock::now(), false};
}

// The same transition as its device event reports it; arrive() looks for a waiting one with the
// same detail and direction.
Transition device(uint32_t detail, bool press) {
    Transition t = raw(detail, press);
    t.device = true;
    return t;
}

// What went to the hooks, as "raw A press", "device A press", ...
struct Seen {
    std::vector<std::string> lines;
    void add(const Transition& t) {
        // Any detail other than kA is written as "Shift", so the tests here must keep to the two
        // constants for their lines to be true.
        lines.push_back(std::string(t.device ? "device " : "raw ") +
                        (t.detail == kA ? "A" : "Shift") + (t.press ? " press" : " release"));
    }
    QStringList list() const {
        QStringList out;
        for (const auto& l : lines) out << QString::fromStdString(l);
        return out;
    }
};

} // namespace

// Each test builds an OrderQueue from two callbacks: one answers whether the grab for a transition
// is still on, the other stands in for the hooks and records what it gets in Seen. Transitions
// enter through push(), and a device event is offered through arrive(), whose result tells whether
// it took a waiting place. No thread or event loop runs, so the calls in a test are the whole
// sequence.
class TestX11Order : public QObject {
    Q_OBJECT
private slots:
    void grabbedPressWaitsForItsDeviceEvent();
    void undecidedReleaseWaitsOnlyWhileItsGrabIsOn_data();
    void undecidedReleaseWaitsOnlyWhileItsGrabIsOn();
    void deviceEventWithoutAWaitingPlaceIsNotTaken_data();
    void deviceEventWithoutAWaitingPlaceIsNotTaken();
    void waitThatRunsOutGoesOnAsRaw();
    void captureStartedFromAHookSendsTheRestOnOnce();
};

// The grab callback answers false, yet the undecided press waits: that answer frees releases, not
// presses. Once the device event fills the place of A, the ready Shift release behind it follows
// in the same call, and the timeout becomes -1, meaning no wait is left.
void TestX11Order::grabbedPressWaitsForItsDeviceEvent() {
    Seen seen;
    OrderQueue queue([](const Transition&) { return false; },
                     [&](const Transition& t) { seen.add(t); });
    queue.push(raw(kA, true, Transition::undecided));
    queue.push(raw(kShift, false)); // released right after: still held for the press
    QVERIFY(seen.lines.empty());
    QVERIFY(queue.timeout_ms() > 0);
    QVERIFY(queue.arrive(device(kA, true)));
    QCOMPARE(seen.list(), QStringList({"device A press", "raw Shift release"}));
    QCOMPARE(queue.timeout_ms(), -1);
}

void TestX11Order::undecidedReleaseWaitsOnlyWhileItsGrabIsOn_data() {
    QTest::addColumn<bool>("grabOn");
    QTest::addColumn<QStringList>("seenAtOnce");
    QTest::newRow("withheld press, grab on") << true << QStringList();
    QTest::newRow("grab over") << false << QStringList({"raw A release"});
}

// With the grab on, the release is held and arrive() delivers it as a device event. With the grab
// over, it has already gone on as raw, so arrive() must refuse the late event. Either way exactly
// one line is seen.
void TestX11Order::undecidedReleaseWaitsOnlyWhileItsGrabIsOn() {
    QFETCH(bool, grabOn);
    QFETCH(QStringList, seenAtOnce);
    Seen seen;
    OrderQueue queue([&](const Transition& t) { return grabOn && t.detail == kA; },
                     [&](const Transition& t) { seen.add(t); });
    queue.push(raw(kA, false, Transition::undecided));
    QCOMPARE(seen.list(), seenAtOnce);
    QCOMPARE(queue.arrive(device(kA, false)), grabOn);
    QCOMPARE(seen.list().size(), 1);
}

void TestX11Order::deviceEventWithoutAWaitingPlaceIsNotTaken_data() {
    QTest::addColumn<bool>("press");
    QTest::addColumn<uint>("detail");
    QTest::newRow("other direction") << false << uint(kA);
    QTest::newRow("other key") << true << uint(kShift);
}

void TestX11Order::deviceEventWithoutAWaitingPlaceIsNotTaken() {
    QFETCH(bool, press);
    QFETCH(uint, detail);
    Seen seen;
    OrderQueue queue([](const Transition&) { return false; },
                     [&](const Transition& t) { seen.add(t); });
    QVERIFY(!queue.arrive(device(kA, true))); // an auto-repeat: nothing waits at all
    queue.push(raw(kA, true, Transition::undecided));
    // A refused event must leave the queue as it was: the press of A still waits afterwards and
    // takes its own device event.
    QVERIFY(!queue.arrive(device(detail, press)));
    QVERIFY(seen.lines.empty());
    QVERIFY(queue.arrive(device(kA, true)));
    QCOMPARE(seen.list(), QStringList({"device A press"}));
}

void TestX11Order::waitThatRunsOutGoesOnAsRaw() {
    Seen seen;
    OrderQueue queue([](const Transition&) { return false; },
                     [&](const Transition& t) { seen.add(t); });
    Transition waiting = raw(kA, true, Transition::awaiting);
    // Backdating the entry makes it overdue without a sleep; this relies on the queue's wait being
    // shorter than one second.
    waiting.queued = Clock::now() - std::chrono::seconds(1); // its device event never came
    queue.push(waiting);
    queue.push(raw(kShift, true));
    QVERIFY(seen.lines.empty());
    // push() does not expire anything by itself, so both entries are still held. An overdue wait
    // gives 1 and not a negative number, as -1 stands for no wait at all.
    QCOMPARE(queue.timeout_ms(), 1);
    queue.expire();
    QCOMPARE(seen.list(), QStringList({"raw A press", "raw Shift press"}));
    // The press has gone on as raw, so its late device event finds no place and cannot report the
    // same press twice.
    QVERIFY(!queue.arrive(device(kA, true)));
}

// This covers a hook that calls back into the queue while arrive() is still handing a transition
// over. A goes out as a device event, release_all() inside the hook sends the two Shift
// transitions as raw, and when control returns to arrive() nothing may be left to send a second
// time.
void TestX11Order::captureStartedFromAHookSendsTheRestOnOnce() {
    Seen seen;
    OrderQueue* self = nullptr;
    OrderQueue queue([](const Transition&) { return false; },
                     [&](const Transition& t) {
                         seen.add(t);
                         // The test on t.device keeps the raw transitions sent by release_all()
                         // from calling it again.
                         if (t.device) self->release_all(); // the hook starts a recording
                     });
    // The callback reaches the queue through this pointer, so it has to be set before the first
    // push().
    self = &queue;
    queue.push(raw(kA, true, Transition::undecided));
    queue.push(raw(kShift, true, Transition::undecided));
    queue.push(raw(kShift, false));
    QVERIFY(queue.arrive(device(kA, true)));
    QCOMPARE(seen.list(), QStringList({"device A press", "raw Shift press", "raw Shift release"}));
    QCOMPARE(queue.timeout_ms(), -1);
}

QTEST_GUILESS_MAIN(TestX11Order)
#include "test_x11_order.moc"
