// Hook fields that no keyboard or mouse sends, each once found by fuzzing the hooks: every
// event still gets a sound verdict, no mouse event acts as a key, and the recorder reports
// nothing that reads as a key or as the end of the recording.
#include "capta.h"
#include "engine.h"
#include "event_code.h"
#include "modules.h"
#include "sim_driver.h"
#include "tables.h"

#include <QtTest>

using namespace testing_support;

namespace {

struct Event {
    bool mouse;
    uint32_t message, vk, scanOrData;
    int withheld; // expected verdict: 1 withheld, 0 passed
};
using Events = QVector<Event>;

Event key(uint32_t message, uint32_t vk, uint32_t scan, int withheld) {
    return {false, message, vk, scan, withheld};
}
Event mouse(uint32_t message, uint32_t data, int withheld) {
    return {true, message, 0, data, withheld};
}

QVector<uint32_t> g_reports;
void CAPTA_CALL collect(uint32_t report, void*) {
    g_reports.push_back(report);
}

} // namespace

Q_DECLARE_METATYPE(Events)

class TestOddHookFields : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void verdicts_data();
    void verdicts();

private:
    Module engine_{QStringLiteral("engine")};
    Module capta_{QStringLiteral("capta")};
    start_engine_fn start_ = nullptr;
    stop_engine_fn stop_ = nullptr;
    set_hook_fn setHook_ = nullptr;
    remove_hook_fn removeHook_ = nullptr;
};

void TestOddHookFields::initTestCase() {
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
    start_ = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    setHook_ = capta_.resolve<set_hook_fn>("set_hook");
    removeHook_ = capta_.resolve<remove_hook_fn>("remove_hook");
    QVERIFY(start_ && stop_ && setHook_ && removeHook_);
}

void TestOddHookFields::cleanup() {
    stop_();
    removeHook_();
    vsim_reset();
}

void TestOddHookFields::verdicts_data() {
    QTest::addColumn<bool>("recorder"); // false: the engine with key A (0x1E) bound
    QTest::addColumn<Events>("events");
    QTest::addColumn<QVector<uint32_t>>("reports"); // the recorder's

    // A message number outside the mouse's own formed 0x1E, key A's code: the engine took the
    // "click" for a press of A, queued A's job and withheld A's later release.
    QTest::newRow("engine: a mouse message outside the mouse range")
        << false
        << Events{mouse(0x1E, 0, 0), key(win::WM_SYSKEYUP, 0x41, 0x1E, 0),
                  key(win::WM_KEYDOWN, 0x41, 0x1E, 1), key(win::WM_KEYUP, 0x41, 0x1E, 1)}
        << QVector<uint32_t>{};
    // The recorder withholds it like all input but reports nothing: as 0x1E it read as key A.
    QTest::newRow("recorder: a mouse message outside the mouse range")
        << true
        << Events{mouse(0x1E, 0, 1), mouse(0xFFFF, 0x10000, 1), mouse(win::WM_LBUTTONDOWN, 0, 1)}
        << QVector<uint32_t>{codes::kLeftButton};
}

void TestOddHookFields::verdicts() {
    QFETCH(bool, recorder);
    QFETCH(Events, events);
    QFETCH(QVector<uint32_t>, reports);

    Tables tables;
    g_reports.clear();
    if (recorder) {
        QVERIFY(setHook_(0, collect, nullptr) != 0);
    } else {
        tables.binding(tables.profile(QString(), 1), 0x1E, 0);
        QVERIFY(start_(tables.head()) != 0);
    }
    for (int i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const int got = e.mouse
                            ? vsim_mouse(e.message, e.scanOrData, 0, 1)
                            : vsim_key(e.message, e.vk, e.scanOrData,
                                       (e.message == win::WM_KEYUP || e.message == win::WM_SYSKEYUP)
                                           ? win::LLKHF_UP
                                           : 0,
                                       1);
        QVERIFY2(got == e.withheld, qPrintable(QStringLiteral("event %1").arg(i)));
    }
    QCOMPARE(g_reports, reports);
    stop_();
    removeHook_();
    QCOMPARE(vsim_hook_count(), 0);
}

QTEST_GUILESS_MAIN(TestOddHookFields)
#include "test_odd_hook_fields.moc"
