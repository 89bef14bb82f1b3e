// The engine through its exports on a real X server: bindings withhold exactly their
// triggers, actions reach the focused window, the profile follows the focus.
#include "engine.h"
#include "event_code.h"
#include "modules.h"
#include "tables.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace testing_support;
using namespace xtesting;

namespace {

// Bindings and macro steps use scan codes, while the window's lines carry X keycodes. A is 0x1E,
// or 30, and keycode 38, which is 8 more; the extended Home doesn't follow that sum and comes as
// 110.
constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanF = 0x21, kScanG = 0x22, kScanJ = 0x24,
                   kScanX = 0x2D, kScanY = 0x15, kScanHome = 0x47;
// Flags joined to a code with a bitwise or: the modifier makes a trigger such as left Ctrl+J, and
// the other two mark a step as a release or as an extended key.
constexpr uint32_t kLeftCtrl = 1u << codes::kFirstModifierBit, kReleased = codes::kReleased,
                   kExtended = codes::kExtended;
constexpr uint32_t kXButton2 = codes::kXButton2;
constexpr unsigned kKeycodeLeftCtrl = 37, kKeycodeRightCtrl = 105, kKeycodeV = 55;

// The closing space ends the number, so a search for keycode 3 doesn't match 38. The modifier
// state follows it in the window's line; tests append it for an exact match or leave it off to
// accept whatever state came.
QString keyLine(bool press, unsigned keycode) {
    return QStringLiteral("key %1 %2 ").arg(press ? "press" : "release").arg(keycode);
}

// Counts a press or a release alone as a mention, so a negative check also catches half a
// keystroke.
bool mentionsKey(const QStringList& lines, unsigned keycode) {
    for (const QString& l : lines)
        if (l.startsWith(keyLine(true, keycode)) || l.startsWith(keyLine(false, keycode)))
            return true;
    return false;
}

// A macro that types one key.
void typeKey(Tables& t, engine_binding* b, uint32_t scan) {
    // The release is the same code with one more flag, so a flag already in scan, such as
    // kExtended, stays on both steps.
    t.step(b, scan);
    t.step(b, scan | kReleased);
}

} // namespace

class TestX11Engine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pasteTextReachesTheFocusedWindow();
    void macroTypesIntoTheFocusedWindow();
    void triggersAreWithheldExactly_data();
    void triggersAreWithheldExactly();
    void ownPlaybackNeverFiresABinding();
    void profileFollowsTheFocus();

private:
    // The engine is given the head of the tables and works on them from then on, so they must stay
    // alive until stop_ has run.
    void start(Tables& t) { QVERIFY(start_(t.head()) != 0); }

    XServer server_;
    std::unique_ptr<Typist> typist_;
    std::unique_ptr<TestWindow> window_;
    std::unique_ptr<Tables> tables_;
    Module engine_{QStringLiteral("engine")};
    start_engine_fn start_ = nullptr;
    stop_engine_fn stop_ = nullptr;
};

// The server comes first, because the typist, the window and the engine's backend need its
// display. The two exports are looked up by name once and used by all the tests.
void TestX11Engine::initTestCase() {
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    start_ = engine_.resolve<start_engine_fn>("start_engine");
    stop_ = engine_.resolve<stop_engine_fn>("stop_engine");
    QVERIFY(start_ && stop_);
    typist_ = std::make_unique<Typist>();
    QVERIFY(typist_->ok());
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

// Qt runs this before each data row as well, so a row starts with empty tables and the focus on
// the test window.
void TestX11Engine::init() {
    tables_ = std::make_unique<Tables>();
    QVERIFY(window_->focus());
}

void TestX11Engine::cleanup() {
    // Stopped before the tables are freed, since a running engine still reads them. Qt calls this
    // after a failed test too, so the tests need no stop of their own.
    stop_();
    tables_.reset();
}

void TestX11Engine::pasteTextReachesTheFocusedWindow() {
    const QString text = QStringLiteral("Привет, wörld ✓ 日本");
    engine_profile* p = tables_->profile(QString(), 1);
    Tables::setPasteText(tables_->binding(p, kXButton2, ENGINE_ACTION_PASTE), text);
    start(*tables_);

    typist_->click(9);
    const QString paste = QStringLiteral("paste ") + QString::fromLatin1(text.toUtf8().toHex());
    // The paste line is the last effect to arrive, so once it is there the keystrokes that caused
    // it can be checked.
    QVERIFY2(window_->waitForLine(paste), qPrintable(window_->lines().join('\n')));
    const QStringList lines = window_->linesAfter(100);
    // X reports the modifiers as they were before the event: Ctrl's own press shows 0, and the V
    // after it shows 4, the Control bit.
    QVERIFY(lines.contains(keyLine(true, kKeycodeLeftCtrl) + "0"));
    QVERIFY(lines.contains(keyLine(true, kKeycodeV) + "4")); // with Control
    // The trigger was a mouse click, so a line about a button would mean that it got through.
    for (const QString& l : lines) QVERIFY2(!l.startsWith("button"), qPrintable(l));
}

void TestX11Engine::macroTypesIntoTheFocusedWindow() {
    engine_profile* p = tables_->profile(QString(), 1);
    engine_binding* b = tables_->binding(p, kScanF, ENGINE_ACTION_MACRO);
    typeKey(*tables_, b, kScanA);
    // The extended flag tells the Home key from the numeric keypad key with the same scan code.
    typeKey(*tables_, b, kScanHome | kExtended);
    start(*tables_);

    typist_->tap(keycodeOfScan(kScanF));
    // Waits for the release of Home, the macro's last step, so the four lines should all be there
    // for the comparison.
    QVERIFY2(window_->waitFor([](const QString& l) { return l.startsWith(keyLine(false, 110)); }),
             qPrintable(window_->lines().join('\n')));
    const QStringList lines = window_->linesAfter(100);
    const QStringList expected = {keyLine(true, 38) + "0", keyLine(false, 38) + "0",
                                  keyLine(true, 110) + "0", keyLine(false, 110) + "0"};
    // The lists must be equal, which also proves that the trigger F itself never reached the
    // window.
    QVERIFY2(lines == expected, qPrintable(lines.join('\n')));
}

// Every row runs on the same tables: F, left Ctrl+J and X button 2 are bound in the fallback
// profile; G is bound only in the profile of a program that never has the focus.
void TestX11Engine::triggersAreWithheldExactly_data() {
    QTest::addColumn<QList<unsigned>>("held");
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<unsigned>("detail");
    QTest::addColumn<bool>("withheld");

    const unsigned f = keycodeOfScan(kScanF), j = keycodeOfScan(kScanJ);
    QTest::newRow("bound key") << QList<unsigned>{} << false << f << true;
    // A held modifier has to match exactly: F is bound without one, so right Ctrl+F is a different
    // combination and passes through.
    QTest::newRow("bound key with right Ctrl held")
        << QList<unsigned>{kKeycodeRightCtrl} << false << f << false;
    // This row and the two after it show that left and right Ctrl are told apart: J fires with the
    // left one and passes with the right one or with none.
    QTest::newRow("left Ctrl+J") << QList<unsigned>{kKeycodeLeftCtrl} << false << j << true;
    QTest::newRow("J without Ctrl") << QList<unsigned>{} << false << j << false;
    QTest::newRow("J with right Ctrl") << QList<unsigned>{kKeycodeRightCtrl} << false << j << false;
    QTest::newRow("unbound key") << QList<unsigned>{} << false << keycodeOfScan(kScanB) << false;
    QTest::newRow("key of another program's profile")
        << QList<unsigned>{} << false << keycodeOfScan(kScanG) << false;
    QTest::newRow("X button 2") << QList<unsigned>{} << true << 9u << true;
    QTest::newRow("X button 1, unbound") << QList<unsigned>{} << true << 8u << false;
    QTest::newRow("left button, unbound") << QList<unsigned>{} << true << 1u << false;
}

void TestX11Engine::triggersAreWithheldExactly() {
    QFETCH(QList<unsigned>, held);
    QFETCH(bool, mouse);
    QFETCH(unsigned, detail);
    QFETCH(bool, withheld);

    engine_profile* fallback = tables_->profile(QString(), 1);
    // The fallback's three triggers type X and the other profile's G types Y, so the key seen
    // tells which profile answered.
    for (uint32_t code : {kScanF, kScanJ | kLeftCtrl, kXButton2})
        typeKey(*tables_, tables_->binding(fallback, code, ENGINE_ACTION_MACRO), kScanX);
    engine_profile* other = tables_->profile(QStringLiteral("never-focused"));
    typeKey(*tables_, tables_->binding(other, kScanG, ENGINE_ACTION_MACRO), kScanY);
    start(*tables_);

    // The modifiers are held with real key events around the tap and let go after it, as a user
    // would do.
    for (unsigned k : held) typist_->key(k, true);
    if (mouse)
        typist_->click(detail);
    else
        typist_->tap(detail);
    for (unsigned k : held) typist_->key(k, false);

    // The last thing the window must see either way: the release of what was held, or the
    // macro's key.
    const unsigned x = keycodeOfScan(kScanX);
    // For the withheld F this is the release of X, typed by the macro; for the unbound B it is the
    // release of B itself.
    const QString last = withheld ? keyLine(false, x)
                                  : (mouse ? QStringLiteral("button release %1").arg(detail)
                                           : keyLine(false, detail));
    QVERIFY2(window_->waitFor([&](const QString& l) { return l.startsWith(last); }),
             qPrintable(window_->lines().join('\n')));
    const QStringList lines = window_->linesAfter(150);
    const QString press =
        mouse ? QStringLiteral("button press %1").arg(detail) : keyLine(true, detail);
    const QString release =
        mouse ? QStringLiteral("button release %1").arg(detail) : keyLine(false, detail);
    // Matched by prefix, because the modifier state at the end of a key line depends on what the
    // row holds down.
    const bool pressSeen = std::any_of(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(press); });
    const bool releaseSeen = std::any_of(lines.begin(), lines.end(),
                                         [&](const QString& l) { return l.startsWith(release); });
    // Press and release are checked apart, so a trigger of which one half gets through fails the
    // row.
    QCOMPARE(pressSeen, !withheld);
    QCOMPARE(releaseSeen, !withheld);
    // The macro must run exactly when its trigger is withheld: a trigger that vanished without an
    // effect fails here, and so does one that passed and fired as well.
    QCOMPARE(mentionsKey(lines, x), withheld);
    QVERIFY(!mentionsKey(lines, keycodeOfScan(kScanY)));
}

void TestX11Engine::ownPlaybackNeverFiresABinding() {
    // F types F: the typed F comes back through the hooks as our own input and passes.
    engine_profile* p = tables_->profile(QString(), 1);
    typeKey(*tables_, tables_->binding(p, kScanF, ENGINE_ACTION_MACRO), kScanF);
    start(*tables_);

    typist_->tap(keycodeOfScan(kScanF));
    const unsigned f = keycodeOfScan(kScanF);
    QVERIFY(window_->waitFor([&](const QString& l) { return l.startsWith(keyLine(false, f)); }));
    const QStringList lines = window_->linesAfter(300);
    // One press and one release are the macro's alone. The hardware F getting through, or the
    // typed F firing the binding again, would add more lines.
    QCOMPARE(lines, QStringList({keyLine(true, f) + "0", keyLine(false, f) + "0"}));
}

void TestX11Engine::profileFollowsTheFocus() {
    // A second window from a program of another name.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString other = dir.filePath(QStringLiteral("other_program"));
    // The profile is chosen by the program's file name, so a copy under another name counts as
    // another program.
    QVERIFY(QFile::copy(testWindowProgram(), other));
    QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::ExeOwner));
    // Declared after the folder, so the window is closed before the folder with its program is
    // removed.
    TestWindow second;
    QString error;
    QVERIFY2(second.start(other, &error), qPrintable(error));

    // Given in upper case, so the profile is found only if the comparison ignores case.
    engine_profile* app = tables_->profile(QFileInfo(testWindowProgram()).fileName().toUpper());
    typeKey(*tables_, tables_->binding(app, kScanF, ENGINE_ACTION_MACRO), kScanX);
    engine_profile* fallback = tables_->profile(QString(), 1);
    typeKey(*tables_, tables_->binding(fallback, kScanF, ENGINE_ACTION_MACRO), kScanY);
    start(*tables_);

    // The engine looks at the foreground while idle: press until the chosen macro answers.
    auto pressUntil = [&](TestWindow& w, unsigned keycode) {
        // Up to 20 taps with 250 ms for each, about 5 seconds in all. A tap that comes before the
        // switch plays the old profile's macro, whose key isn't the one awaited, and the loop
        // simply taps again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            typist_->tap(keycodeOfScan(kScanF));
            if (w.waitFor([&](const QString& l) { return l.startsWith(keyLine(true, keycode)); },
                          250))
                return true;
        }
        return false;
    };
    const unsigned x = keycodeOfScan(kScanX), y = keycodeOfScan(kScanY);
    QVERIFY(second.focus());
    // No profile names the copied program, so the fallback answers with Y.
    QVERIFY2(pressUntil(second, y), qPrintable(second.lines().join('\n')));
    QVERIFY(window_->focus());
    QVERIFY2(pressUntil(*window_, x), qPrintable(window_->lines().join('\n')));
    // Back to the second window, to show that a named profile is also left again when its program
    // loses the focus.
    QVERIFY(second.focus());
    QVERIFY2(pressUntil(second, y), qPrintable(second.lines().join('\n')));
    // Both profiles bind F, so the taps are withheld whichever of the two was current at the time.
    QVERIFY(!mentionsKey(second.lines(), keycodeOfScan(kScanF)));
}

QTEST_GUILESS_MAIN(TestX11Engine)
#include "test_x11_engine.moc"
