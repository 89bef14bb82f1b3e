// A stand-in engine library that records how it is called. Built three times: with
// start_engine, stop_engine and get_run only, with stop_engine alone, and with start_engine and
// get_run but no stop_engine, to show what each missing export changes.

#include "engine_tables.h"

#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_calls;
const engine_profile* g_head = nullptr;
} // namespace

#if defined(FAKE_WITH_START)
FAKE_EXPORT int32_t start_engine(engine_profile* head) {
    int profiles = 0;
    for (const engine_profile* p = head; p; p = p->next) ++profiles;
    g_calls += "start:" + std::to_string(profiles) + ";";
    g_head = head;
    return 7;
}

FAKE_EXPORT int32_t get_run(void) {
    g_calls += "get_run;";
    return 1;
}
#endif

#if defined(FAKE_WITH_STOP)
FAKE_EXPORT void stop_engine(void) {
    g_calls += "stop;";
}
#endif

FAKE_EXPORT const char* fake_calls(void) {
    return g_calls.c_str();
}
FAKE_EXPORT const void* fake_head(void) {
    return g_head;
}
FAKE_EXPORT void fake_clear(void) {
    g_calls.clear();
    g_head = nullptr;
}
