// What the X desktop synthesises (XTest on the request connection, under its lock) and the
// key state: any thread. A synthesised key or button waits while a withheld trigger of its
// device is held, and is noted so that it comes back to the hooks as injected.
#include "x11_backend.h"

#include "win_input.h"
#include "winvalues.h"
#include "x11_codes.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace plat {

namespace x11 {

namespace {

constexpr auto kHoldWait = std::chrono::milliseconds(500);

// What we synthesised is recognised by its key or button and direction; an entry that never
// came back (its window refused it) is forgotten after a while.
constexpr auto kSentLifetime = std::chrono::seconds(2);

} // namespace

void SentLog::note(bool key, uint32_t detail, bool press) {
    std::lock_guard<std::mutex> g(lock_);
    const auto now = std::chrono::steady_clock::now();
    while (!sent_.empty() && now - sent_.front().at > kSentLifetime) sent_.pop_front();
    sent_.push_back({key, detail, press, now});
}

bool SentLog::take(bool key, uint32_t detail, bool press) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = sent_.begin(); it != sent_.end(); ++it) {
        if (it->key == key && it->detail == detail && it->press == press) {
            sent_.erase(it);
            return true;
        }
    }
    return false;
}

void HeldGate::set(bool keyboard, bool held) {
    {
        std::lock_guard<std::mutex> g(lock_);
        (keyboard ? keyboard_held_ : pointer_held_) = held;
    }
    changed_.notify_all();
}

void HeldGate::wait_until_released(bool keyboard) {
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait_for(g, kHoldWait, [&] { return !(keyboard ? keyboard_held_ : pointer_held_); });
}

} // namespace x11

bool X11Desktop::Impl::fake_key(uint32_t keycode, bool press) {
    if (keycode < 8 || keycode > 255) return false;
    if (!backend_.on_thread()) held_.wait_until_released(true);
    // All XTest input counts as injected unless it is taken for hardware.
    if (xtest_is_hardware_) sent_.note(true, keycode, press);
    std::lock_guard<std::mutex> g(request_lock_);
    if (x11::connection_lost()) return false;
    const bool ok = XTestFakeKeyEvent(request_, keycode, press ? True : False, CurrentTime);
    XFlush(request_);
    return ok;
}

bool X11Desktop::Impl::fake_button(uint32_t button, bool press) {
    if (!backend_.on_thread()) held_.wait_until_released(false);
    if (xtest_is_hardware_) sent_.note(false, button, press);
    std::lock_guard<std::mutex> g(request_lock_);
    if (x11::connection_lost()) return false;
    const bool ok = XTestFakeButtonEvent(request_, button, press ? True : False, CurrentTime);
    XFlush(request_);
    return ok;
}

uint32_t X11Desktop::Impl::keycode_for_vk(uint32_t vk) {
    // Letters and digits by their symbol under the current key map, so Ctrl+V is the V of
    // the user's layout; everything else by its position.
    const bool letter = vk >= 'A' && vk <= 'Z';
    const bool digit = vk >= '0' && vk <= '9';
    if (letter || digit) {
        const KeySym sym = letter ? XK_a + (vk - 'A') : XK_0 + (vk - '0');
        std::lock_guard<std::mutex> g(request_lock_);
        if (!x11::connection_lost())
            if (const KeyCode k = XKeysymToKeycode(request_, sym)) return k;
    }
    return x11codes::keycode_of_vk(vk);
}

bool X11Desktop::send_key(const KeyInput& input) {
    if (!impl_->start()) return false;
    if (input.flags & win::KEYEVENTF_UNICODE) return false; // no key carries a character
    const bool press = !(input.flags & win::KEYEVENTF_KEYUP);
    const uint32_t keycode =
        (input.flags & win::KEYEVENTF_SCANCODE)
            ? x11codes::keycode_of_scan(input.scan & 0xFF, input.flags & win::KEYEVENTF_EXTENDEDKEY)
            : impl_->keycode_for_vk(input.vk);
    return keycode != 0 && impl_->fake_key(keycode, press);
}

bool X11Desktop::send_mouse(const MouseInput& input) {
    if (!impl_->start()) return false;
    // A wheel notch is a press and release of the wheel button.
    return linuxshared::send_mouse_parts(
        input, [&](uint32_t button, bool press) { return impl_->fake_button(button, press); },
        [&](bool horizontal, bool positive) {
            const uint32_t button = horizontal ? (positive ? 7 : 6) : (positive ? 4 : 5);
            return impl_->fake_button(button, true) && impl_->fake_button(button, false);
        });
}

bool X11Desktop::key_down(uint32_t vk) {
    if (!impl_->start()) return false;
    char keys[32] = {};
    {
        std::lock_guard<std::mutex> g(impl_->request_lock_);
        if (x11::connection_lost()) return false;
        XQueryKeymap(impl_->request_, keys);
    }
    return linuxshared::either_side_down(vk, [&](uint32_t v) {
        const uint32_t k = x11codes::keycode_of_vk(v);
        return k && k < 256 && ((keys[k / 8] >> (k % 8)) & 1);
    });
}

bool X11Desktop::async_key_down(uint32_t vk) {
    if (!impl_->backend_.on_thread()) return key_down(vk);
    // Inside a hook: the state that goes with the event being handled.
    return linuxshared::either_side_down(vk, [&](uint32_t v) {
        const uint32_t k = x11codes::keycode_of_vk(v);
        return k && k < 256 && impl_->hook_view_down_[k];
    });
}

} // namespace plat
