// Backend choice for Linux builds: VORNIK_PLATFORM names it. The simulated desktop is the
// only one so far, so it is also the default.
#include "platform.h"
#include "sim/sim_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

struct Choice {
    Desktop* desktop;
    const char* name;
};

Choice choose() {
    const char* wanted = std::getenv("VORNIK_PLATFORM");
    if (wanted && *wanted && std::strcmp(wanted, "sim") != 0)
        std::fprintf(stderr,
                     "vornik: unknown VORNIK_PLATFORM \"%s\", using the simulated desktop\n",
                     wanted);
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
