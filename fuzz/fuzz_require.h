#pragma once
// A broken property ends the run the way a crash does, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}
