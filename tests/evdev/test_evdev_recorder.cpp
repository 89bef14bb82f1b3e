// The recorder through its exports on the kernel's input devices (inside the test VM): it
// reports what the test hardware sends, withholds all of it from the reader, and lets the
// devices go when the recording ends.
#include "capta.h"
#include "capta_reports.h"
#include "event_names.h"
#include "modules.h"
#include "vm_input.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace testing_support;
using namespace vmtesting;

namespace {

constexpr uint32_t kScanA = 0x1E, kScanS = 0x1F;

} // namespace

class TestEvdevRecorder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { reader_->clear(); }
    void cleanup();

    void reportsAndWithholdsUntilF12();
    void reportsDelaysBetweenEvents();
    void removeHookLetsInputGoAgain();
    void buttonHeldAtTheStartIsReleasedToItsWindow();

private:
    std::unique_ptr<TestDevice> mouse_, keyboard_;
    std::unique_ptr<Reader> reader_;
    Module capta_{QStringLiteral("capta")};
    set_hook_fn set_ = nullptr;
    remove_hook_fn remove_ = nullptr;
};

void TestEvdevRecorder::initTestCase() {
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
    set_ = capta_.resolve<set_hook_fn>("set_hook");
    remove_ = capta_.resolve<remove_hook_fn>("remove_hook");
    QVERIFY(set_ && remove_);
    mouse_ = std::make_unique<TestDevice>(TestDevice::Kind::mouse, hardwareName("mouse"));
    keyboard_ = std::make_unique<TestDevice>(TestDevice::Kind::keyboard, hardwareName("keyboard"));
    QVERIFY(mouse_->ok() && keyboard_->ok());
    reader_ = std::make_unique<Reader>();
}

void TestEvdevRecorder::cleanup() {
    remove_();
    QVERIFY(waitUntilTaken(*mouse_, *reader_, false));
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, false));
}

void TestEvdevRecorder::reportsAndWithholdsUntilF12() {
    Reports reports;
    QVERIFY(set_(0, &Reports::receive, &reports) != 0);

    keyboard_->key(KEY_LEFTSHIFT, 1);
    keyboard_->tap(KEY_A);
    keyboard_->key(KEY_LEFTSHIFT, 0);
    mouse_->tap(BTN_LEFT);
    mouse_->wheel(1);
    mouse_->tap(BTN_EXTRA);
    // The mouse and the keyboard are two devices, read as their events come: F12 follows once
    // the mouse's last event is in, as a person's would.
    QVERIFY2(reports.waitFor(release(codes::kXButton2)), qPrintable(hex(reports.get())));
    // F12 held past the end of the recording: its release still goes where its press went.
    keyboard_->key(KEY_F12, 1);
    QVERIFY2(reports.waitFor(0), qPrintable(hex(reports.get())));
    keyboard_->key(KEY_F12, 0);

    const std::vector<uint32_t> expected = {code("LShift+A"),          release("LShift+A"),
                                            codes::kLeftButton,        release(codes::kLeftButton),
                                            codes::kWheelForward,      codes::kXButton2,
                                            release(codes::kXButton2), 0};
    QVERIFY2(reports.get() == expected, qPrintable(hex(reports.get())));
    // Nothing of it reached the reader, F12's release included (its press was withheld).
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, false));
    for (const Seen& s : reader_->seen())
        QVERIFY2(s.isKey(KEY_F20, 1) || s.isKey(KEY_F20, 0), qPrintable(reader_->dump()));
    QVERIFY(reader_->heldOutsideHardware().isEmpty());
}

void TestEvdevRecorder::reportsDelaysBetweenEvents() {
    Reports reports;
    QVERIFY(set_(1, &Reports::receive, &reports) != 0);
    keyboard_->tap(KEY_A);
    QTest::qSleep(30); // the kernel's clock moves on between the two keys
    keyboard_->tap(KEY_S);
    keyboard_->tap(KEY_F12);
    QVERIFY2(reports.waitFor(0), qPrintable(hex(reports.get())));

    const std::vector<uint32_t> all = reports.get();
    QVERIFY2(delayBefore(all, kScanS) >= 20, qPrintable(hex(all)));
    const std::vector<uint32_t> expected = {kScanA, release(kScanA), kScanS, release(kScanS), 0};
    QVERIFY2(eventsOnly(all) == expected, qPrintable(hex(all)));
    QVERIFY((reports.get().front() & codes::kDelay) == 0); // no delay before the first event
}

void TestEvdevRecorder::removeHookLetsInputGoAgain() {
    Reports reports;
    QVERIFY(set_(0, &Reports::receive, &reports) != 0);
    keyboard_->tap(KEY_A);
    QVERIFY(reports.waitFor(release(kScanA)));
    remove_();
    QVERIFY(waitUntilKeyboardTaken(*keyboard_, *reader_, false));
    keyboard_->tap(KEY_B);
    QVERIFY(reader_->waitFor(
        [&](const Seen& s) { return s.device == keyboard_->name() && s.isKey(KEY_B, 0); }));
    for (const Seen& s : reader_->seen()) QVERIFY2(s.code != KEY_A, qPrintable(reader_->dump()));
    QVERIFY(reports.get() == std::vector<uint32_t>({kScanA, release(kScanA)}));
}

void TestEvdevRecorder::buttonHeldAtTheStartIsReleasedToItsWindow() {
    // The click on the button that starts a recording: pressed before, released after.
    mouse_->key(BTN_LEFT, 1);
    QVERIFY(reader_->waitFor(
        [&](const Seen& s) { return s.device == mouse_->name() && s.isKey(BTN_LEFT, 1); }));
    Reports reports;
    int32_t result = 0;
    std::thread starter([&] { result = set_(0, &Reports::receive, &reports); });
    QTest::qSleep(50);
    mouse_->key(BTN_LEFT, 0);
    starter.join();
    QVERIFY(result != 0);
    QVERIFY(reader_->waitFor(
        [&](const Seen& s) { return s.device == mouse_->name() && s.isKey(BTN_LEFT, 0); }));
    QVERIFY(waitUntilTaken(*mouse_, *reader_, true));
    mouse_->tap(BTN_RIGHT);
    QVERIFY(reports.waitFor(release(codes::kRightButton)));
    QVERIFY2(reports.get() ==
                 std::vector<uint32_t>({codes::kRightButton, release(codes::kRightButton)}),
             qPrintable(hex(reports.get())));
    for (const Seen& s : reader_->seen()) QVERIFY(s.code != BTN_RIGHT);
}

QTEST_GUILESS_MAIN(TestEvdevRecorder)
#include "test_evdev_recorder.moc"
