/* A Wayland test window: one toplevel that reports on standard output what it receives.
 *   "mapped"                      once it is on screen
 *   "key CODE 1|0"                keyboard keys (kernel codes) while it has the focus
 *   "button CODE 1|0"             pointer buttons over it
 *   "paste HEX"                   the text of each new selection (text/plain;charset=utf-8)
 * Ends when the compositor goes away or standard input closes. */
#define _GNU_SOURCE
#include "xdg-shell-client-protocol.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

/* Filled in by global() during the first roundtrip; main checks the required ones before using
   them. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct wl_seat* seat;
static struct wl_data_device_manager* data_manager;
static struct wl_surface* surface;
/* Null until the seat announces the capability, which seat_capabilities uses to create each object
   once. */
static struct wl_keyboard* keyboard;
static struct wl_pointer* pointer;
/* The offer of the current selection, owned here until the next selection replaces it. */
static struct wl_data_offer* pending_offer;
/* Global because dd_selection has to flush the connection from inside a callback. */
static struct wl_display* display;
static int mapped;

/* Standard output is fully buffered when it is a pipe, so without the flush a test waiting for a
   line would not see it in time. */
static void put(const char* line) {
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

/* Makes a fresh shared-memory buffer for each configure. A size of 0 means the compositor leaves
   the choice to the client, hence 200 by 200: a stride of 800 bytes and 160000 bytes in all. Any
   failure to get the memory ends the program with status 2. */
static void draw(int width, int height) {
    if (width <= 0) width = 200;
    if (height <= 0) height = 200;
    const int stride = width * 4, size = stride * height;
    int fd = memfd_create("wl_window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) exit(2);
    void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) exit(2);
    /* Equal bytes give a uniform grey; the fourth byte of each XRGB pixel is ignored. */
    memset(pixels, 0x80, size);
    /* The compositor maps the memory through the descriptor, so this side's mapping is not needed
       once the pixels are written. */
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, and libwayland duplicates the descriptor when it
       queues the request, so both can be let go here. */
    wl_shm_pool_destroy(pool);
    close(fd);
    /* Attach and damage only change pending state; the commit makes them take effect together. */
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
}

static int pending_width, pending_height;
/* The size is only remembered here. The xdg_surface configure event that follows ends the
   sequence, and only then is it acknowledged and drawn. */
static void toplevel_configure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
    (void)d, (void)t, (void)states;
    pending_width = w;
    pending_height = h;
}
/* A close request is ignored; the window lives until the main loop ends. */
static void toplevel_close(void* d, struct xdg_toplevel* t) {
    (void)d, (void)t;
}
static void toplevel_bounds(void* d, struct xdg_toplevel* t, int32_t w, int32_t h) {
    (void)d, (void)t, (void)w, (void)h;
}
static void toplevel_capabilities(void* d, struct xdg_toplevel* t, struct wl_array* c) {
    (void)d, (void)t, (void)c;
}
/* Entries are matched by position. The last two events belong to later protocol versions than the
   version 1 bound in global(), but their slots are filled all the same, since libwayland aborts on
   an event without a handler. */
static const struct xdg_toplevel_listener toplevel_listener = {
    toplevel_configure, toplevel_close, toplevel_bounds, toplevel_capabilities};

/* The acknowledgement has to precede the commit inside draw(), and no buffer may be attached
   before the first configure. "mapped" is therefore printed after the first drawn commit, and once
   only, though later configures redraw. */
static void surface_configure(void* d, struct xdg_surface* s, uint32_t serial) {
    (void)d;
    xdg_surface_ack_configure(s, serial);
    draw(pending_width, pending_height);
    if (!mapped) {
        mapped = 1;
        put("mapped");
    }
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

/* A client that leaves pings unanswered is treated as hung by the compositor. */
static void ping(void* d, struct xdg_wm_base* b, uint32_t serial) {
    (void)d;
    xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* The descriptor belongs to the receiver, so it is closed even though the keymap is not used: keys
   are reported by code, not by symbol. */
static void kb_keymap(void* d, struct wl_keyboard* k, uint32_t f, int32_t fd, uint32_t s) {
    (void)d, (void)k, (void)f, (void)s;
    close(fd);
}
/* Keys already held when focus arrives are listed here, not sent as key events, so they produce no
   line. */
static void kb_enter(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f,
                     struct wl_array* keys) {
    (void)d, (void)k, (void)s, (void)f, (void)keys;
}
static void kb_leave(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f) {
    (void)d, (void)k, (void)s, (void)f;
}
/* Wayland passes evdev codes unchanged, so tests can compare with the KEY_ constants: pressing
   KEY_B prints "key 48 1" and releasing it "key 48 0". */
static void kb_key(void* d, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t key,
                   uint32_t state) {
    (void)d, (void)k, (void)serial, (void)time;
    char line[64];
    snprintf(line, sizeof line, "key %u %u", key, state);
    put(line);
}
static void kb_modifiers(void* d, struct wl_keyboard* k, uint32_t s, uint32_t a, uint32_t b,
                         uint32_t c, uint32_t g) {
    (void)d, (void)k, (void)s, (void)a, (void)b, (void)c, (void)g;
}
/* Repeating a held key is left to the client, and this one does not do it. */
static void kb_repeat(void* d, struct wl_keyboard* k, int32_t r, int32_t delay) {
    (void)d, (void)k, (void)r, (void)delay;
}
static const struct wl_keyboard_listener keyboard_listener = {kb_keymap, kb_enter,     kb_leave,
                                                              kb_key,    kb_modifiers, kb_repeat};

static void pt_enter(void* d, struct wl_pointer* p, uint32_t s, struct wl_surface* f, wl_fixed_t x,
                     wl_fixed_t y) {
    (void)d, (void)p, (void)s, (void)f, (void)x, (void)y;
}
static void pt_leave(void* d, struct wl_pointer* p, uint32_t s, struct wl_surface* f) {
    (void)d, (void)p, (void)s, (void)f;
}
static void pt_motion(void* d, struct wl_pointer* p, uint32_t t, wl_fixed_t x, wl_fixed_t y) {
    (void)d, (void)p, (void)t, (void)x, (void)y;
}
/* Codes are evdev's here too: a left press prints "button 272 1". */
static void pt_button(void* d, struct wl_pointer* p, uint32_t serial, uint32_t time,
                      uint32_t button, uint32_t state) {
    (void)d, (void)p, (void)serial, (void)time;
    char line[64];
    snprintf(line, sizeof line, "button %u %u", button, state);
    put(line);
}
static void pt_axis(void* d, struct wl_pointer* p, uint32_t t, uint32_t a, wl_fixed_t v) {
    (void)d, (void)p, (void)t, (void)a, (void)v;
}
static void pt_frame(void* d, struct wl_pointer* p) {
    (void)d, (void)p;
}
static void pt_axis_source(void* d, struct wl_pointer* p, uint32_t s) {
    (void)d, (void)p, (void)s;
}
static void pt_axis_stop(void* d, struct wl_pointer* p, uint32_t t, uint32_t a) {
    (void)d, (void)p, (void)t, (void)a;
}
static void pt_axis_discrete(void* d, struct wl_pointer* p, uint32_t a, int32_t v) {
    (void)d, (void)p, (void)a, (void)v;
}
static void pt_axis_value120(void* d, struct wl_pointer* p, uint32_t a, int32_t v) {
    (void)d, (void)p, (void)a, (void)v;
}
/* The order must match the protocol's event order. The seat is bound at version 5 at most, so the
   value120 event of a later version fills its slot without being expected. */
static const struct wl_pointer_listener pointer_listener = {
    pt_enter, pt_leave,       pt_motion,    pt_button,        pt_axis,
    pt_frame, pt_axis_source, pt_axis_stop, pt_axis_discrete, pt_axis_value120};

/* Sent again whenever devices come or go, so existing objects are kept and a second listener is
   never added. A seat that starts without a keyboard gets one here when the device appears. */
static void seat_capabilities(void* d, struct wl_seat* s, uint32_t caps) {
    (void)d;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointer_listener, NULL);
    }
}
static void seat_name(void* d, struct wl_seat* s, const char* n) {
    (void)d, (void)s, (void)n;
}
static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

/* The offered types are not recorded; dd_selection asks for UTF-8 text regardless. */
static void offer_offer(void* d, struct wl_data_offer* o, const char* m) {
    (void)d, (void)o, (void)m;
}
static void offer_source_actions(void* d, struct wl_data_offer* o, uint32_t a) {
    (void)d, (void)o, (void)a;
}
static void offer_action(void* d, struct wl_data_offer* o, uint32_t a) {
    (void)d, (void)o, (void)a;
}
static const struct wl_data_offer_listener offer_listener = {offer_offer, offer_source_actions,
                                                             offer_action};

/* The compositor introduces an offer here, then lists its types, and only then names it as the
   selection, so the listener has to be attached at once. */
static void dd_data_offer(void* d, struct wl_data_device* dd, struct wl_data_offer* o) {
    (void)d, (void)dd;
    wl_data_offer_add_listener(o, &offer_listener, NULL);
}
static void dd_enter(void* d, struct wl_data_device* dd, uint32_t s, struct wl_surface* f,
                     wl_fixed_t x, wl_fixed_t y, struct wl_data_offer* o) {
    (void)d, (void)dd, (void)s, (void)f, (void)x, (void)y, (void)o;
}
static void dd_leave(void* d, struct wl_data_device* dd) {
    (void)d, (void)dd;
}
static void dd_motion(void* d, struct wl_data_device* dd, uint32_t t, wl_fixed_t x, wl_fixed_t y) {
    (void)d, (void)dd, (void)t, (void)x, (void)y;
}
static void dd_drop(void* d, struct wl_data_device* dd) {
    (void)d, (void)dd;
}
/* Reads the whole selection synchronously and prints it as one line, so "hi" gives "paste 6869".
   The compositor sends the selection to a client when it gains keyboard focus and on changes while
   it has it. */
static void dd_selection(void* d, struct wl_data_device* dd, struct wl_data_offer* o) {
    (void)d, (void)dd;
    /* The previous offer is invalid once a new selection arrives. A null offer means the selection
       was cleared, which prints nothing. */
    if (pending_offer) wl_data_offer_destroy(pending_offer);
    pending_offer = o;
    if (!o) return;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    wl_data_offer_receive(o, "text/plain;charset=utf-8", p[1]);
    /* Our copy of the write end has to be closed, or the read loop would never see end of file. */
    close(p[1]);
    /* The receive request still sits in the client's buffer; without this flush the read below
       would wait for data nobody was asked to send. */
    wl_display_flush(display);
    char line[8192] = "paste ";
    size_t at = strlen(line);
    unsigned char buffer[1024];
    ssize_t n;
    /* Each byte takes two digits after the 6-character prefix, so at most 4092 bytes fit in the
       line. Longer text is cut there but still read to its end, so the sender can finish writing. */
    while ((n = read(p[0], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n && at + 3 < sizeof line; ++i)
            at += (size_t)snprintf(line + at, sizeof line - at, "%02x", buffer[i]);
    close(p[0]);
    put(line);
}
static const struct wl_data_device_listener data_device_listener = {
    dd_data_offer, dd_enter, dd_leave, dd_motion, dd_drop, dd_selection};

static void global(void* d, struct wl_registry* r, uint32_t name, const char* iface, uint32_t v) {
    (void)d;
    /* Globals arrive in no fixed order and are matched by interface name. The version asked for
       limits which events can come; for the seat it is the lower of the compositor's and 5. Only
       the first seat is used. */
    if (strcmp(iface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (strcmp(iface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (strcmp(iface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    else if (strcmp(iface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(r, name, &wl_seat_interface, v < 5 ? v : 5);
    else if (strcmp(iface, wl_data_device_manager_interface.name) == 0)
        data_manager = wl_registry_bind(r, name, &wl_data_device_manager_interface, 3);
}
static void global_remove(void* d, struct wl_registry* r, uint32_t n) {
    (void)d, (void)r, (void)n;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(void) {
    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wl_window: no compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* One roundtrip is enough: the registry announces all present globals before the compositor
       answers the sync. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base || !seat) {
        fprintf(stderr, "wl_window: the compositor lacks a global\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    wl_seat_add_listener(seat, &seat_listener, NULL);
    /* Optional: without a data device manager the window still reports keys and buttons, but no
       pastes. */
    if (data_manager) {
        struct wl_data_device* dd = wl_data_device_manager_get_data_device(data_manager, seat);
        wl_data_device_add_listener(dd, &data_device_listener, NULL);
    }
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xs, &surface_listener, NULL);
    struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevel_listener, NULL);
    xdg_toplevel_set_app_id(top, "vornik-test-window");
    /* This commit has no buffer on purpose: it asks for the first configure, and surface_configure
       draws the content in reply. */
    wl_surface_commit(surface);
    /* The read is prepared only when the queue is empty, so events already queued are dispatched
       first and do not wait behind a sleeping poll. */
    for (;;) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        /* Requests made by the callbacks have to leave before the program sleeps, or the
           compositor would have nothing to answer. */
        wl_display_flush(display);
        /* Standard input is watched so that the window ends with the process that holds the other
           end of the pipe. The result flags start at 0 on each pass, so an interrupted poll is
           handled as no input. */
        struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            /* Every prepared read has to end in exactly one read or cancel; leaving it open would
               block later reads. */
            if (wl_display_read_events(display) < 0) break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) break;
        /* Checked after dispatching, so events sent just before the compositor went away are still
           reported. */
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        /* A hangup may come without readable data, so both flags lead to a read. Bytes that arrive
           are discarded; end of file or an error ends the window. */
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char c[64];
            if (read(0, c, sizeof c) <= 0) break;
        }
    }
    return 0;
}
