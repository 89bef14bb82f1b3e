// Backend choice for Linux builds: VORNIK_PLATFORM=evdev|x11|sim names it; without it the
// kernel's input devices under a Wayland session when they can be opened, else the X desktop
// when a display with XInput 2.2 is there, else the simulated desktop.
#include "evdev/evdev_desktop.h"
#include "platform.h"
#include "sim/sim_desktop.h"
#include "x11/x11_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

struct Choice {
    Desktop* desktop;
    const char* name;
};

Choice choose() {
    const char* wanted = std::getenv("VORNIK_PLATFORM");
    if (wanted && std::strcmp(wanted, "evdev") == 0) return {&EvdevDesktop::instance(), "evdev"};
    if (wanted && std::strcmp(wanted, "x11") == 0) return {&X11Desktop::instance(), "x11"};
    if (wanted && std::strcmp(wanted, "sim") == 0) return {&SimDesktop::instance(), "sim"};
    if (wanted && *wanted) {
        std::fprintf(stderr,
                     "vornik: unknown VORNIK_PLATFORM \"%s\", using the simulated desktop\n",
                     wanted);
        return {&SimDesktop::instance(), "sim"};
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        std::string why;
        if (EvdevDesktop::devices_usable(&why)) return {&EvdevDesktop::instance(), "evdev"};
        std::fprintf(stderr, "vornik: Wayland session, but %s: the input devices are not used\n",
                     why.c_str());
    }
    if (X11Desktop::display_usable()) return {&X11Desktop::instance(), "x11"};
    std::fputs("vornik: no X display with XInput 2.2, using the simulated desktop\n", stderr);
    return {&SimDesktop::instance(), "sim"};
}

const Choice& chosen() {
    static const Choice choice = choose();
    return choice;
}

} // namespace

Desktop& desktop() {
    return *chosen().desktop;
}
const char* backend_name() {
    return chosen().name;
}

} // namespace plat
