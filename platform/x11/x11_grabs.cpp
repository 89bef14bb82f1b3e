// The grabs of the X desktop: the triggers' passive grabs on the master and the physical
// devices, their answers, and the capture of everything while recording. Backend thread only.
//
// Hooks can withhold only what the server lets us claim first: the triggers named by
// set_interest are grabbed passively and synchronously on the root window, and each grabbed
// press is either consumed or passed on from the hooks' verdict; everything else is
// observed through the physical devices' raw events and passes untouched.
//
// Why the grabs sit on the physical (slave) devices as well as on the master devices: a
// passive grab of a master activates only while the master has no grab, and a button held
// for a window gives that window an implicit grab; a grab kept on the master from a press to
// its release also took motion and other input from the windows, and handing any of it back
// (replay) ended the grab, so the release of the bound input then reached the window. A
// grab on the device itself comes first, and while it is active the device is detached from
// its master: the master never sees the bound press, and X drops a release of a key or
// button its device does not hold, so the release cannot reach any window whatever happens
// meanwhile. The device is let go at once (motion and other buttons go on to their windows);
// the trigger's auto-repeat activates the grab again, one press each; its release comes as
// a raw event. Measured on Xvfb (bench/x11): the press of a key held with the left button,
// or of a button with a key held, is withheld as fast as a single press.
//
// What a device queued while frozen goes to the device alone once thawed, not to its master
// (its raw events come without the master's copy): it is sent on through XTest. A press
// that passes cannot be replayed (a replay reaches the device alone): it is sent through
// XTest too, and its release goes to the master as usual. The master grab still serves XTest
// input and a trigger pressed while another trigger of its device is withheld.
//
// What no grab can do: X activates a passive button grab only for the first button down on
// its device, so a bound button or wheel notch pressed while another button of the same mouse
// is held (fire held, side button pressed) reaches the window; its action still runs, at
// once. A backend on the kernel's devices serves those players.
//
// capture_all_input grabs the keyboard and pointer outright. Input from XTest devices
// counts as injected (with VORNIK_X11_XTEST_IS_HARDWARE=1 only what this backend
// synthesised itself does, and the XTest devices are grabbed as physical ones).
#include "x11_backend.h"

#include "x11_codes.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace plat {

void X11Desktop::Impl::refresh_devices() {
    master_keyboards_.clear();
    master_pointers_.clear();
    slave_keyboards_.clear();
    slave_pointers_.clear();
    xtest_devices_.clear();
    const Atom xtest = XInternAtom(events_, "XTEST Device", True);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(events_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use == XIMasterKeyboard) master_keyboards_.push_back(d.deviceid);
        if (d.use == XIMasterPointer) master_pointers_.push_back(d.deviceid);
        if (xtest == None || (d.use != XISlaveKeyboard && d.use != XISlavePointer)) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XIGetProperty(events_, d.deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format,
                          &items, &after, &data) == Success &&
            type != None)
            xtest_devices_.insert(d.deviceid);
        if (data) XFree(data);
    }
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (xtest_devices_.count(d.deviceid) && !xtest_is_hardware_) continue;
        if (d.use == XISlaveKeyboard) slave_keyboards_.push_back(d.deviceid);
        if (d.use == XISlavePointer) slave_pointers_.push_back(d.deviceid);
    }
    if (devices) XIFreeDeviceInfo(devices);
}

bool X11Desktop::Impl::is_master(int deviceid) const {
    return std::count(master_keyboards_.begin(), master_keyboards_.end(), deviceid) ||
           std::count(master_pointers_.begin(), master_pointers_.end(), deviceid);
}

// Answers a frozen device event of a passive grab: consumed (the grab stays on, frozen
// again at the next event, so its release, its auto-repeat and anything else typed while it
// is held come to us too) or replayed to its window as if there were no grab.
//
// A press caught by the grab of its device never reached the master, so the master drops
// its release (a release of a button or key it does not hold) wherever it would go: the
// device is let go at once and runs on through the master, its motion and other buttons
// reaching their windows untouched; its release and auto-repeat come to us as raw events
// and new grabbed presses. Replaying such a press would deliver it to the device alone, so
// one that passes is pressed again through XTest.
void X11Desktop::Impl::answer(const Transition& t, Verdict verdict) {
    if (t.slave) {
        x11::debug_log("answer device %d %s %u %s: %s", t.deviceid, t.key ? "key" : "button",
                       t.detail, t.press ? "press" : "release",
                       verdict == Verdict::pass ? "pass" : "withhold");
        // A passed key our XTest device holds repeats there by itself: the device's own
        // repeats are not sent again.
        const bool repeat = (t.flags & XIKeyRepeat) && !xtest_devices_.count(t.sourceid);
        const bool send = t.press && verdict == Verdict::pass && !repeat;
        // Sent before the device runs on, so it comes before what the device queued (a
        // modifier let go at once); our XTest device itself is frozen: it runs on first.
        const bool before = !xtest_devices_.count(t.deviceid);
        if (send && before) reinject(t);
        let_go(t.deviceid);
        if (send && !before) reinject(t);
        if (t.press && verdict != Verdict::pass && still_down(t))
            withheld_.insert({t.key, t.detail});
        XFlush(events_);
        note_held(t.key);
        return;
    }
    bool& grab_on = t.key ? keyboard_grab_active_ : pointer_grab_active_;
    int mode;
    if (verdict == Verdict::pass) {
        mode = XIReplayDevice;
        grab_on = false;
        if (t.key) active_key_ = 0;
    } else if (t.press) {
        mode = XISyncDevice;
        if (t.key && !grab_on) active_key_ = t.detail;
        grab_on = true;
    } else {
        mode = XIAsyncDevice;
        grab_on = false;
        if (t.key) active_key_ = 0;
    }
    x11::debug_log("answer %s %u %s: %s", t.key ? "key" : "button", t.detail,
                   t.press ? "press" : "release",
                   mode == XIReplayDevice ? "replay"
                   : mode == XISyncDevice ? "sync"
                                          : "async");
    // The event's own time: an answer that comes late never applies to a newer grab.
    XIAllowEvents(events_, t.deviceid, mode, t.time);
    XFlush(events_);
    note_held(t.key);
}

// Whether our grab of a release's press is still on, so its device event comes too.
bool X11Desktop::Impl::grab_still_on(const Transition& t) const {
    return (t.key ? keyboard_grab_active_ : pointer_grab_active_) && !withheld(t.key, t.detail);
}

// Ungrabbing thaws the device too. The grab is still this press's: the device stays frozen
// until we answer.
void X11Desktop::Impl::let_go(int deviceid) {
    XIUngrabDevice(events_, deviceid, CurrentTime);
    thawing_.push_back(deviceid);
    XChangeProperty(events_, marker_window_, marker_property_, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
}

// Our triggers are not sent on: their presses are answered by the grab of their device
// again, and their releases never reached the master (withheld) or are ours (passed).
void X11Desktop::Impl::settle_thaw() {
    if (thawing_.empty()) return;
    const int deviceid = thawing_.front();
    thawing_.pop_front();
    x11::debug_log("device %d let go", deviceid);
    for (auto it = unconfirmed_.begin(); it != unconfirmed_.end();) {
        if (it->sourceid != deviceid) {
            ++it;
            continue;
        }
        if (!grabbed(it->key, it->detail)) {
            x11::debug_log("sent on: %s %u %s", it->key ? "key" : "button", it->detail,
                           it->press ? "press" : "release");
            echoes_.push_back({it->key, it->detail, it->press});
            if (it->key)
                XTestFakeKeyEvent(events_, it->detail, it->press, CurrentTime);
            else
                XTestFakeButtonEvent(events_, it->detail, it->press, CurrentTime);
        }
        it = unconfirmed_.erase(it);
    }
}

void X11Desktop::Impl::note_held(bool keyboard, bool answering) {
    bool held = answering || (keyboard ? keyboard_grab_active_ : pointer_grab_active_);
    for (const auto& w : withheld_) held = held || w.first == keyboard;
    held_.set(keyboard, held);
}

// The press that passes goes to the master through our XTest device, with our grabs of
// it lifted meanwhile (XTest input is handled before the next request); its release is the
// device's own, or ours when the device's came first.
void X11Desktop::Impl::reinject(const Transition& t) {
    const std::vector<int>& masters = t.key ? master_keyboards_ : master_pointers_;
    const std::vector<int>& slaves = t.key ? slave_keyboards_ : slave_pointers_;
    std::vector<int> lifted;
    for (int id : masters)
        if (grabbed(t.key, t.detail)) lifted.push_back(id);
    if (slaves_grabbed_)
        for (int id : slaves)
            if (xtest_devices_.count(id)) lifted.push_back(id);
    for (int id : lifted) set_grab(t.key, id, t.detail, false);
    echoes_.push_back({t.key, t.detail, true});
    if (t.key)
        XTestFakeKeyEvent(events_, t.detail, True, CurrentTime);
    else
        XTestFakeButtonEvent(events_, t.detail, True, CurrentTime);
    // Released already (a wheel notch always is): the device's release came before our
    // press, the master dropped it, ours goes with the press.
    const bool released = !still_down(t);
    if (released) {
        echoes_.push_back({false, t.detail, false});
        XTestFakeButtonEvent(events_, t.detail, False, CurrentTime);
    }
    for (int id : lifted) set_grab(t.key, id, t.detail, true);
    if (!released) passed_.insert({t.key, t.detail});
}

bool X11Desktop::Impl::still_down(const Transition& t) {
    if (t.key) return t.detail < 256 && key_is_down_[t.detail];
    const auto it = buttons_down_.find(t.sourceid);
    return it != buttons_down_.end() && it->second.count(t.detail) != 0;
}

bool X11Desktop::Impl::take_echo(int sourceid, bool key, uint32_t detail, bool press) {
    if (!xtest_devices_.count(sourceid)) return false;
    for (auto it = echoes_.begin(); it != echoes_.end(); ++it)
        if (it->key == key && it->detail == detail && it->press == press) {
            x11::debug_log("ours: %s %u %s", key ? "key" : "button", detail,
                           press ? "press" : "release");
            echoes_.erase(it);
            return true;
        }
    return false;
}

// One passive grab of a trigger on one device, for any modifiers, synchronous: its press
// waits for our answer. True when set (or lifted).
bool X11Desktop::Impl::set_grab(bool key, int deviceid, uint32_t detail, bool on) {
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    if (!on) {
        if (key)
            XIUngrabKeycode(events_, deviceid, detail, root_, 1, &any);
        else
            XIUngrabButton(events_, deviceid, detail, root_, 1, &any);
        return true;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, key ? XI_KeyPress : XI_ButtonPress);
    XISetMask(bits, key ? XI_KeyRelease : XI_ButtonRelease);
    XIEventMask mask{deviceid, sizeof bits, bits};
    const int failed = key ? XIGrabKeycode(events_, deviceid, detail, root_, XIGrabModeSync,
                                           XIGrabModeAsync, False, &mask, 1, &any)
                           : XIGrabButton(events_, deviceid, detail, root_, None, XIGrabModeSync,
                                          XIGrabModeAsync, False, &mask, 1, &any);
    if (failed)
        x11::debug_log("device %d: %s %u is grabbed by another program", deviceid,
                       key ? "key code" : "button", detail);
    return failed == 0;
}

// The grabs of the triggers on the physical devices. Off while everything is captured: the
// capture's grab of the master must see the presses.
void X11Desktop::Impl::grab_slaves(bool on) {
    if (on == slaves_grabbed_) return;
    for (uint32_t k : grabbed_keys_)
        for (int id : slave_keyboards_) set_grab(true, id, k, on);
    for (uint32_t b : grabbed_buttons_)
        for (int id : slave_pointers_) set_grab(false, id, b, on);
    slaves_grabbed_ = on;
}

// Each trigger is grabbed twice. On its device: the grab comes first, so the master never
// sees the press and cannot hand its release to a window, whatever else is held (a key of
// another keyboard, a button of another mouse, a modifier). On the master: for what the
// devices' grabs leave (input of XTest devices, a second trigger pressed while the first is
// withheld, which the device's grab no longer takes as another of its buttons is down).
void X11Desktop::Impl::apply_interest(const std::vector<uint32_t>& codes) {
    std::set<uint32_t> keys, buttons;
    for (uint32_t code : codes) {
        const x11codes::Trigger t = x11codes::trigger_of_code(code);
        if (t.detail) (t.mouse ? buttons : keys).insert(t.detail);
    }
    const bool slaves = !capture_all_;
    grab_slaves(false);
    for (uint32_t k : grabbed_keys_)
        if (!keys.count(k))
            for (int id : master_keyboards_) set_grab(true, id, k, false);
    for (uint32_t b : grabbed_buttons_)
        if (!buttons.count(b))
            for (int id : master_pointers_) set_grab(false, id, b, false);

    // A trigger another program has grabbed on the master is left to it.
    auto claim = [&](bool key, const std::set<uint32_t>& details, std::set<uint32_t>& claimed) {
        const std::vector<int>& masters = key ? master_keyboards_ : master_pointers_;
        for (uint32_t d : details) {
            bool all = true;
            for (int id : masters) all = set_grab(key, id, d, true) && all;
            if (all) {
                claimed.insert(d);
            } else {
                x11::debug_log("%s %u is grabbed by another program; skipped",
                               key ? "key code" : "button", d);
                for (int id : masters) set_grab(key, id, d, false);
            }
        }
    };
    std::set<uint32_t> now_keys, now_buttons;
    claim(true, keys, now_keys);
    claim(false, buttons, now_buttons);
    grabbed_keys_ = now_keys;
    grabbed_buttons_ = now_buttons;
    if (slaves) grab_slaves(true);
    XSync(events_, False);
}

bool X11Desktop::Impl::anything_held() {
    char keys[32] = {};
    XQueryKeymap(events_, keys);
    for (char k : keys)
        if (k) return true;
    for (int id : master_pointers_) {
        Window root = 0, child = 0;
        double x, y, wx, wy;
        XIButtonState buttons{};
        XIModifierState mods{};
        XIGroupState group{};
        if (!XIQueryPointer(events_, id, root_, &root, &child, &x, &y, &wx, &wy, &buttons, &mods,
                            &group))
            continue;
        bool held = false;
        for (int i = 0; i < buttons.mask_len; ++i) held = held || buttons.mask[i];
        XFree(buttons.mask);
        if (held) return true;
    }
    return false;
}

bool X11Desktop::Impl::set_capture_all(bool on) {
    if (on == capture_all_) return true;
    if (!on) {
        for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
        for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        capture_all_ = false;
        grab_slaves(true);
        XSync(events_, False);
        return true;
    }
    grab_slaves(false);
    unsigned char key_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(key_bits, XI_KeyPress);
    XISetMask(key_bits, XI_KeyRelease);
    unsigned char button_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(button_bits, XI_ButtonPress);
    XISetMask(button_bits, XI_ButtonRelease);
    // A key or button held now was pressed for another window: grabbed, its release would
    // never reach it (the click on "Start record" itself). Let it go up first, a while.
    for (int wait = 0; wait < 100 && anything_held(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Another program's grab (a menu that is open) may hold on for a moment.
    bool ok = false;
    for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok = true;
        for (int id : master_keyboards_) {
            XIEventMask mask{id, sizeof key_bits, key_bits};
            ok = ok && XIGrabDevice(events_, id, root_, CurrentTime, None, XIGrabModeAsync,
                                    XIGrabModeAsync, False, &mask) == GrabSuccess;
        }
        for (int id : master_pointers_) {
            XIEventMask mask{id, sizeof button_bits, button_bits};
            ok = ok && XIGrabDevice(events_, id, root_, CurrentTime, None, XIGrabModeAsync,
                                    XIGrabModeAsync, False, &mask) == GrabSuccess;
        }
        if (!ok) {
            for (int id : master_keyboards_) XIUngrabDevice(events_, id, CurrentTime);
            for (int id : master_pointers_) XIUngrabDevice(events_, id, CurrentTime);
        }
    }
    XSync(events_, False);
    if (!ok) x11::debug_log("keyboard and pointer are grabbed by another program");
    capture_all_ = ok;
    if (!ok) grab_slaves(true);
    // Raw transitions still waiting belong to the time before the grab.
    order_.release_all();
    return ok;
}

} // namespace plat
