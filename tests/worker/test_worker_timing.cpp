// The macro player's and the worker's timing on simulated time: the desktop's clock is held,
// every delay moves it to its deadline at once, and a stalled input makes it late without
// waiting.
#include "engine_core.h"
#include "event_names.h"
#include "sim_driver.h"
#include "tables.h"

#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

struct Step {
    uint32_t code, delay;
};
using Steps = QVector<Step>;

// The held clock of the simulated desktop as the player's clock. Each wait may wake late by
// the next of oversleep's lengths in ms, as a loaded system's timer does.
class SimClock final : public engine::MacroClock {
public:
    time_point now() override { return time_point(std::chrono::milliseconds(vsim_tick())); }
    bool wait_for_stop(engine::Run& run, time_point deadline) override {
        if (run.stop_request.load()) return true;
        const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
        uint late = 0;
        if (!oversleep.isEmpty()) late = oversleep.takeFirst();
        if (ahead.count() > 0) vsim_advance_clock(uint32_t(ahead.count()) + late);
        return false;
    }
    QVector<uint> oversleep;
};

// A worker thread on a run of its own, stopped and joined however the test ends.
struct Worker {
    std::shared_ptr<engine::Run> run = std::make_shared<engine::Run>();
    std::thread thread;
    void start(engine::MacroClock& clock) {
        thread = std::thread(engine::worker_main, run, std::ref(plat::desktop()), std::ref(clock));
    }
    ~Worker() {
        {
            std::lock_guard<std::mutex> g(run->queue_lock);
            run->stop_request.store(true);
        }
        run->queue_changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

// A press and release of a trigger as the hooks offer them; true when both were withheld.
bool tap(engine::Run& run, uint32_t press) {
    const bool down = engine::offer_trigger(run, press, 1, 0) == 1;
    const bool up = engine::offer_trigger(run, release(press), 2, 0) == 1;
    return down && up;
}

// The clock starts far from 0, so that a late step never looks early.
constexpr uint32_t kClockStart = 1000000;

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestWorkerTiming : public QObject {
    Q_OBJECT
private slots:
    void init() {
        vsim_reset();
        vsim_hold_clock(kClockStart);
    }
    void cleanup() {
        clock_.oversleep.clear();
        vsim_reset();
    }

    void stalledInputKeepsTheLaterDelays_data();
    void stalledInputKeepsTheLaterDelays();
    void lateWakeUpShortensNoDelay_data();
    void lateWakeUpShortensNoDelay();
    void inputsCarryTheTimeStamp_data();
    void inputsCarryTheTimeStamp();
    void unknownMouseCodeStillWaits();
    void pressesDuringAMacroRunInTurn();

private:
    // Plays steps as the worker does for a press at time; returns what the applications saw.
    QStringList play(const Steps& steps, uint32_t time = 1000) {
        std::vector<macro_step> chain;
        for (const Step& s : steps) chain.push_back({nullptr, s.code, s.delay});
        for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].next = &chain[i + 1];
        engine::Run run;
        engine::play_macro(run, plat::desktop(), clock_, chain.data(), time);
        return describeSeen();
    }

    SimClock clock_;
};

void TestWorkerTiming::stalledInputKeepsTheLaterDelays_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QVector<uint>>("gaps"); // least gap before each seen input, in ms
    // The system holds the macro's first input up for 450 ms (SendInput waiting for a slow
    // hook of another program). Every delay after it keeps its whole length.
    QTest::newRow("press held up, then a 100 ms hold")
        << Steps{{code("A"), 100}, {release("A"), 0}} << QVector<uint>{0, 100};
    QTest::newRow("held up before two delays")
        << Steps{{code("B"), 0},     {release("B"), 0}, {code("A"), 100},
                 {release("A"), 50}, {code("C"), 0},    {release("C"), 0}}
        << QVector<uint>{0, 0, 0, 100, 50, 0};
}

void TestWorkerTiming::stalledInputKeepsTheLaterDelays() {
    QFETCH(Steps, steps);
    QFETCH(QVector<uint>, gaps);
    vsim_stall_next_injection(450);
    const QStringList lines = play(steps);
    QCOMPARE(lines.size(), gaps.size());
    for (int i = 1; i < gaps.size(); ++i)
        QVERIFY2(vsim_seen_tick(size_t(i)) - vsim_seen_tick(size_t(i - 1)) >= gaps[i],
                 qPrintable(QStringLiteral("input %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(vsim_seen_tick(size_t(i)) - vsim_seen_tick(size_t(i - 1)))));
}

void TestWorkerTiming::lateWakeUpShortensNoDelay_data() {
    QTest::addColumn<QVector<uint>>("oversleep"); // ms late, wait by wait
    QTest::newRow("first wait 5 ms late") << QVector<uint>{5, 0, 0};
    QTest::newRow("first wait 19 ms late") << QVector<uint>{19, 0, 0};
    QTest::newRow("second wait 1 ms late") << QVector<uint>{0, 1, 0};
}

void TestWorkerTiming::lateWakeUpShortensNoDelay() {
    QFETCH(QVector<uint>, oversleep);
    clock_.oversleep = oversleep;
    const QVector<uint> delays{150, 100, 50};
    const QStringList lines = play({{code("A"), delays[0]},
                                    {release("A"), delays[1]},
                                    {code("B"), delays[2]},
                                    {release("B"), 0}});
    QCOMPARE(lines.size(), 4);
    // Each gap at least as long as asked: a wait that woke late is not made up by the next.
    for (int i = 1; i < lines.size(); ++i) {
        const uint gap = vsim_seen_tick(size_t(i)) - vsim_seen_tick(size_t(i - 1));
        QVERIFY2(gap >= delays[i - 1],
                 qPrintable(QStringLiteral("input %1 came %2 ms after the one before, %3 asked")
                                .arg(i)
                                .arg(gap)
                                .arg(delays[i - 1])));
    }
}

void TestWorkerTiming::inputsCarryTheTimeStamp_data() {
    QTest::addColumn<uint>("trigger");
    QTest::addColumn<QVector<uint>>("expected");
    QTest::newRow("t, t+100, t+150") << 5000u << QVector<uint>{5000, 5100, 5150, 5150};
    QTest::newRow("wraps around") << 0xFFFFFFC0u << QVector<uint>{0xFFFFFFC0u, 0x24, 0x56, 0x56};
}

void TestWorkerTiming::inputsCarryTheTimeStamp() {
    QFETCH(uint, trigger);
    QFETCH(QVector<uint>, expected);
    // Ctrl+A with 100 ms after it, A up with 50 ms after it (Ctrl is released before B), then
    // B, which the macro's end releases.
    const QStringList lines =
        play({{code("LCtrl+A"), 100}, {release("LCtrl+A"), 50}, {code("B"), 0}}, trigger);
    QCOMPARE(lines.size(), 6);
    const auto inputs = seen();
    QVector<uint> times;
    for (int i = 1; i < 5; ++i) times << inputs[i].time; // after Ctrl down, which has t too
    QCOMPARE(inputs[0].time, trigger);
    QCOMPARE(times, expected);
}

void TestWorkerTiming::unknownMouseCodeStillWaits() {
    const uint32_t before = vsim_tick();
    QCOMPARE(play({{codes::kWheelRight, 300}, {code("A"), 0}}, 7000),
             QStringList({"key down vk=41 scan=1e inj", "key up vk=41 scan=1e inj"}));
    QVERIFY(vsim_tick() - before >= 300);
    QCOMPARE(seen()[0].time, 7300u);
}

void TestWorkerTiming::pressesDuringAMacroRunInTurn() {
    Tables t;
    auto* p = t.profile(QString(), 1);
    auto* b = t.binding(p, code("F1"), ENGINE_ACTION_MACRO);
    t.step(b, code("A"));
    t.step(b, 0, 2000);
    t.step(b, release("A"));
    Worker worker;
    worker.run->profiles = t.head();
    worker.run->current.store(p);
    const uint32_t before = vsim_tick();
    worker.start(clock_);
    QVERIFY(tap(*worker.run, code("F1")));
    QVERIFY(vsim_wait_seen(1, 10000)); // the first macro has begun
    QVERIFY(tap(*worker.run, code("F1")));
    QVERIFY(tap(*worker.run, code("F1")));
    QVERIFY(vsim_wait_seen(6, 20000));
    QVERIFY(vsim_tick() - before >= 6000); // three whole macros, none overlapping another
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << "key down vk=41 scan=1e inj"
                 << "key up vk=41 scan=1e inj";
    QCOMPARE(describeSeen(), expected);
}

QTEST_GUILESS_MAIN(TestWorkerTiming)
#include "test_worker_timing.moc"
