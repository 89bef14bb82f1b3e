// The simulated desktop is what every other test stands on, so it has tests of its own.
#include "platform.h"
#include "sim_driver.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// The context handed to the hooks. Recorders can share one log, which then shows the order of
// calls across hooks. The hook holds a plain pointer, so the recorder must stay where it is while
// installed.
struct Recorder {
    QStringList* log;
    QString name;
    // Read at each call, so a test can change the answer of an installed hook between two inputs.
    plat::Verdict verdict;
    // Zero means that nothing is removed. Handles are not zero, as the first test checks.
    plat::HookHandle remove_on_call = 0;
};

plat::Verdict recordKey(void* ctx, const plat::KeyEvent& e) {
    auto* r = static_cast<Recorder*>(ctx);
    *r->log << QStringLiteral("%1:%2").arg(r->name).arg(e.vk, 0, 16);
    // The removal happens while the desktop is still handing this same key round, so remove_hook
    // must work from inside a hook.
    if (r->remove_on_call) plat::desktop().remove_hook(r->remove_on_call);
    return r->verdict;
}

// Logs the message where recordKey logs the key, so a right button press under the name "m"
// becomes "m:204".
plat::Verdict recordMouse(void* ctx, const plat::MouseEvent& e) {
    auto* r = static_cast<Recorder*>(ctx);
    *r->log << QStringLiteral("%1:%2").arg(r->name).arg(e.message, 0, 16);
    return r->verdict;
}

// Atomic because hooks are called from several threads at once in the last test, where a shared
// QStringList would not do.
std::atomic<int> g_calls{0};
plat::Verdict countKey(void*, const plat::KeyEvent&) {
    ++g_calls;
    return plat::Verdict::pass;
}

} // namespace

class TestSimDesktop : public QObject {
    Q_OBJECT
private slots:
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }

    void hooksRunNewestFirstAndWithholdingStopsTheRest();
    void hookRemovedDuringARoundIsNotCalled();
    void keyStateFollowsOnlyWhatReachedTheSystem();
    void injectedKeys_data();
    void injectedKeys();
    void injectedMouse_data();
    void injectedMouse();
    void injectedInputRunsThroughHooks();
    void refusedInjectionReachesNothing();
    void unseenKeyChangesOnlyTheKeyState();
    void stalledInjectionArrivesLate();
    void heldClockMovesOnlyWhenTold();
    void foregroundProcess();
    void autostartValue();
    void concurrentFeedersAndInjectorsLoseNothing();
};

// Input goes to the hook installed last and moves on to older ones only while each lets it pass.
// The feeding call returns 0 for passed input and 1 for withheld input.
void TestSimDesktop::hooksRunNewestFirstAndWithholdingStopsTheRest() {
    QStringList log;
    Recorder older{&log, "older", plat::Verdict::pass};
    Recorder newer{&log, "newer", plat::Verdict::pass};
    auto& d = plat::desktop();
    const auto h1 = d.install_key_hook(recordKey, &older);
    const auto h2 = d.install_key_hook(recordKey, &newer);
    QVERIFY(h1 && h2 && h1 != h2);

    QCOMPARE(keyPress('A', 0x1E, 10), 0);
    QCOMPARE(log, QStringList({"newer:41", "older:41"}));
    QCOMPARE(vsim_seen_count(), size_t(1));

    log.clear();
    newer.verdict = plat::Verdict::withhold;
    QCOMPARE(keyPress('B', 0x30, 11), 1);
    QCOMPARE(log, QStringList({"newer:42"}));
    // Still only A: the withheld B reached neither the older hook nor the system.
    QCOMPARE(vsim_seen_count(), size_t(1));

    d.remove_hook(h2);
    d.remove_hook(h1);
    QCOMPARE(vsim_hook_count(), 0);
    QCOMPARE(keyPress('C', 0x2E, 12), 0);
    // A and C. With no hooks left, input goes straight through.
    QCOMPARE(vsim_seen_count(), size_t(2));
}

void TestSimDesktop::hookRemovedDuringARoundIsNotCalled() {
    QStringList log;
    Recorder older{&log, "older", plat::Verdict::pass};
    Recorder newer{&log, "newer", plat::Verdict::pass};
    auto& d = plat::desktop();
    const auto h1 = d.install_key_hook(recordKey, &older);
    // The order of installation matters: this hook is called first and so can remove the older one
    // before its turn in the same round.
    d.install_key_hook(recordKey, &newer);
    newer.remove_on_call = h1;
    keyPress('A', 0x1E);
    QCOMPARE(log, QStringList({"newer:41"}));
    QCOMPARE(vsim_hook_count(), 1);
}

void TestSimDesktop::keyStateFollowsOnlyWhatReachedTheSystem() {
    QStringList log;
    Recorder hook{&log, "h", plat::Verdict::pass};
    const auto h = plat::desktop().install_key_hook(recordKey, &hook);
    keyPress(win::VK_RCONTROL, 0x1D, 0, win::LLKHF_EXTENDED);
    QVERIFY(vsim_key_down(win::VK_RCONTROL));
    // A key with a side also sets the code without one, while the other side stays up.
    QVERIFY(vsim_key_down(win::VK_CONTROL));
    QVERIFY(!vsim_key_down(win::VK_LCONTROL));
    QVERIFY(plat::desktop().key_down(win::VK_CONTROL));

    hook.verdict = plat::Verdict::withhold;
    // Withholding a release leaves the key down for the system, even though the hook was told of
    // it. The same release gets through once the hook is gone.
    keyRelease(win::VK_RCONTROL, 0x1D, 0, win::LLKHF_EXTENDED);
    QVERIFY(vsim_key_down(win::VK_RCONTROL)); // the release never reached the system
    plat::desktop().remove_hook(h);
    keyRelease(win::VK_RCONTROL, 0x1D, 0, win::LLKHF_EXTENDED);
    QVERIFY(!vsim_key_down(win::VK_CONTROL));

    // The high word 2 stands for the second X button, whose virtual key code is 0x06. Mouse
    // buttons thus appear in the key state like keys.
    vsim_mouse(win::WM_XBUTTONDOWN, 0x20000, 0, 0);
    QVERIFY(vsim_key_down(0x06));
    vsim_mouse(win::WM_XBUTTONUP, 0x20000, 0, 0);
    QVERIFY(!vsim_key_down(0x06));
}

void TestSimDesktop::injectedKeys_data() {
    QTest::addColumn<uint>("vk");
    QTest::addColumn<uint>("scan");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("seen");
    // A key sent by scan code has its virtual key filled in: scan 2e becomes 43, the C key. Sent
    // by virtual key, as in later rows, the scan code stays 00.
    QTest::newRow("by scan code") << 0u << 0x2Eu << uint(win::KEYEVENTF_SCANCODE)
                                  << "key down vk=43 scan=2e inj";
    QTest::newRow("by scan code, up")
        << 0u << 0x2Eu << uint(win::KEYEVENTF_SCANCODE | win::KEYEVENTF_KEYUP)
        << "key up vk=43 scan=2e inj";
    QTest::newRow("extended scan")
        << 0u << 0x1Du << uint(win::KEYEVENTF_SCANCODE | win::KEYEVENTF_EXTENDEDKEY)
        << "key down vk=a3 scan=1d ext inj";
    // Ctrl without a side is reported as the left one, a2.
    QTest::newRow("generic Ctrl by vk")
        << uint(win::VK_CONTROL) << 0u << 0u << "key down vk=a2 scan=00 inj";
    QTest::newRow("V by vk") << uint(win::VK_V) << 0u << uint(win::KEYEVENTF_KEYUP)
                             << "key up vk=56 scan=00 inj";
    QTest::newRow("right Ctrl by vk, extended")
        << uint(win::VK_RCONTROL) << 0u << uint(win::KEYEVENTF_EXTENDEDKEY)
        << "key down vk=a3 scan=00 ext inj";
    // The side follows the extended flag and not the code that was passed, so a sender that leaves
    // the flag out presses the left key.
    QTest::newRow("right Ctrl by vk without the flag is taken for left Ctrl")
        << uint(win::VK_RCONTROL) << 0u << 0u << "key down vk=a2 scan=00 inj";
    QTest::newRow("right Alt by vk without the flag is taken for left Alt")
        << uint(win::VK_RMENU) << 0u << 0u << "key down vk=a4 scan=00 inj";
    QTest::newRow("right Windows key by vk, extended")
        << uint(win::VK_RWIN) << 0u << uint(win::KEYEVENTF_EXTENDEDKEY)
        << "key down vk=5c scan=00 ext inj";
}

void TestSimDesktop::injectedKeys() {
    QFETCH(uint, vk);
    QFETCH(uint, scan);
    QFETCH(uint, flags);
    QFETCH(QString, seen);
    QVERIFY(plat::desktop().send_key({uint16_t(vk), uint16_t(scan), flags, 1234}));
    QCOMPARE(describeSeen(), QStringList{seen});
    vsim_input in;
    QVERIFY(vsim_seen_get(0, &in));
    // A time given by the sender is kept and not replaced by the desktop's clock.
    QCOMPARE(in.time, 1234u);
    QVERIFY(in.flags & win::LLKHF_INJECTED);
}

void TestSimDesktop::injectedMouse_data() {
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("data");
    QTest::addColumn<QStringList>("seen");
    // Two flags in one call give two inputs, the press before the release.
    QTest::newRow("left click") << uint(win::MOUSEEVENTF_LEFTDOWN | win::MOUSEEVENTF_LEFTUP) << 0u
                                << QStringList{"mouse 201 data=0 inj", "mouse 202 data=0 inj"};
    // The button number moves into the high word: 2 becomes 20000.
    QTest::newRow("X button 2") << uint(win::MOUSEEVENTF_XDOWN) << 2u
                                << QStringList{"mouse 20b data=20000 inj"};
    // The wheel distance is signed and also goes into the high word: -120 is ff88 in 16 bits,
    // hence ff880000.
    QTest::newRow("wheel back") << uint(win::MOUSEEVENTF_WHEEL) << uint(-120)
                                << QStringList{"mouse 20a data=ff880000 inj"};
}

void TestSimDesktop::injectedMouse() {
    QFETCH(uint, flags);
    QFETCH(uint, data);
    QFETCH(QStringList, seen);
    QVERIFY(plat::desktop().send_mouse({data, flags, 0}));
    QCOMPARE(describeSeen(), seen);
    vsim_input in;
    QVERIFY(vsim_seen_get(0, &in));
    QVERIFY(in.time != 0); // time 0 takes the desktop's clock
}

void TestSimDesktop::injectedInputRunsThroughHooks() {
    QStringList log;
    Recorder hook{&log, "m", plat::Verdict::withhold};
    plat::desktop().install_mouse_hook(recordMouse, &hook);
    plat::desktop().send_mouse({0, win::MOUSEEVENTF_RIGHTDOWN, 5});
    QCOMPARE(log, QStringList{"m:204"});
    // The hook saw the injected press and withheld it, so injected input can be stopped just like
    // input from the device.
    QCOMPARE(vsim_seen_count(), size_t(0));
}

void TestSimDesktop::refusedInjectionReachesNothing() {
    // The refusal lasts until it is switched off and covers keys and mouse alike.
    vsim_fail_injection(1);
    QVERIFY(!plat::desktop().send_key({0, 0x1E, win::KEYEVENTF_SCANCODE, 0}));
    QVERIFY(!plat::desktop().send_mouse({0, win::MOUSEEVENTF_LEFTDOWN, 0}));
    QCOMPARE(vsim_seen_count(), size_t(0));
    vsim_fail_injection(0);
    QVERIFY(plat::desktop().send_key({0, 0x1E, win::KEYEVENTF_SCANCODE, 0}));
    QCOMPARE(vsim_seen_count(), size_t(1));
}

void TestSimDesktop::unseenKeyChangesOnlyTheKeyState() {
    QStringList log;
    Recorder hook{&log, "h", plat::Verdict::pass};
    plat::desktop().install_key_hook(recordKey, &hook);
    keyPress(win::VK_LCONTROL, 0x1D);
    QVERIFY(plat::desktop().async_key_down(win::VK_LCONTROL));
    // Releases the key in the state alone: no hook is called and nothing is added to the seen
    // input, so a hook that tracks keys by itself would still believe it is down.
    vsim_unseen_key(win::VK_LCONTROL, 0);
    QVERIFY(!plat::desktop().async_key_down(win::VK_LCONTROL));
    QVERIFY(!vsim_key_down(win::VK_CONTROL));
    QCOMPARE(log, QStringList{"h:a2"}); // the hook saw the press only
    QCOMPARE(vsim_seen_count(), size_t(1));
}

void TestSimDesktop::stalledInjectionArrivesLate() {
    vsim_stall_next_injection(200);
    // Taken before the thread starts, so the delay checked below holds however late the thread
    // gets going.
    const uint32_t before = vsim_tick();
    // The stall holds up its sender, so the key is sent from a thread of its own while this one
    // goes on feeding input.
    std::thread sender([] { plat::desktop().send_key({0, 0x1E, win::KEYEVENTF_SCANCODE, 1}); });
    // Without this wait B might come before the injection had even begun, and the order below
    // would prove nothing.
    QVERIFY(vsim_wait_stalling(5000));
    // Other input goes on meanwhile.
    QCOMPARE(keyPress('B', 0x30), 0);
    sender.join();
    QCOMPARE(describeSeen(), QStringList({"key down vk=42 scan=30", "key down vk=41 scan=1e inj"}));
    QVERIFY(vsim_seen_tick(1) - before >= 200);
    QVERIFY(vsim_seen_tick(0) <= vsim_seen_tick(1));
}

void TestSimDesktop::heldClockMovesOnlyWhenTold() {
    vsim_hold_clock(1000);
    QCOMPARE(vsim_tick(), 1000u);
    vsim_advance_clock(250);
    QCOMPARE(vsim_tick(), 1250u);
    // On a held clock a sleep moves the time forward by its length: 1250 and 30 make 1280.
    plat::desktop().sleep_ms(30);
    QCOMPARE(vsim_tick(), 1280u);
    // A stall makes the input late on the clock without holding the sender up.
    vsim_stall_next_injection(450);
    QVERIFY(plat::desktop().send_key({0, 0x1E, win::KEYEVENTF_SCANCODE, 0}));
    // 1280 plus the stall of 450.
    QCOMPARE(vsim_seen_tick(0), 1730u);
    QCOMPARE(seen()[0].time, 1730u); // an input without a time gets the clock
    // The send above has already returned, so with a wait of 0 nobody may be found stalling.
    QVERIFY(!vsim_wait_stalling(0));
    QCOMPARE(vsim_tick(), 1730u);
}

void TestSimDesktop::foregroundProcess() {
    auto& d = plat::desktop();
    QCOMPARE(d.foreground_window(), plat::WindowHandle(0));
    vsim_set_foreground(0x100, 42, "C:\\Games\\GAME.EXE");
    // The null path makes a process whose image path cannot be read, as checked below for id 43.
    vsim_set_foreground(0x200, 43, nullptr);
    QCOMPARE(d.foreground_window(), plat::WindowHandle(0x200));
    // The first window has lost the foreground but is still known with its process.
    QCOMPARE(d.window_process_id(0x100), 42u);
    char16_t path[16];
    // A path that does not fit is cut and still counts as a success.
    QVERIFY(d.process_image_path(42, path, 16));
    QCOMPARE(QString::fromUtf16(path), QStringLiteral("C:\\Games\\GAME.E")); // 15 units and the NUL
    QVERIFY(!d.process_image_path(43, path, 16));
    // The buffer still held the path from the call before. A failed call has to empty it, or the
    // caller could take the old path for the new process.
    QCOMPARE(path[0], u'\0');
    QVERIFY(!d.process_image_path(99, path, 16));
}

void TestSimDesktop::autostartValue() {
    auto& d = plat::desktop();
    // Nothing has been written yet. A missing value gives failed, which is kept apart from
    // unavailable, the result when the key itself cannot be reached.
    QCOMPARE(d.autostart_read(4092), plat::RegistryResult::failed);
    QCOMPARE(d.autostart_delete(), plat::RegistryResult::failed);
    const char16_t text[] = u"x /min";
    // The size is in bytes and includes the closing NUL: 7 units of 2 bytes make 14. The text read
    // back below counts 6 characters without it, and a buffer of 8 bytes is too small for it.
    QCOMPARE(d.autostart_write(text, sizeof text), plat::RegistryResult::ok);
    QCOMPARE(d.autostart_read(4092), plat::RegistryResult::ok);
    char buffer[32];
    QCOMPARE(vsim_autostart_text(buffer, sizeof buffer), 6L);
    QCOMPARE(QByteArray(buffer), QByteArray("x /min"));
    QCOMPARE(d.autostart_read(8), plat::RegistryResult::failed); // too long for that buffer
    vsim_set_run_key_available(0);
    QCOMPARE(d.autostart_read(4092), plat::RegistryResult::unavailable);
    QCOMPARE(d.autostart_delete(), plat::RegistryResult::unavailable);
    vsim_set_run_key_available(1);
    // The value outlived the time when the key was unavailable, so there is still something to
    // delete.
    QCOMPARE(d.autostart_delete(), plat::RegistryResult::ok);
    QCOMPARE(vsim_autostart_get(nullptr, nullptr, 0, nullptr), 0);
}

void TestSimDesktop::concurrentFeedersAndInjectorsLoseNothing() {
    // The counter is global and is not tied to one test, so it starts from zero here.
    g_calls = 0;
    plat::desktop().install_key_hook(countKey, nullptr);
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Odd threads inject and even ones feed, two of each, so both ways into the
                // desktop compete for the same hook and the same list.
                if (t % 2)
                    plat::desktop().send_key({0, 0x1E, win::KEYEVENTF_SCANCODE, 1});
                else
                    vsim_key(win::WM_KEYDOWN, 'A', 0x1E, 0, 1);
            }
        });
    }
    for (auto& th : threads) th.join();
    // 4 threads with 2000 keys each make 8000 calls. The exact number excludes lost calls as well
    // as doubled ones.
    QCOMPARE(g_calls.load(), 4 * kPerThread);
    QCOMPARE(vsim_seen_count(), size_t(4 * kPerThread));
    QVERIFY(vsim_wait_seen(4 * kPerThread, 10));
    // One more than was sent never arrives, so the wait must give up after its time and report
    // failure.
    QVERIFY(!vsim_wait_seen(4 * kPerThread + 1, 10));
}

// These tests need neither widgets nor an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestSimDesktop)
#include "test_sim_desktop.moc"
