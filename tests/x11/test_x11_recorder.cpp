// The recorder through its exports on a real X server: it reports what is typed, withholds
// it from every window, and lets go of keyboard and pointer when the recording ends.
#include "capta.h"
#include "capta_reports.h"
#include "event_names.h"
#include "modules.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace testing_support;
using namespace xtesting;

namespace {

// The first two are X key codes and go to the typist as they are. The scan codes below pass
// through keycodeOfScan first, which adds 8: 0x1E is 30, so A is typed as key code 38.
constexpr unsigned kKeycodeLeftShift = 50, kKeycodeF12 = 96;
constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanS = 0x1F;

// The spaces around the key code match it as a whole field, so 96 does not match 196. The state
// ends the line with no space after it and is never mistaken for a key.
bool anyKeyOrButton(const QStringList& lines, unsigned exceptKeycode) {
    for (const QString& l : lines) {
        if (l.startsWith("button")) return true;
        if (l.startsWith("key") && !l.contains(QStringLiteral(" %1 ").arg(exceptKeycode)))
            return true;
    }
    return false;
}

} // namespace

class TestX11Recorder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // focus() also empties the window's line list, so a line from the test before cannot satisfy a
    // wait in this one.
    void init() { QVERIFY(window_->focus()); }
    // Runs after a failed check too, and also when F12 or the test itself has already ended the
    // recording.
    void cleanup() { remove_(); }

    void reportsAndWithholdsUntilF12();
    void reportsDelaysBetweenEvents();
    void removeHookLetsInputGoAgain();
    void buttonHeldAtTheStartIsReleasedToItsWindow();

private:
    // Declared first and so destroyed last: the window process and the typist's connection are
    // gone before the X server stops.
    XServer server_;
    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
    Module capta_{QStringLiteral("capta")};
    set_hook_fn set_ = nullptr;
    remove_hook_fn remove_ = nullptr;
};

void TestX11Recorder::initTestCase() {
    QString error;
    // Comes before the typist and the window, because both find the server through the DISPLAY
    // that start() sets.
    QVERIFY2(server_.start(&error), qPrintable(error));
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
    set_ = capta_.resolve<set_hook_fn>("set_hook");
    remove_ = capta_.resolve<remove_hook_fn>("remove_hook");
    QVERIFY(set_ && remove_);
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

void TestX11Recorder::reportsAndWithholdsUntilF12() {
    Reports reports;
    QVERIFY(set_(0, &Reports::receive, &reports) != 0);

    // Shift gives no report of its own. These four key events make two reports, the combined code
    // and its release.
    typist_->key(kKeycodeLeftShift, true);
    typist_->tap(keycodeOfScan(kScanA));
    typist_->key(kKeycodeLeftShift, false);
    typist_->click(1);
    typist_->click(4); // one wheel notch forward
    typist_->click(9);
    typist_->tap(kKeycodeF12);
    QVERIFY2(reports.waitFor(0), qPrintable(hex(reports.get())));

    // The wheel notch has a single entry although X sends a press and a release for button 4. The
    // final 0 stands where F12 was typed, whose own code is not reported.
    const std::vector<uint32_t> expected = {code("LShift+A"),          release("LShift+A"),
                                            codes::kLeftButton,        release(codes::kLeftButton),
                                            codes::kWheelForward,      codes::kXButton2,
                                            release(codes::kXButton2), 0};
    QVERIFY2(reports.get() == expected, qPrintable(hex(reports.get())));
    // Nothing reached the window but, once F12 had ended the recording, F12's release.
    typist_->tap(keycodeOfScan(kScanB));
    const unsigned b = keycodeOfScan(kScanB);
    // B serves as a marker: events reach the window in order, so once its release is read,
    // whatever came through earlier is in lines() too.
    QVERIFY(window_->waitFor(
        [&](const QString& l) { return l.startsWith(QStringLiteral("key release %1 ").arg(b)); }));
    QStringList lines = window_->lines();
    // Only B with state 0 is taken out. Had Shift stayed down, the line would end in 1, remain in
    // the list and fail the check.
    lines.removeAll(QStringLiteral("key press %1 0").arg(b));
    lines.removeAll(QStringLiteral("key release %1 0").arg(b));
    QVERIFY2(!anyKeyOrButton(lines, kKeycodeF12), qPrintable(lines.join('\n')));
}

void TestX11Recorder::reportsDelaysBetweenEvents() {
    Reports reports;
    QVERIFY(set_(1, &Reports::receive, &reports) != 0);
    typist_->tap(keycodeOfScan(kScanA));
    QTest::qSleep(30); // the server's clock moves on between the two keys
    typist_->tap(keycodeOfScan(kScanS));
    typist_->tap(kKeycodeF12);
    QVERIFY2(reports.waitFor(0), qPrintable(hex(reports.get())));

    const std::vector<uint32_t> all = reports.get();
    // Only a lower bound, 10 under the 30 ms slept, so a slow machine may stretch the delay
    // without failing the test.
    QVERIFY2(delayBefore(all, kScanS) >= 20, qPrintable(hex(all)));
    const std::vector<uint32_t> expected = {kScanA, release(kScanA), kScanS, release(kScanS), 0};
    QVERIFY2(eventsOnly(all) == expected, qPrintable(hex(all)));
    QVERIFY((reports.get().front() & codes::kDelay) == 0); // no delay before the first event
}

void TestX11Recorder::removeHookLetsInputGoAgain() {
    Reports reports;
    QVERIFY(set_(0, &Reports::receive, &reports) != 0);
    typist_->tap(keycodeOfScan(kScanA));
    // Both reports of A must be in before the hook goes, or the removal would race with the
    // typing.
    QVERIFY(reports.waitFor(release(kScanA)));
    remove_();
    typist_->tap(keycodeOfScan(kScanB));
    const unsigned a = keycodeOfScan(kScanA), b = keycodeOfScan(kScanB);
    QVERIFY(window_->waitForLine(QStringLiteral("key release %1 0").arg(b)));
    QVERIFY(window_->lines().contains(QStringLiteral("key press %1 0").arg(b)));
    for (const QString& l : window_->lines())
        QVERIFY2(!l.contains(QStringLiteral(" %1 ").arg(a)), qPrintable(l));
    // Ending through remove_hook adds no closing 0, unlike F12, and B is not reported.
    QVERIFY(reports.get() == std::vector<uint32_t>({kScanA, release(kScanA)}));
}

void TestX11Recorder::buttonHeldAtTheStartIsReleasedToItsWindow() {
    // The click on the button that starts a recording: pressed before, released after.
    typist_->button(1, true);
    QVERIFY(window_->waitForLine(QStringLiteral("button press 1")));
    Reports reports;
    int32_t result = 0;
    // The call gets its own thread so that this one can release the button while set_hook may
    // still be running. The sleep lets the call begin with the button down, and join() makes
    // result readable without a race.
    std::thread starter([&] { result = set_(0, &Reports::receive, &reports); });
    QTest::qSleep(50);
    typist_->button(1, false);
    starter.join();
    QVERIFY(result != 0);
    QVERIFY(window_->waitForLine(QStringLiteral("button release 1")));
    typist_->click(3);
    QVERIFY(reports.waitFor(release(codes::kRightButton)));
    // The left button's release went to the window and is absent here; recording begins with the
    // right button.
    QVERIFY2(reports.get() ==
                 std::vector<uint32_t>({codes::kRightButton, release(codes::kRightButton)}),
             qPrintable(hex(reports.get())));
    QVERIFY(!window_->lines().contains(QStringLiteral("button press 3")));
}

// Creates no GUI application, so Qt needs no display before initTestCase has started one.
QTEST_GUILESS_MAIN(TestX11Recorder)
#include "test_x11_recorder.moc"
