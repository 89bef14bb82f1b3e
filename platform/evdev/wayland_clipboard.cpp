// Threads: the clipboard thread owns the connection and every object on it; set_text only
// queues a command for it and waits.
#include "wayland_clipboard.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace waylandclip {

namespace {

// Publishes a text as the clipboard selection and writes it to the programs that paste it. set
// starts the connection and its thread on first use, queues a command, wakes the thread through a
// pipe and waits for the answer; run alternates between those commands and compositor events. own
// announces the text, and send delivers it later, once per paste request, from the copy kept in
// text_. Once start has failed or the connection is lost, later calls are refused, as nothing
// reconnects.
const char* const kMimeTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                                  "TEXT"};

void note_once(const char* why) {
    static std::once_flag once;
    std::call_once(once, [why] { std::fprintf(stderr, "vornik: %s: pastes are skipped\n", why); });
}

class Clipboard {
public:
    static Clipboard& instance() {
        static Clipboard* c = new Clipboard; // its thread may outlive static destruction
        return *c;
    }

    bool set(const std::string& text) {
        if (!start()) return false;
        // Shared with the queued command, because the caller may give up after two seconds and
        // leave while the command is still to run.
        auto done = std::make_shared<bool>(false);
        auto ok = std::make_shared<bool>(false);
        {
            std::lock_guard<std::mutex> g(lock_);
            commands_.push_back([this, text, done, ok] {
                *ok = own(text);
                *done = true;
            });
        }
        // Queue first, then wake, so the thread finds the command. A full pipe refuses the byte,
        // but then unread bytes are already there to wake it.
        const char byte = 1;
        ssize_t ignored = ::write(wake_[1], &byte, 1);
        (void)ignored;
        std::unique_lock<std::mutex> g(lock_);
        return finished_.wait_for(g, std::chrono::seconds(2), [&] { return *done; }) && *ok;
    }

private:
    bool start() {
        // Runs on the first caller's thread, before the clipboard thread exists, so the two do not
        // dispatch at once. The first roundtrip brings in the globals that the check below needs;
        // a failure is final because the block does not run again.
        std::call_once(start_once_, [this] {
            display_ = wl_display_connect(nullptr);
            if (!display_) {
                note_once("no Wayland compositor to hold the clipboard");
                return;
            }
            wl_registry* registry = wl_display_get_registry(display_);
            static const wl_registry_listener listener = {&Clipboard::global,
                                                          &Clipboard::global_remove};
            wl_registry_add_listener(registry, &listener, this);
            wl_display_roundtrip(display_);
            if (!manager_ || !seat_) {
                note_once("the compositor has no data-control protocol");
                wl_display_disconnect(display_);
                display_ = nullptr;
                return;
            }
            device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
            static const zwlr_data_control_device_v1_listener device_listener = {
                &Clipboard::data_offer, &Clipboard::selection, &Clipboard::finished,
                &Clipboard::primary_selection};
            zwlr_data_control_device_v1_add_listener(device_, &device_listener, this);
            wl_display_roundtrip(display_);
            if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
            std::thread([this] { run(); }).detach();
            usable_ = true;
        });
        return usable_ && !lost_.load();
    }

    bool own(const std::string& text) {
        if (!device_) return false;
        if (source_) zwlr_data_control_source_v1_destroy(source_);
        // Set before the source is offered: the roundtrip below dispatches events too, so send may
        // run before own returns.
        text_ = text;
        source_ = zwlr_data_control_manager_v1_create_data_source(manager_);
        static const zwlr_data_control_source_v1_listener listener = {&Clipboard::send,
                                                                      &Clipboard::cancelled};
        zwlr_data_control_source_v1_add_listener(source_, &listener, this);
        for (const char* mime : kMimeTypes) zwlr_data_control_source_v1_offer(source_, mime);
        zwlr_data_control_device_v1_set_selection(device_, source_);
        // Once the compositor has answered, the selection is ours for the next paste.
        return wl_display_roundtrip(display_) >= 0;
    }

    void run() {
        // A reader that closes its pipe early gives EPIPE here, not the end of the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!lost_.load()) {
            // Must come before wl_display_prepare_read, as own makes a roundtrip, which would wait
            // forever on this thread's own pending read.
            run_commands();
            while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
            // Requests made in handlers, such as a destroy, sit in a buffer until flushed, and the
            // poll below may sleep without limit.
            wl_display_flush(display_);
            pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            // A successful wl_display_prepare_read must be matched by exactly one read or cancel,
            // whichever descriptor woke the thread.
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display_) < 0) lost_.store(true);
            } else {
                wl_display_cancel_read(display_);
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) lost_.store(true);
            if (wl_display_dispatch_pending(display_) < 0) lost_.store(true);
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                // Empties the pipe, whose read fails at once when nothing is left; a byte left
                // behind would keep poll from sleeping. The commands themselves run at the top of
                // the next round.
                while (::read(wake_[0], buffer, sizeof buffer) > 0) {
                }
            }
        }
        std::fputs("vornik: the Wayland compositor went away: pastes are skipped\n", stderr);
        run_commands(); // callers waiting for an answer get "no"
    }

    // The lock covers only the queue, not the call: own waits for the compositor, and other
    // callers must be able to queue meanwhile.
    void run_commands() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> g(lock_);
                if (commands_.empty()) return;
                fn = std::move(commands_.front());
                commands_.pop_front();
            }
            // After a loss the command is dropped, its done stays false and the caller's wait ends
            // in false.
            if (!lost_.load()) fn();
            // Taken so that a caller between checking done and falling asleep cannot miss the
            // notify.
            std::lock_guard<std::mutex> g(lock_);
            finished_.notify_all();
        }
    }

    // The first manager and the first seat win; later ones are ignored. The seat is bound at
    // version 2 at most: an offered 7 gives 2, an offered 1 stays 1.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<Clipboard*>(data);
        if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
            !self->manager_)
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
        else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, version < 2 ? version : 2));
    }
    static void global_remove(void*, wl_registry*, uint32_t) {}

    // Each selection names an offer, ours too; the one it replaces is let go, as the protocol
    // asks. We never read them.
    static void data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
    // offer is null when the selection is emptied; the old one is still destroyed and offer_
    // becomes null.
    static void selection(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Clipboard*>(data);
        if (self->offer_) zwlr_data_control_offer_v1_destroy(self->offer_);
        self->offer_ = offer;
    }
    static void primary_selection(void* data, zwlr_data_control_device_v1*,
                                  zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Clipboard*>(data);
        if (self->primary_offer_) zwlr_data_control_offer_v1_destroy(self->primary_offer_);
        self->primary_offer_ = offer;
    }
    // Leaves the thread and the connection running, but own returns false from here on, since no
    // new device is made.
    static void finished(void* data, zwlr_data_control_device_v1* device) {
        auto* self = static_cast<Clipboard*>(data);
        zwlr_data_control_device_v1_destroy(device);
        self->device_ = nullptr;
    }

    // A paste: the text into the reader's pipe, whatever type it asked for (all are text).
    static void send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
        auto* self = static_cast<Clipboard*>(data);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        size_t at = 0;
        while (at < self->text_.size()) {
            // A reader that never reads must not hold the clipboard thread for long.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t w = ::write(fd, self->text_.data() + at, self->text_.size() - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            at += static_cast<size_t>(w);
        }
        ::close(fd);
    }
    static void cancelled(void* data, zwlr_data_control_source_v1* source) {
        auto* self = static_cast<Clipboard*>(data);
        zwlr_data_control_source_v1_destroy(source);
        // text_ belongs to the current source, so only that source's cancellation clears it; the
        // null keeps own from destroying the source a second time.
        if (self->source_ == source) {
            self->source_ = nullptr;
            self->text_.clear();
        }
    }

    std::once_flag start_once_;
    bool usable_ = false;
    std::atomic<bool> lost_{false};
    wl_display* display_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    zwlr_data_control_source_v1* source_ = nullptr;
    zwlr_data_control_offer_v1 *offer_ = nullptr, *primary_offer_ = nullptr;
    std::string text_;
    int wake_[2] = {-1, -1};
    // Guards commands_ and pairs with finished_. text_ and source_ need no lock, being used on the
    // clipboard thread alone.
    std::mutex lock_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> commands_;
};

} // namespace

bool set_text(const std::string& utf8) {
    return Clipboard::instance().set(utf8);
}

} // namespace waylandclip
