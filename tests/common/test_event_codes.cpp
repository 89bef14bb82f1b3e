/*
 * Checks how hook messages are packed into 32-bit event codes, and how such codes are then
 * compared, classified and paired. The low bits of a code name the key or button, bits 16-23 the
 * held modifiers, bit 24 a release, bit 25 a system key release and bit 26 an extended key. Slots
 * ending in _data fill the rows that the slot of the same name fetches, one run per row. The other
 * slots check fixed values directly, and the withheld-press test shows that a release finds its
 * press even when the modifiers changed in between.
 */
#include "event_code.h"
#include "winvalues.h"

#include <QtTest>

using namespace codes;

namespace {
// A layout that knows two keys, so the scan-0 fallback is visible.
uint32_t lookup(uint32_t vk) {
    if (vk == 'A') return 0x1E;
    // Bit 8 is set on purpose: the code must come out as 0x1C, not 0x11C.
    if (vk == 0x0D) return 0x11C; // only the low byte may be used
    return 0;
}
// Shared by the calls of one test, so lookupOnlyForScanZero resets it before counting.
uint32_t lookup_calls = 0;
uint32_t counting_lookup(uint32_t vk) {
    ++lookup_calls;
    return lookup(vk);
}
} // namespace

class TestEventCodes : public QObject {
    Q_OBJECT
private slots:
    void keyCode_data();
    void keyCode();
    void lookupOnlyForScanZero();
    void mouseCode_data();
    void mouseCode();
    void match_data();
    void match();
    void kinds();
    void modifierTable();
    void tracking();
    void releaseFindsTheMarkOfItsPress_data();
    void releaseFindsTheMarkOfItsPress();
};

// The expected codes are sums of their parts. "C up with left Ctrl" is scan 0x2E + held 0x10000 +
// release 0x1000000 = 0x101002E.
void TestEventCodes::keyCode_data() {
    QTest::addColumn<uint>("message");
    QTest::addColumn<uint>("vk");
    QTest::addColumn<uint>("scan");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("held");
    QTest::addColumn<uint>("code");

    QTest::newRow("A down") << uint(win::WM_KEYDOWN) << 0x41u << 0x1Eu << 0u << 0u << 0x1Eu;
    QTest::newRow("A up") << uint(win::WM_KEYUP) << 0x41u << 0x1Eu << 0x80u << 0u << 0x100001Eu;
    QTest::newRow("C with left Ctrl")
        << uint(win::WM_KEYDOWN) << 0x43u << 0x2Eu << 0u << 0x10000u << 0x1002Eu;
    QTest::newRow("C up with left Ctrl")
        << uint(win::WM_KEYUP) << 0x43u << 0x2Eu << 0x80u << 0x10000u << 0x101002Eu;
    QTest::newRow("C with right Ctrl")
        << uint(win::WM_KEYDOWN) << 0x43u << 0x2Eu << 0u << 0x20000u << 0x2002Eu;
    // Flag 0x01 marks an extended key and becomes bit 26, which keeps keypad Enter (0x400001C)
    // apart from the main Enter (0x1C).
    QTest::newRow("keypad Enter") << uint(win::WM_KEYDOWN) << 0x0Du << 0x1Cu << 0x01u << 0u
                                  << 0x400001Cu;
    // A system press adds no bit of its own. The 0x100000 in the code comes from the held mask
    // (left Alt), not from flag 0x20.
    QTest::newRow("Alt+F4 sys down")
        << uint(win::WM_SYSKEYDOWN) << 0x73u << 0x3Eu << 0x20u << 0x100000u << 0x10003Eu;
    // A system release sets bit 25 in place of bit 24: 0x3E + 0x100000 + 0x2000000 = 0x210003E.
    QTest::newRow("Alt+F4 sys up")
        << uint(win::WM_SYSKEYUP) << 0x73u << 0x3Eu << 0xA0u << 0x100000u << 0x210003Eu;
    QTest::newRow("scan 0 uses the layout")
        << uint(win::WM_KEYDOWN) << 0x41u << 0u << 0u << 0u << 0x1Eu;
    // lookup returns 0 for this key, so nothing is left to put in the code and it stays 0.
    QTest::newRow("scan 0 and no mapping")
        << uint(win::WM_KEYDOWN) << 0xFFu << 0u << 0u << 0u << 0u;
    QTest::newRow("mapping keeps its low byte")
        << uint(win::WM_KEYDOWN) << 0x0Du << 0u << 0u << 0u << 0x1Cu;
    QTest::newRow("high scan bits dropped")
        << uint(win::WM_KEYDOWN) << 0x41u << 0x11Eu << 0u << 0u << 0x1Eu;
    QTest::newRow("scan 11 is an ordinary key")
        << uint(win::WM_KEYUP) << 0x30u << 11u << 0x80u << 0u << 0x100000Bu;
    // Without the mask to 0x00FF0000, stray held bits would turn this press into an extended
    // release.
    QTest::newRow("held set outside 16-23 ignored")
        << uint(win::WM_KEYDOWN) << 0x41u << 0x1Eu << 0u << 0xFFFFFFFFu << 0x00FF001Eu;
}

void TestEventCodes::keyCode() {
    QFETCH(uint, message);
    QFETCH(uint, vk);
    QFETCH(uint, scan);
    QFETCH(uint, flags);
    QFETCH(uint, held);
    QFETCH(uint, code);
    QCOMPARE(form_key_code(message, vk, scan, flags, held, lookup), uint32_t(code));
}

void TestEventCodes::lookupOnlyForScanZero() {
    lookup_calls = 0;
    form_key_code(win::WM_KEYDOWN, 'A', 0x1E, 0, 0, counting_lookup);
    QCOMPARE(lookup_calls, 0u);
    // The scan code is not zero, but its low byte is, so the choice of the fallback has to come
    // after the cut to one byte. The counter still stands at 0 from the call above, so it must now
    // read 1.
    form_key_code(win::WM_KEYDOWN, 'A', 0x100, 0, 0, counting_lookup); // low byte 0
    QCOMPARE(lookup_calls, 1u);
}

// A release carries the code of its press plus bit 24, not its own message number: WM_LBUTTONUP is
// 0x202, yet the code is 0x1000201. X buttons add the high word of mouseData to WM_XBUTTONDOWN, so
// button 1 is 0x20B + 1 = 0x20C.
void TestEventCodes::mouseCode_data() {
    QTest::addColumn<uint>("message");
    QTest::addColumn<uint>("mouseData");
    QTest::addColumn<uint>("code");
    QTest::newRow("left down") << uint(win::WM_LBUTTONDOWN) << 0u << 0x201u;
    QTest::newRow("left up") << uint(win::WM_LBUTTONUP) << 0u << 0x1000201u;
    QTest::newRow("right down") << uint(win::WM_RBUTTONDOWN) << 0u << 0x204u;
    QTest::newRow("right up") << uint(win::WM_RBUTTONUP) << 0u << 0x1000204u;
    QTest::newRow("middle down") << uint(win::WM_MBUTTONDOWN) << 0u << 0x207u;
    QTest::newRow("middle up") << uint(win::WM_MBUTTONUP) << 0u << 0x1000207u;
    QTest::newRow("X1 down") << uint(win::WM_XBUTTONDOWN) << 0x10000u << 0x20Cu;
    QTest::newRow("X1 up") << uint(win::WM_XBUTTONUP) << 0x10000u << 0x100020Cu;
    QTest::newRow("X2 down") << uint(win::WM_XBUTTONDOWN) << 0x20000u << 0x20Du;
    // The raw sum would be WM_XBUTTONUP 0x20C + 2 = 0x20E, which would not pair with the press
    // code 0x20D.
    QTest::newRow("X2 up is not the raw sum") << uint(win::WM_XBUTTONUP) << 0x20000u << 0x100020Du;
    // Wheel codes add the low byte of the delta to the message: 120 is 0x78, and 0x20A + 0x78 =
    // 0x282. Backward, -120 is 0xFF88, so 0x88 is added and gives 0x292.
    QTest::newRow("wheel forward") << uint(win::WM_MOUSEWHEEL) << 0x00780000u << 0x282u;
    QTest::newRow("wheel backward") << uint(win::WM_MOUSEWHEEL) << 0xFF880000u << 0x292u;
    QTest::newRow("hwheel +120") << uint(win::WM_MOUSEHWHEEL) << 0x00780000u << 0x286u;
    QTest::newRow("hwheel -120") << uint(win::WM_MOUSEHWHEEL) << 0xFF880000u << 0x296u;
    QTest::newRow("wheel 240") << uint(win::WM_MOUSEWHEEL) << 0x00F00000u << 0x2FAu;
    QTest::newRow("low word ignored") << uint(win::WM_LBUTTONDOWN) << 0x0000FFFFu << 0x201u;
    // These buttons do not use the high word. Adding it would give 0x202 here, and the press would
    // no longer pair with its release.
    QTest::newRow("left down: unused high word ignored")
        << uint(win::WM_LBUTTONDOWN) << 0x00010000u << 0x201u;
    QTest::newRow("right up: unused high word ignored")
        << uint(win::WM_RBUTTONUP) << 0x00030000u << 0x1000204u;
    QTest::newRow("middle down: unused high word ignored")
        << uint(win::WM_MBUTTONDOWN) << 0xFF050000u << 0x207u;
    // Wheel deltas whose low byte would add up to an X button's code form no code at all.
    QTest::newRow("wheel +2 is not X button 1")
        << uint(win::WM_MOUSEWHEEL) << 0x00020000u << uint(codes::kNoCode);
    QTest::newRow("wheel +3 is not X button 2")
        << uint(win::WM_MOUSEWHEEL) << 0x00030000u << uint(codes::kNoCode);
    // -254 is 0xFF02, so its low byte is 2 and the sum 0x20C would again be X button 1; -253 gives
    // 3 and X button 2.
    QTest::newRow("wheel -254") << uint(win::WM_MOUSEWHEEL) << 0xFF020000u << uint(codes::kNoCode);
    QTest::newRow("wheel -253") << uint(win::WM_MOUSEWHEEL) << 0xFF030000u << uint(codes::kNoCode);
    // 0x20A + 1 = 0x20B is no button's code, so the delta is let through.
    QTest::newRow("wheel +1 keeps its code") << uint(win::WM_MOUSEWHEEL) << 0x00010000u << 0x20Bu;
    QTest::newRow("wheel +4 keeps its code") << uint(win::WM_MOUSEWHEEL) << 0x00040000u << 0x20Eu;
    // The horizontal wheel starts from 0x20E, so a delta of 2 gives 0x210 and meets no X button
    // code.
    QTest::newRow("hwheel +2 keeps its code") << uint(win::WM_MOUSEHWHEEL) << 0x00020000u << 0x210u;
}

void TestEventCodes::mouseCode() {
    QFETCH(uint, message);
    QFETCH(uint, mouseData);
    QFETCH(uint, code);
    QCOMPARE(form_mouse_code(message, mouseData), uint32_t(code));
}

// Together the rows say that bits 24, 25 and 28-31 are ignored, while the key, the modifiers and
// bits 26 and 27 must agree.
void TestEventCodes::match_data() {
    QTest::addColumn<uint>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<bool>("match");
    QTest::newRow("press and release") << 0x1002Eu << 0x101002Eu << true;
    QTest::newRow("press and sys release") << 0x10003Eu << 0x210003Eu << true;
    QTest::newRow("modifier differs") << 0x1002Eu << 0x1Eu << false;
    QTest::newRow("left vs right Ctrl") << 0x1002Eu << 0x2002Eu << false;
    QTest::newRow("extended differs") << 0x400001Cu << 0x1Cu << false;
    QTest::newRow("bit 27 counts") << 0x0800001Eu << 0x1Eu << false;
    QTest::newRow("bits 28-31 ignored") << 0xF000001Eu << 0x1Eu << true;
    QTest::newRow("mouse release") << 0x20Du << 0x100020Du << true;
}

void TestEventCodes::match() {
    QFETCH(uint, a);
    QFETCH(uint, b);
    QFETCH(bool, match);
    QCOMPARE(codes_match(a, b), match);
    // The order of the arguments must not matter.
    QCOMPARE(codes_match(b, a), match);
}

void TestEventCodes::kinds() {
    QVERIFY(is_mouse_code(0x201));
    QVERIFY(is_mouse_code(0x100020D));
    QVERIFY(!is_mouse_code(0x1E));
    QVERIFY(!is_mouse_code(0x4FF001E)); // modifiers and extended bit are not mouse bits
    QVERIFY(is_release(0x1000201));
    // Bit 25 alone, without bit 24, already counts as a release.
    QVERIFY(is_release(0x210003E));
    QVERIFY(!is_release(0x282));
}

void TestEventCodes::modifierTable() {
    // Entry i belongs to bit 16 + i: left and right Ctrl, Shift, Alt and Windows key. The loop
    // checks the table in both directions.
    const uint32_t expected[] = {0xA2, 0xA3, 0xA0, 0xA1, 0xA4, 0xA5, 0x5B, 0x5C};
    for (int bit = 16; bit <= 23; ++bit) {
        QCOMPARE(modifier_vk(bit), expected[bit - 16]);
        QCOMPARE(modifier_mask_for_vk(expected[bit - 16]), 1u << bit);
    }
    // The bits just outside the range give 0 and do not read past the table.
    QCOMPARE(modifier_vk(15), 0u);
    QCOMPARE(modifier_vk(24), 0u);
    QCOMPARE(modifier_mask_for_vk(win::VK_CONTROL), 0u); // generic keys are not tracked
    QCOMPARE(modifier_mask_for_vk('A'), 0u);
}

void TestEventCodes::tracking() {
    uint32_t held = 0;
    // The result tells whether the key is a modifier; the last argument is true for a release.
    // Left Ctrl is 0x10000 and right Shift 0x80000, together 0x90000.
    QVERIFY(track_modifier(held, win::VK_LCONTROL, false));
    QVERIFY(track_modifier(held, win::VK_RSHIFT, false));
    QCOMPARE(held, 0x90000u);
    QVERIFY(track_modifier(held, win::VK_LCONTROL, true));
    QCOMPARE(held, 0x80000u);
    // An ordinary key is refused and must leave the mask as it was.
    QVERIFY(!track_modifier(held, 'C', false));
    QCOMPARE(held, 0x80000u);

    // Builds the mask from a question asked per key: left Alt 0x100000 + right Windows key
    // 0x800000 = 0x900000.
    const auto down = [](uint32_t vk) { return vk == win::VK_LMENU || vk == win::VK_RWIN; };
    QCOMPARE(held_modifiers_from(down), 0x900000u);
}

// A press's mark belongs to the key or button, whatever the modifiers and release bits.
void TestEventCodes::releaseFindsTheMarkOfItsPress_data() {
    QTest::addColumn<uint>("press");
    QTest::addColumn<uint>("release");
    QTest::addColumn<bool>("found");
    QTest::newRow("same modifiers") << 0x1002Eu << 0x101002Eu << true;
    QTest::newRow("Ctrl let go before the key") << 0x1002Eu << 0x100002Eu << true;
    QTest::newRow("Ctrl pressed after the key") << 0x2Eu << 0x101002Eu << true;
    QTest::newRow("system key release") << 0x10003Eu << 0x203003Eu << true;
    QTest::newRow("another key") << 0x2Eu << 0x100001Eu << false;
    // Unlike the modifiers, bit 26 is part of which key it is.
    QTest::newRow("extended is another key") << 0x400001Cu << 0x100001Cu << false;
    QTest::newRow("extended release of an extended press") << 0x400001Cu << 0x500001Cu << true;
    QTest::newRow("X button 1") << 0x20Cu << 0x100020Cu << true;
    QTest::newRow("X button 2 is another button") << 0x20Cu << 0x100020Du << false;
    // Both have low byte 0x01, so a mark kept by the low byte alone would confuse them.
    QTest::newRow("a key is no button") << 0x01u << 0x1000201u << false;
}

void TestEventCodes::releaseFindsTheMarkOfItsPress() {
    QFETCH(uint, press);
    QFETCH(uint, release);
    QFETCH(bool, found);
    WithheldPresses marks;
    marks.mark(press);
    QCOMPARE(marks.take(release), found);
    QVERIFY(!marks.take(release)); // taken once at most
    // A release that found nothing must leave the mark in place for the right one.
    QCOMPARE(marks.marked(press), !found);
}

// None of the slots needs an application object. The .moc below is included because the Q_OBJECT
// class is defined in this source file.
QTEST_APPLESS_MAIN(TestEventCodes)
#include "test_event_codes.moc"
