// Recording a macro through the program's own window on a real X server: "Start record"
// clicked with the pointer, keys typed through XTest, F12; the recorder's reports come from
// the X backend's thread and are stored on the GUI thread. Also the countdown ending while a
// report waits for the GUI thread.
#include "macro.h"
#include "macros_fixture.h"
#include "program_session.h"
#include "ui_macro_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <functional>
#include <memory>

using namespace program_testing;
using namespace xtesting;

namespace {

constexpr int kWaitMs = 20000;
constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanF12 = 88;
constexpr uint32_t kReleased = 0x01000000;
const QString kStarted = QStringLiteral("Record started. Press F12 to finish. [ 30 seconds left ]");
const QString kSuccess = QStringLiteral("Successfully recorded");

QString info(Macro* dialog) {
    return dialog->form()->label_info->text();
}

// A left click where a person would click: the pointer moved over the widget's middle.
void clickWithThePointer(Typist& typist, QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    XTestFakeMotionEvent(typist.display(), -1, at.x(), at.y(), CurrentTime);
    XSync(typist.display(), False);
    typist.click(1);
}

// Whether no other client holds the keyboard or the pointer: a grab of our own succeeds.
bool nothingGrabbed(Display* d) {
    const Window root = DefaultRootWindow(d);
    const bool keyboard =
        XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                      None, None, CurrentTime) == GrabSuccess;
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return keyboard && pointer;
}

struct Step {
    int type;
    uint32_t code;
};

// Runs the recording dialog on the current macro; during comes while it records (the
// dialog is given), and the dialog is closed with "Done" afterwards.
void recordWith(macros_test::Window& w, bool delays, const std::function<void(Macro*)>& during,
                Typist& typist) {
    bool ran = false;
    ui_support::answerModal(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<Macro*>(modal);
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QVERIFY(dialog->recorderLoaded());
            dialog->form()->check_delay->setChecked(delays);
            clickWithThePointer(typist, dialog->form()->button_rec);
            QTRY_COMPARE_WITH_TIMEOUT(info(dialog), kStarted, kWaitMs);
            during(dialog);
            ran = true;
            QTRY_COMPARE_WITH_TIMEOUT(info(dialog), kSuccess, kWaitMs);
            // The recorder lets keyboard and pointer go; then the pointer reaches "Done".
            QTRY_VERIFY_WITH_TIMEOUT(nothingGrabbed(typist.display()), kWaitMs);
            clickWithThePointer(typist, dialog->form()->button_cancel);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kWaitMs);
        },
        kWaitMs);
    QVERIFY(ui_support::press(w.nuv.get(), "button_rec_macro"));
    QVERIFY(ran);
}

QVector<Step> storedSteps(macros_test::Window& w, qint64 id) {
    QVector<Step> steps;
    const auto rows = w.db().selectSteps(id);
    if (rows)
        for (const auto& r : *rows) steps.push_back({r.type, static_cast<uint32_t>(r.code)});
    return steps;
}

} // namespace

class TestX11Recording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typedKeysAreStoredUntilF12_data();
    void typedKeysAreStoredUntilF12();
    void countdownEndsWhileAReportWaits();

private:
    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
};

void TestX11Recording::initTestCase() {
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    QString error;
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

void TestX11Recording::typedKeysAreStoredUntilF12_data() {
    QTest::addColumn<bool>("delays");
    QTest::newRow("without delay data") << false;
    QTest::newRow("with delay data") << true;
}

void TestX11Recording::typedKeysAreStoredUntilF12() {
    QFETCH(bool, delays);
    macros_test::Window w;
    w.addMacro(QStringLiteral("typed"));
    w.select(QStringLiteral("typed"));
    QVERIFY(QTest::qWaitForWindowExposed(w.nuv.get()));
    const qint64 id = w.idOf(QStringLiteral("typed"));

    recordWith(
        w, delays,
        [this](Macro*) {
            typist_->tap(kScanA + 8);
            typist_->tap(kScanB + 8);
            typist_->tap(kScanF12 + 8);
        },
        *typist_);

    QVector<uint32_t> events;
    const QVector<Step> steps = storedSteps(w, id);
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i].type != 0) {
            events << steps[i].code;
            continue;
        }
        QVERIFY2(delays, "a delay row although delays were not asked for");
        QVERIFY2(i > 0 && i + 1 < steps.size() && steps[i + 1].type != 0,
                 "a delay row that does not stand between two events");
    }
    QCOMPARE(events, QVector<uint32_t>({kScanA, kScanA | kReleased, kScanB, kScanB | kReleased}));
    QCOMPARE(w.shownLines().isEmpty(), false);

    // The keys went to the recording, not to the window that has the input focus now.
    QVERIFY(window_->focus());
    typist_->tap(kScanB + 8);
    QVERIFY(window_->waitFor([](const QString& l) { return l.startsWith("key release 56 "); }));
    for (const QString& l : window_->lines())
        QVERIFY2(!l.startsWith("key press 38 "), qPrintable(l));
    window_->clear();
}

// The countdown's end removes the hooks from the GUI thread while the backend's thread waits
// in the report callback for that same GUI thread: the removal must not lock up, the waiting
// report is still stored, and the grab goes.
void TestX11Recording::countdownEndsWhileAReportWaits() {
    macros_test::Window w;
    w.addMacro(QStringLiteral("timed out"));
    w.select(QStringLiteral("timed out"));
    QVERIFY(QTest::qWaitForWindowExposed(w.nuv.get()));
    const qint64 id = w.idOf(QStringLiteral("timed out"));

    struct EndOnReport : QObject {
        Macro* dialog = nullptr;
        bool ended = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (dialog && !ended && e->type() == QEvent::MetaCall) {
                ended = true; // the backend's thread is blocked in the callback right now
                while (dialog->secondsLeft() > 0) dialog->on_timeout();
            }
            return false;
        }
    } filter;
    w.nuv->installEventFilter(&filter);

    recordWith(
        w, false,
        [&](Macro* dialog) {
            filter.dialog = dialog;
            typist_->key(kScanA + 8, true);
            QTRY_VERIFY_WITH_TIMEOUT(filter.ended, kWaitMs);
            QCOMPARE(info(dialog), kSuccess);
            typist_->key(kScanA + 8, false);
        },
        *typist_);
    w.nuv->removeEventFilter(&filter);

    const QVector<Step> steps = storedSteps(w, id);
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.first().type, 1);
    QCOMPARE(steps.first().code, kScanA);

    // No grab is left behind: typing reaches the focused window again.
    QVERIFY(window_->focus());
    typist_->tap(kScanB + 8);
    QVERIFY(window_->waitFor([](const QString& l) { return l.startsWith("key release 56 "); }));
    window_->clear();
}

VORNIK_OWN_X_TEST_MAIN(TestX11Recording)
#include "tst_x11_recording.moc"
