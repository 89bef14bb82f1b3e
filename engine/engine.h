#ifndef VORNIK_ENGINE_H
#define VORNIK_ENGINE_H
/* Exports of the engine library. The GUI resolves each of them by name. */

#include "engine_tables.h"

#if defined(VORNIK_BUILDING_ENGINE)
#if defined(_WIN32)
#define ENGINE_API __declspec(dllexport)
#else
#define ENGINE_API __attribute__((visibility("default")))
#endif
#else
#define ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts watching input with these tables (head may be null). 1 if already running (nothing
 * changes); otherwise the mouse hook's handle, 0 when it could not be installed. The tables
 * must stay alive and unchanged until stop_engine has returned. */
ENGINE_API int32_t start_engine(engine_profile* head);
/* Removes the hooks and ends the worker; returns within about one second. A macro is cut
 * short and releases what it held down; a script is interrupted (KeyboardInterrupt). A worker
 * blocked inside a call of a script is left to end on its own. */
ENGINE_API void stop_engine(void);
/* 1 when the autostart value exists and could be read, else 0. */
ENGINE_API int32_t get_run(void);
/* Stores the autostart command line (UTF-8), or deletes the value for null. 0 or -1. */
ENGINE_API int32_t set_run(const char* command_line);
/* Runs a Python script (UTF-8) once on the calling thread, in a fresh __main__ of the one
 * interpreter that the library starts on first use and keeps: 0 when it ran to its end or
 * raised SystemExit with code 0 or None, ENGINE_SCRIPT_NO_RUNTIME when no Python runtime was
 * found (the library looks for one once per process), -1 otherwise (an exception, any other
 * exit code, a null text, or an interpreter that could not start). Modules stay imported from
 * one script to the next. Output goes to standard error. */
#define ENGINE_SCRIPT_NO_RUNTIME (-2)
ENGINE_API int32_t check_script(const char* script);

typedef int32_t (*start_engine_fn)(engine_profile*);
typedef void (*stop_engine_fn)(void);
typedef int32_t (*get_run_fn)(void);
typedef int32_t (*set_run_fn)(const char*);
typedef int32_t (*check_script_fn)(const char*);

#ifdef __cplusplus
}
#endif

#endif
