// Compiled (never run) for 32-bit Windows by the layout check: the engine tables carry
// static_asserts of every offset for 4- and 8-byte pointers, so this translation unit builds
// only when the records have the layout the GUI and the engine agree on.
#include "engine_tables.h"

static_assert(sizeof(void*) == 4, "this check is meant for a 32-bit target");
static_assert(sizeof(macro_step) == 12);
static_assert(offsetof(engine_binding, steps) == 24844 && sizeof(engine_binding) == 24848);
static_assert(offsetof(engine_profile, bindings) == 2312 && sizeof(engine_profile) == 2316);
