#ifndef VORNIK_ENGINE_TABLES_H
#define VORNIK_ENGINE_TABLES_H
/* The engine tables: what the GUI hands to start_engine. The records cross the boundary
 * between two separately built modules, so their layout is a binary interface: natural
 * alignment, fields in this order, texts as fixed NUL-terminated arrays. The GUI allocates,
 * fills and frees every record; the engine only reads them, and only between start_engine
 * and stop_engine. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t engine_char; /* one UTF-16 code unit */

enum engine_action {
    ENGINE_ACTION_RUN = 1,     /* shell "open" on file */
    ENGINE_ACTION_MACRO = 2,   /* replay steps */
    ENGINE_ACTION_EXPLORE = 3, /* shell "explore" on file */
    ENGINE_ACTION_PASTE = 4,   /* text (UTF-16) onto the clipboard, then Ctrl+V */
    ENGINE_ACTION_SCRIPT = 5   /* text (UTF-8) run as a Python program */
};

enum {
    ENGINE_EXE_LEN = 1024,
    ENGINE_KEYMAP_LEN = 128,
    ENGINE_FILE_LEN = 4096,
    ENGINE_MACRO_LEN = 128,
    ENGINE_TEXT_BYTES = 16384,
    ENGINE_PASTE_UNITS = 8191,  /* most UTF-16 units of a paste text */
    ENGINE_SCRIPT_BYTES = 16382 /* most UTF-8 bytes of a script */
};

typedef struct macro_step {
    struct macro_step* next;
    uint32_t code;  /* event code to synthesise; 0 for a pure wait */
    uint32_t delay; /* milliseconds to wait after the event */
} macro_step;

typedef struct engine_binding {
    struct engine_binding* next;
    uint32_t code;                         /* the trigger */
    int32_t action;                        /* an engine_action; any other value does nothing */
    engine_char file[ENGINE_FILE_LEN];     /* run / explore target */
    engine_char macro[ENGINE_MACRO_LEN];   /* GUI only: the macro's name */
    unsigned char text[ENGINE_TEXT_BYTES]; /* paste: UTF-16; script: UTF-8 */
    macro_step* steps;
} engine_binding;

typedef struct engine_profile {
    struct engine_profile* next;
    int32_t fallback;                      /* 1: used when no exe matches the foreground */
    engine_char exe[ENGINE_EXE_LEN];       /* executable file name; empty for standard */
    engine_char keymap[ENGINE_KEYMAP_LEN]; /* GUI only: the key map table's name */
    engine_binding* bindings;
} engine_profile;

#ifdef __cplusplus
} /* extern "C" */

// The layout is fixed: check every offset for 4- and for 8-byte pointers.
namespace engine_layout {
constexpr size_t P = sizeof(void*);
constexpr size_t up(size_t n, size_t a) {
    return (n + a - 1) / a * a;
}

static_assert(P == 4 || P == 8, "4- or 8-byte pointers");
static_assert(sizeof(engine_char) == 2, "UTF-16 units");

static_assert(offsetof(macro_step, next) == 0);
static_assert(offsetof(macro_step, code) == P);
static_assert(offsetof(macro_step, delay) == P + 4);
static_assert(sizeof(macro_step) == up(P + 8, P));
static_assert(P != 4 || sizeof(macro_step) == 12);

static_assert(offsetof(engine_binding, next) == 0);
static_assert(offsetof(engine_binding, code) == P);
static_assert(offsetof(engine_binding, action) == P + 4);
static_assert(offsetof(engine_binding, file) == P + 8);
static_assert(offsetof(engine_binding, macro) == P + 8 + 8192);
static_assert(offsetof(engine_binding, text) == P + 8 + 8192 + 256);
static_assert(offsetof(engine_binding, steps) == up(P + 8 + 8192 + 256 + 16384, P));
static_assert(sizeof(engine_binding) == up(P + 8 + 8192 + 256 + 16384, P) + P);
static_assert(P != 4 ||
              (offsetof(engine_binding, steps) == 24844 && sizeof(engine_binding) == 24848));

static_assert(offsetof(engine_profile, next) == 0);
static_assert(offsetof(engine_profile, fallback) == P);
static_assert(offsetof(engine_profile, exe) == P + 4);
static_assert(offsetof(engine_profile, keymap) == P + 4 + 2048);
static_assert(offsetof(engine_profile, bindings) == up(P + 4 + 2048 + 256, P));
static_assert(sizeof(engine_profile) == up(P + 4 + 2048 + 256, P) + P);
static_assert(P != 4 ||
              (offsetof(engine_profile, bindings) == 2312 && sizeof(engine_profile) == 2316));
} // namespace engine_layout
#endif

#endif
