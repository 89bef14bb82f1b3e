#ifndef VORNIK_CAPTA_H
#define VORNIK_CAPTA_H
/* Exports of the macro recorder library. The GUI resolves each of them by name.
 *
 * While a recording runs, the library withholds all keyboard and mouse input of the desktop
 * and reports it to the callback, on the thread that installed the hooks, synchronously
 * inside the hook. The one exception: a key or button that was already down when the
 * recording started (the left button whose press started it, a held modifier) reached the
 * system pressed, so its release passes and is not reported. Reports:
 *   an event code (bit 31 clear, not 0)  one key or mouse-button/wheel event
 *   0x80000000 | n                       n ms (mod 65536) passed before the event that follows
 *   0                                    F12 ended the recording; the hooks are already gone
 * Modifier keys are never reported by themselves, only as bits of later key codes; mouse
 * movement, injected input, wheel events that name no transition (deltas whose low byte
 * is 2 or 3) and keys without a scan code (whose code could read as 0) are never reported. */

#include <stdint.h>

#if defined(VORNIK_BUILDING_CAPTA)
#if defined(_WIN32)
#define CAPTA_API __declspec(dllexport)
#else
#define CAPTA_API __attribute__((visibility("default")))
#endif
#else
#define CAPTA_API
#endif

#if defined(_WIN32)
#define CAPTA_CALL __cdecl
#else
#define CAPTA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every report with the context given to set_hook, unchanged. It may call
 * remove_hook (and set_hook); the event being reported stays withheld whatever it does, and
 * once it has ended the recording it receives nothing more for that event. */
typedef void(CAPTA_CALL* capta_callback)(uint32_t report, void* context);

/* Starts a recording: delay reports when record_delays is non-zero; callback may be null
 * (input is then withheld and nothing reported). Hooks of an earlier recording that is still
 * running are removed first. Returns the mouse hook's handle, 0 when it could not be
 * installed. */
CAPTA_API int32_t CAPTA_CALL set_hook(int32_t record_delays, capta_callback callback,
                                      void* context);
/* Ends the recording; does nothing when no recording runs. */
CAPTA_API void CAPTA_CALL remove_hook(void);

typedef int32_t(CAPTA_CALL* set_hook_fn)(int32_t, capta_callback, void*);
typedef void(CAPTA_CALL* remove_hook_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
