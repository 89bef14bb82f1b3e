// Display lines of macro steps and the two key name tables; the codes tests write by name.

#include "event_names.h"
#include "key_names.h"

#include <QtTest>

// Three table-driven checks and one for delays. A step code holds the key number in its low 16
// bits, modifiers in bits 16 to 23 and flags above: 0x1000000 for a release, 0x2000000 for a
// system key's release and 0x4000000 for an extended key. eventText and keyName are checked from
// number to text, the named helpers from text back to number.
class TestKeyNames : public QObject {
    Q_OBJECT
private slots:
    void eventLines_data();
    void eventLines();
    void delayLine();
    void tables_data();
    void tables();
    void namedCodes_data();
    void namedCodes();
};

void TestKeyNames::eventLines_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("line");
    // 0x1002E splits into 0x10000, the left Ctrl bit, and 0x2E, the key C. The next row adds
    // 0x1000000, which turns Press into Release.
    QTest::newRow("ctrl+c press") << 0x1002Eu << "Press, C + LCTRL";
    QTest::newRow("ctrl+c release") << 0x101002Eu << "Release, C + LCTRL";
    // Wheel and mouse names come from the extended table even though these codes carry no extended
    // bit.
    QTest::newRow("wheel up") << 0x282u << "Scroll, WHEELUP";
    QTest::newRow("wheel down") << 0x292u << "Scroll, WHEELDOWN";
    QTest::newRow("left button release") << 0x1000201u << "Release, LBMOUSE";
    QTest::newRow("x button 1") << 0x20Cu << "Press, DOWNBMOUSE";
    // The plain table gives an empty name for a gap, so eventText itself has to supply the
    // "scancode 86" text (0x56 is 86).
    QTest::newRow("no plain entry falls back") << 0x56u << "Press, scancode 86";
    QTest::newRow("shift and ctrl, ctrl first") << 0x5001Eu << "Press, A + LCTRL + LSHIFT";
    // Same key number as "plain D" below, 0x20; only the extended bit selects the other table.
    QTest::newRow("extended mute") << 0x4000020u << "Press, VOLUME_MUTE";
    QTest::newRow("keypad enter") << 0x400001Cu << "Press, RETURN";
    QTest::newRow("plain D") << 0x20u << "Press, D";
    QTest::newRow("code 0") << 0x0u << "Press, scancode 0";
    QTest::newRow("above the mouse codes") << 0x2FAu << "Press, scancode 762";
    QTest::newRow("both shifts") << 0xC001Eu << "Press, A + LSHIFT + RSHIFT";
    QTest::newRow("every modifier in order")
        << 0xFF001Eu << "Press, A + LCTRL + RCTRL + LALT + RALT + LWIN + RWIN + LSHIFT + RSHIFT";
    // Modifiers are not shown in bit order: 0x54 is 0x40 + 0x10 + 0x04, left Win, left Alt and
    // left Shift, yet the line reads Alt, Win, Shift.
    QTest::newRow("alt and win before shift") << 0x540010u << "Press, Q + LALT + LWIN + LSHIFT";
    QTest::newRow("middle release") << 0x1000207u << "Release, WHEEL";
    // The system flag alone reads as a release, without 0x1000000.
    QTest::newRow("system release") << 0x2000038u << "Release, LMENU";
    QTest::newRow("release A") << 0x100001Eu << "Release, A";
    QTest::newRow("wheel release is a release") << 0x1000282u << "Release, WHEELUP";
    // Number 1 is ESCAPE in the plain table, but an extended code does not borrow that name.
    QTest::newRow("extended without entry") << 0x4000001u << "Press, scancode 1";
    QTest::newRow("extended high bits ignored for the name") << 0x400005Bu << "Press, LWIN";
    QTest::newRow("name with a blank") << 0x400006Bu << "Press, MY COMP";
}

void TestKeyNames::eventLines() {
    QFETCH(uint, code);
    QFETCH(QString, line);
    QCOMPARE(eventText(code), line);
}

void TestKeyNames::delayLine() {
    QCOMPARE(delayText(150), QStringLiteral("Delay, 150ms"));
    QCOMPARE(delayText(0), QStringLiteral("Delay, 0ms"));
    QCOMPARE(delayText(65535), QStringLiteral("Delay, 65535ms"));
}

// The two tables treat a missing entry differently: the plain one gives an empty name, the
// extended one gives "scancode" and the number.
void TestKeyNames::tables_data() {
    QTest::addColumn<uint>("number");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain first") << 1u << false << "ESCAPE";
    QTest::newRow("plain plus") << 13u << false << "+";
    QTest::newRow("plain backtick") << 41u << false << "`";
    QTest::newRow("plain last") << 127u << false << "OEM_PA2";
    QTest::newRow("plain gap 85") << 85u << false << "";
    QTest::newRow("plain gap 112") << 112u << false << "";
    QTest::newRow("plain gap 125") << 125u << false << "";
    QTest::newRow("plain 0") << 0u << false << "";
    QTest::newRow("plain 128") << 128u << false << "";
    QTest::newRow("plain mouse code") << 513u << false << "";
    QTest::newRow("extended first") << 16u << true << "MEDIA_PREV_TRACK";
    QTest::newRow("extended last") << 658u << true << "WHEELDOWN";
    QTest::newRow("extended x button 2") << 525u << true << "UPBMOUSE";
    QTest::newRow("extended no entry") << 30u << true << "scancode 30";
    QTest::newRow("extended top") << 65535u << true << "scancode 65535";
}

void TestKeyNames::tables() {
    QFETCH(uint, number);
    QFETCH(bool, extended);
    QFETCH(QString, name);
    QCOMPARE(keyName(number, extended), name);
}

// The names other tests write their inputs with.
void TestKeyNames::namedCodes_data() {
    QTest::addColumn<uint>("named");
    QTest::addColumn<uint>("expected");
    using namespace testing_support;
    QTest::newRow("C with left Ctrl") << code("LCtrl+C") << 0x1002Eu;
    QTest::newRow("its release") << release("LCtrl+C") << 0x101002Eu;
    // 0x2000000 for the system release, 0x100000 for left Alt and 0x3E for F4 make 0x210003E; the
    // ordinary release bit is not set.
    QTest::newRow("F4 released as a system key") << sysRelease("LAlt+F4") << 0x210003Eu;
    QTest::newRow("every modifier, bit order")
        << code("LCtrl+RCtrl+LShift+RShift+LAlt+RAlt+LWin+RWin+A") << 0xFF001Eu;
    QTest::newRow("case and spaces do not matter") << code("lctrl + c") << 0x1002Eu;
    // RETURN stands in both tables. The plain entry wins unless Ext+ asks for the other, while
    // RCONTROL below gets the extended bit by itself, being only in the extended table.
    QTest::newRow("plain table first") << code("RETURN") << 0x1Cu;
    QTest::newRow("extended key asked for") << code("Ext+RETURN") << 0x400001Cu;
    QTest::newRow("extended table only") << code("RCONTROL") << 0x400001Du;
    // The plus sign is both separator and key name: the first one ends LCtrl, the second is key
    // 13, so the result is 0x10000 + 0xD.
    QTest::newRow("the key named +") << code("LCtrl++") << 0x1000Du;
    QTest::newRow("a mouse name has no extended bit") << code("LBMOUSE") << 0x201u;
    QTest::newRow("a mouse button's release") << release(codes::kXButton2) << 0x100020Du;
}

void TestKeyNames::namedCodes() {
    QFETCH(uint, named);
    QFETCH(uint, expected);
    // Compared as hexadecimal text so that a failure prints codes in which the flag and modifier
    // bits can be read.
    QCOMPARE(QString::number(named, 16), QString::number(expected, 16));
}

// Only text and numbers are tested, so the program runs without a GUI application object.
QTEST_GUILESS_MAIN(TestKeyNames)
#include "tst_key_names.moc"
