#pragma once
// The engine soak: engine.so on the simulated desktop under many mixed hardware events from
// several threads, with foreground switches, while the worker plays macros, pastes and runs
// scripts; then many start/stop cycles, some of them in the middle of a macro or a script.
// The benchmark prints the figures; a test runs a shorter soak and checks what it leaves.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soak {

struct Options {
    int events = 100000; // hardware events in all, shared among the feeding threads
    int feeders = 4;     // threads feeding them
    int cycles = 1000;   // start/stop cycles after the events
    int cutEvery = 50;   // every cutEvery-th cycle stops mid-macro, the one after mid-script
    int samples = 5;     // memory samples across the cycles
};

struct Result {
    bool engineLoaded = false;
    int eventsFed = 0;
    int pressesWithheld = 0; // bound presses: one job each
    int foregroundSwitches = 0;
    // What the worker carried out, as the desktop saw it.
    size_t shellRequests = 0;
    size_t pastes = 0;         // Ctrl+V sent
    size_t macroKeys = 0;      // injected presses of the macro keys
    size_t scriptRuns = 0;     // scripts that ran to their end
    size_t jobsCarriedOut = 0; // the four above together
    double eventsSeconds = 0;
    int cyclesRun = 0;
    int cutMidMacro = 0;  // stops while a macro was playing
    int cutMidScript = 0; // stops while a script was running
    double cyclesSeconds = 0;
    double longestStopMs = 0;
    std::vector<long> residentKb; // at the start of the cycles and at each sample after it
    // What is left afterwards.
    int hooksLeft = 0;
    int timersLeft = 0;
    std::vector<uint32_t> keysLeftDown; // virtual keys the desktop still has down
};

Result run(const Options& options);

// Resident memory of this process in KiB, 0 when it cannot be read.
long residentKb();

} // namespace soak
