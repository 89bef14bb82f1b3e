/* A test window that records what it receives, one line per event on standard output:
 *   ready <window>                      mapped, focused, pointer inside
 *   key press|release <keycode> <state>
 *   button press|release <button>
 *   motion <x> <y> <state>              only with X11_WINDOW_MOTION=1 in the environment
 *   paste <hex of the UTF-8 text>|none  the clipboard's text, requested on each Ctrl+V
 *   focused                             after a "focus" command
 * Commands on standard input: "focus" (take the focus and the pointer again), "quit". */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The window must already be viewable, or XSetInputFocus fails with BadMatch. The pointer goes to
   the centre, 400,300 on an 800x600 screen, since clicks go to the window under it. XSync returns
   after the server has handled all this, so a test may type as soon as it reads the reply. */
static void take_focus(Display* d, Window w, int width, int height) {
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XWarpPointer(d, None, w, 0, 0, 0, 0, width / 2, height / 2);
    XSync(d, False);
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "x11_window: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, 0,
                                   WhitePixel(d, screen));
    XStoreName(d, w, argc > 1 ? argv[1] : "x11_window");
    /* Format 32 properties are passed to Xlib as longs, even where a long has 64 bits; a plain
       pid_t would be read past its end. */
    unsigned long pid = (unsigned long)getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)&pid, 1);
    const char* motion = getenv("X11_WINDOW_MOTION");
    const int report_motion = motion && strcmp(motion, "1") == 0;
    /* StructureNotifyMask brings the MapNotify that the loop below waits for; without it the loop
       would not end. */
    XSelectInput(d, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask | (report_motion ? PointerMotionMask : 0));
    XMapWindow(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    take_focus(d, w, width, height);
    printf("ready %lu\n", (unsigned long)w);
    /* Standard output to a pipe is block buffered, so without the flush the test would wait for a
       line still held here. */
    fflush(stdout);

    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom into = XInternAtom(d, "X11_WINDOW_PASTE", False);
    char line[256];
    for (;;) {
        /* Xlib may already have read events into its own queue, where poll() cannot see them, so
           the queue is emptied before sleeping. XPending also flushes requests, such as a
           clipboard request just made. */
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                /* X gives the modifiers as they were before the event: pressing Shift alone prints
                   state 0, releasing it prints 1. */
                printf("key %s %u %u\n", e.type == KeyPress ? "press" : "release", e.xkey.keycode,
                       e.xkey.state);
                /* Index 0 is the key's unshifted symbol, so Ctrl+Shift+V counts too. The text
                   comes later, as a SelectionNotify. */
                if (e.type == KeyPress && (e.xkey.state & ControlMask) &&
                    XLookupKeysym(&e.xkey, 0) == XK_v)
                    XConvertSelection(d, clipboard, utf8, into, w, e.xkey.time);
            } else if (e.type == ButtonPress || e.type == ButtonRelease) {
                printf("button %s %u\n", e.type == ButtonPress ? "press" : "release",
                       e.xbutton.button);
            } else if (e.type == MotionNotify) {
                printf("motion %d %d %u\n", e.xmotion.x, e.xmotion.y, e.xmotion.state);
            } else if (e.type == SelectionNotify) {
                /* None means that the clipboard has no owner or its owner could not supply UTF-8. */
                if (e.xselection.property == None) {
                    printf("paste none\n");
                } else {
                    Atom type;
                    int format;
                    unsigned long items, after;
                    unsigned char* data = NULL;
                    /* The length counts 32-bit units, so up to 4 MiB is read. True deletes the
                       property once it is read to its end. */
                    XGetWindowProperty(d, w, into, 0, 1 << 20, True, AnyPropertyType, &type,
                                       &format, &items, &after, &data);
                    printf("paste ");
                    for (unsigned long i = 0; data && i < items; ++i) printf("%02x", data[i]);
                    printf("\n");
                    if (data) XFree(data);
                }
            }
            fflush(stdout);
        }
        struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
        poll(fds, 2, -1);
        /* A hangup counts as well: when the test's end of the pipe closes, fgets meets the end of
           input and the window exits with it. */
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            if (!fgets(line, sizeof line, stdin)) return 0;
            if (strncmp(line, "quit", 4) == 0) return 0;
            if (strncmp(line, "focus", 5) == 0) {
                take_focus(d, w, width, height);
                printf("focused\n");
                fflush(stdout);
            }
        }
    }
}
