#pragma once
// A large configuration for the benchmarks: profiles whose every button plays a macro of its own.

#include "config_database.h"

struct BenchDatabaseSize {
    int profiles = 0;
    int buttons = 0;       // bindings of each profile, each to a macro of its own
    int steps = 0;         // steps of each macro: key presses and releases with pauses between them
    bool programs = false; // each profile bound to a program "app<n>.exe"
};

// Fills an open database in one transaction; false when any write failed.
bool fillBenchDatabase(ConfigDatabase& db, const BenchDatabaseSize& size);
