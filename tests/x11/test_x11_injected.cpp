// Without VORNIK_X11_XTEST_IS_HARDWARE, XTest input (recognised by the "XTEST Device"
// property of its device) is injected input: it never fires a binding and is never recorded.
#include "capta.h"
#include "engine.h"
#include "event_code.h"
#include "modules.h"
#include "tables.h"
#include "x_session.h"

#include <QtTest>
#include <atomic>
#include <memory>

using namespace testing_support;
using namespace xtesting;

namespace {
constexpr uint32_t kScanF = 0x21, kScanX = 0x2D;

std::atomic<int> g_reports{0};
void CAPTA_CALL count(uint32_t, void*) {
    ++g_reports;
}
} // namespace

class TestX11Injected : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boundKeyTypedThroughXTestPasses();
    void recorderDoesNotRecordXTestInput();

private:
    XServer server_;
    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
    Module engine_{QStringLiteral("engine")};
    Module capta_{QStringLiteral("capta")};
};

void TestX11Injected::initTestCase() {
    QVERIFY(qgetenv("VORNIK_X11_XTEST_IS_HARDWARE").isEmpty());
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
    typist_ = std::make_unique<Typist>();
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

void TestX11Injected::boundKeyTypedThroughXTestPasses() {
    auto start = engine_.resolve<start_engine_fn>("start_engine");
    auto stop = engine_.resolve<stop_engine_fn>("stop_engine");
    Tables tables;
    engine_profile* p = tables.profile(QString(), 1);
    engine_binding* b = tables.binding(p, kScanF, ENGINE_ACTION_MACRO);
    tables.step(b, kScanX);
    tables.step(b, kScanX | codes::kReleased);
    QVERIFY(start(tables.head()) != 0);
    typist_->tap(keycodeOfScan(kScanF));
    const QString release = QStringLiteral("key release %1 0").arg(keycodeOfScan(kScanF));
    const bool arrived = window_->waitForLine(release);
    const QStringList lines = window_->linesAfter(200);
    stop();
    QVERIFY2(arrived, qPrintable(lines.join('\n')));
    QCOMPARE(lines,
             QStringList({QStringLiteral("key press %1 0").arg(keycodeOfScan(kScanF)), release}));
}

void TestX11Injected::recorderDoesNotRecordXTestInput() {
    // The recorder grabs everything, so injected input is not recorded; it cannot be handed on
    // to its window either (an X grab has no replay for it).
    auto setHook = capta_.resolve<set_hook_fn>("set_hook");
    auto removeHook = capta_.resolve<remove_hook_fn>("remove_hook");
    g_reports = 0;
    QVERIFY(setHook(0, &count, nullptr) != 0);
    typist_->tap(keycodeOfScan(kScanX));
    typist_->tap(96); // F12 is injected too: it does not end the recording
    QTest::qWait(200);
    removeHook();
    QCOMPARE(g_reports.load(), 0);
}

QTEST_GUILESS_MAIN(TestX11Injected)
#include "test_x11_injected.moc"
