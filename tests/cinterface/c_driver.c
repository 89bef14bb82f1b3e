/* Starts the engine on hand-made tables, presses a bound key and an unbound one, and checks
 * what the applications saw. Exit code 0 when everything holds. */
#include "engine_tables.h"
#include "sim.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* Values as the Windows hook messages and flags carry them, passed unchanged to vsim_key below. */
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define LLKHF_UP 0x80

static int failures = 0, passes = 0;

/* Counts a failure and returns, so later checks still run; main turns the total into the exit
   code. */
static void check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (ok)
        ++passes;
    else
        ++failures;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: c_driver path/to/engine.so\n");
        return 2;
    }
    /* RTLD_NOW binds the library's functions at load, so an unresolved one fails here and not in
       the middle of a check. */
    void* engine = dlopen(argv[1], RTLD_NOW);
    if (!engine) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    int32_t (*start)(engine_profile*) = (int32_t(*)(engine_profile*))dlsym(engine, "start_engine");
    void (*stop)(void) = (void (*)(void))dlsym(engine, "stop_engine");
    check(start && stop, "start_engine and stop_engine resolve");
    if (!start || !stop) return 1;

    vsim_reset();
    /* calloc leaves both next pointers null, so the profile list and the binding list end after
       one entry. */
    engine_profile* profile = calloc(1, sizeof *profile);
    engine_binding* binding = calloc(1, sizeof *binding);
    profile->fallback = 1;
    profile->bindings = binding;
    binding->code = 0x1E; /* A, no modifiers */
    binding->action = 0;  /* captured, does nothing */

    start(profile);
    check(vsim_hook_count() == 2, "the engine installed two hooks");
    /* 0x1E is the scan code that the binding names. A return of 1 means withheld, 0 means passed
       on. */
    check(vsim_key(WM_KEYDOWN, 0x41, 0x1E, 0, 100) == 1, "bound key press withheld");
    check(vsim_key(WM_KEYUP, 0x41, 0x1E, LLKHF_UP, 120) == 1, "bound key release withheld");
    check(vsim_key(WM_KEYDOWN, 0x42, 0x30, 0, 140) == 0, "unbound key passes");
    check(vsim_seen_count() == 1, "the applications saw only the unbound key");
    /* With both A events withheld, the B press at time 140 is entry 0. */
    vsim_input in;
    check(vsim_seen_get(0, &in) && in.vk == 0x42 && in.time == 140, "and saw it as it was");
    stop();
    check(vsim_hook_count() == 0, "stop_engine removed the hooks");

    /* Freed after stop, so a running engine is not left with pointers into freed tables. */
    free(binding);
    free(profile);
    dlclose(engine);
    printf("%d passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}
