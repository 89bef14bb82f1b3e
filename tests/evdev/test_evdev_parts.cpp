// The evdev desktop's parts that need no device: key and button codes as under X, what
// counts as a mouse or keyboard, and the focused window in a sway tree.
#include "evdev_codes.h"
#include "sway_focus.h"
#include "x11_codes.h"

#include <QtTest>
#include <linux/input-event-codes.h>
#include <set>

// Table-driven checks of pure lookup and parsing functions, so no input device or compositor is
// opened. Qt Test pairs each slot with the one of the same name ending in _data and runs it once
// per row, so the two must keep matching names, column names and types. The code tables are
// checked in both directions, device kinds are judged from sets of codes, and focus is looked up
// in literal JSON. In the button and focus tables 0 is the answer for "none". The rows share no
// state and need no order.
class TestEvdevParts : public QObject {
    Q_OBJECT
private slots:
    void buttonsAreTheXButtons_data();
    void buttonsAreTheXButtons();
    void keysHaveTheXTablesScanCodes_data();
    void keysHaveTheXTablesScanCodes();
    void devicesAreKnownByCapabilities_data();
    void devicesAreKnownByCapabilities();
    void focusedPidOfATree_data();
    void focusedPidOfATree();
};

void TestEvdevParts::buttonsAreTheXButtons_data() {
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<unsigned>("button");
    // The casts matter: the BTN_ and KEY_ macros are int constants, and a row value must have
    // exactly the column's type, here unsigned.
    QTest::newRow("left") << unsigned(BTN_LEFT) << 1u;
    QTest::newRow("middle") << unsigned(BTN_MIDDLE) << 2u;
    QTest::newRow("right") << unsigned(BTN_RIGHT) << 3u;
    QTest::newRow("side: X button 1") << unsigned(BTN_SIDE) << 8u;
    QTest::newRow("extra: X button 2") << unsigned(BTN_EXTRA) << 9u;
    QTest::newRow("task: none") << unsigned(BTN_TASK) << 0u;
    QTest::newRow("a key: none") << unsigned(KEY_A) << 0u;
}

void TestEvdevParts::buttonsAreTheXButtons() {
    QFETCH(unsigned, code);
    QFETCH(unsigned, button);
    QCOMPARE(evdevcodes::x_button_of_code(code), button);
    // Button 0 means no button and several codes give it (BTN_TASK, KEY_A), so only real buttons
    // can be mapped back to their code.
    if (button) QCOMPARE(evdevcodes::code_of_x_button(button), code);
    // Their mouse messages are the X backend's, so both backends form the same codes.
    const auto m = x11codes::mouse_message_of_button(button, true);
    // Only the presence of a message is compared: buttons 8 and 9 must have one, 0 must not.
    QCOMPARE(m.message != 0, button != 0);
}

void TestEvdevParts::keysHaveTheXTablesScanCodes_data() {
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<unsigned>("scan");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("button");
    QTest::newRow("A") << unsigned(KEY_A) << 0x1Eu << false << false;
    QTest::newRow("F12") << unsigned(KEY_F12) << 0x58u << false << false;
    // Left Ctrl has scan code 0x1D too; the extended flag alone tells the two apart.
    QTest::newRow("right Ctrl") << unsigned(KEY_RIGHTCTRL) << 0x1Du << true << false;
    QTest::newRow("Home") << unsigned(KEY_HOME) << 0x47u << true << false;
    QTest::newRow("Num Lock") << unsigned(KEY_NUMLOCK) << 0x45u << true << false;
    QTest::newRow("F20") << unsigned(KEY_F20) << 0x6Bu << false << false;
    // The scan and extended values here are placeholders, since the test returns before comparing
    // them.
    QTest::newRow("left button is a button") << unsigned(BTN_LEFT) << 0u << false << true;
}

void TestEvdevParts::keysHaveTheXTablesScanCodes() {
    QFETCH(unsigned, code);
    QFETCH(unsigned, scan);
    QFETCH(bool, extended);
    QFETCH(bool, button);
    QCOMPARE(evdevcodes::is_button_code(code), button);
    if (button) return;
    // X keycodes are the kernel's codes plus 8: KEY_A is 30, so keycode 38 is looked up and must
    // give 0x1E.
    const x11codes::ScanCode sc = x11codes::scan_of_keycode(code + 8);
    QCOMPARE(unsigned(sc.scan), scan);
    QCOMPARE(sc.extended, extended);
    QCOMPARE(evdevcodes::code_of_scan(scan, extended), code);
}

void TestEvdevParts::devicesAreKnownByCapabilities_data() {
    QTest::addColumn<QList<unsigned>>("keys");
    QTest::addColumn<QList<unsigned>>("rels");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("pointer");
    const QList<unsigned> letters = {KEY_Q, KEY_A, KEY_Z, KEY_ENTER, KEY_SPACE};
    QTest::newRow("keyboard") << letters << QList<unsigned>{} << true << false;
    QTest::newRow("mouse") << QList<unsigned>{BTN_LEFT, BTN_RIGHT}
                           << QList<unsigned>{REL_X, REL_Y, REL_WHEEL} << false << true;
    // The list is copied because letters is const, and the parentheses make BTN_LEFT join the list
    // instead of filling the next column. One device may be both kinds at once.
    QTest::newRow("gaming mouse with keys")
        << (QList<unsigned>(letters) << BTN_LEFT) << QList<unsigned>{REL_X, REL_Y} << true << true;
    QTest::newRow("power button") << QList<unsigned>{KEY_POWER} << QList<unsigned>{} << false
                                  << false;
    // Enter is among the letters list's keys as well, but does not make a keyboard by itself.
    QTest::newRow("media keys only") << QList<unsigned>{KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_ENTER}
                                     << QList<unsigned>{} << false << false;
    // The same two axes as in the gaming mouse row, but without BTN_LEFT they do not make a
    // pointer.
    QTest::newRow("wheel without a left button")
        << QList<unsigned>{BTN_RIGHT} << QList<unsigned>{REL_X, REL_Y} << false << false;
}

void TestEvdevParts::devicesAreKnownByCapabilities() {
    QFETCH(QList<unsigned>, keys);
    QFETCH(QList<unsigned>, rels);
    QFETCH(bool, keyboard);
    QFETCH(bool, pointer);
    const std::set<unsigned> k(keys.begin(), keys.end()), r(rels.begin(), rels.end());
    // The kind is worked out by asking two predicates about single codes, so plain sets can stand
    // in for a device.
    const evdevcodes::Kind kind = evdevcodes::kind_of([&](unsigned c) { return k.count(c) > 0; },
                                                      [&](unsigned c) { return r.count(c) > 0; });
    QCOMPARE(kind.keyboard, keyboard);
    QCOMPARE(kind.pointer, pointer);
}

void TestEvdevParts::focusedPidOfATree_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<uint>("pid");
    // The quotes escaped inside the workspace name must not end the string early, and the
    // unfocused sibling's 111 must not be taken.
    QTest::newRow("focused window deep in the tree")
        << QByteArray(R"({"id":1,"type":"root","focused":false,"nodes":[{"id":3,"type":"output",
            "nodes":[{"id":4,"type":"workspace","name":"1 \"x\"","focused":false,"nodes":[
            {"id":5,"pid":111,"focused":false,"app_id":"a"},
            {"id":6,"pid":222,"focused":true,"app_id":"b","marks":[],"rect":{"x":0}}]}]}],
            "floating_nodes":[]})")
        << 222u;
    QTest::newRow("pid before focused, floating")
        << QByteArray(R"({"nodes":[],"floating_nodes":[{"pid": 7 ,"focused" : true}]})") << 7u;
    QTest::newRow("focused empty workspace: no pid")
        << QByteArray(R"({"nodes":[{"type":"workspace","focused":true,"nodes":[]}]})") << 0u;
    QTest::newRow("nothing focused")
        << QByteArray(R"({"nodes":[{"pid":9,"focused":false}]})") << 0u;
    // Pid and focus are both readable before the cut, yet an incomplete tree must give 0, not 9.
    QTest::newRow("cut short") << QByteArray(R"({"nodes":[{"pid":9,"focused":true)") << 0u;
    QTest::newRow("not JSON") << QByteArray("i3-ipc") << 0u;
    // Converted to uint32_t, -4 would become 4294967292, so it has to be turned into 0 instead.
    QTest::newRow("negative pid") << QByteArray(R"({"pid":-4,"focused":true})") << 0u;
}

void TestEvdevParts::focusedPidOfATree() {
    QFETCH(QByteArray, json);
    QFETCH(uint, pid);
    QCOMPARE(swayfocus::focused_pid_of_tree(json.toStdString()), uint32_t(pid));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestEvdevParts)
#include "test_evdev_parts.moc"
