// Compiled (never run) by the layout checks for 32- and 64-bit Windows: the engine's own
// declarations of the interpreter's start-up structures (engine/python_config.h) must have
// the layout of the interpreter's header on that target, which has 4- or 8-byte pointers, a
// 4-byte unsigned long, and one field that exists only on Windows. The header is the one
// Debian installs; its structures are the same on every platform apart from what the target
// decides, so the few names it takes from the rest of Python.h are given here.
#include <cstddef>

#define PyAPI_FUNC(type) type
typedef std::ptrdiff_t Py_ssize_t;
#define MS_WINDOWS
#include "cpython/initconfig.h"

#include "python_config.h"
#include "python_config_fields.h"

#ifndef _WIN32
#error "this check is meant for a Windows target"
#endif

#define SAME(ours, theirs, field)                                                                  \
    static_assert(offsetof(ours, field) == offsetof(theirs, field) &&                              \
                      sizeof(ours::field) == sizeof(theirs::field),                                \
                  #theirs "." #field " differs");
#define STATUS_SAME(field) SAME(engine::py::Status, PyStatus, field)
#define LIST_SAME(field) SAME(engine::py::WideStringList, PyWideStringList, field)
#define CONFIG_SAME(field) SAME(engine::py::Config, PyConfig, field)
VORNIK_PY_STATUS_FIELDS(STATUS_SAME)
VORNIK_PY_WIDE_STRING_LIST_FIELDS(LIST_SAME)
VORNIK_PY_CONFIG_FIELDS(CONFIG_SAME)
VORNIK_PY_CONFIG_WINDOWS_FIELDS(CONFIG_SAME)

static_assert(sizeof(engine::py::Status) == sizeof(PyStatus), "PyStatus size differs");
static_assert(sizeof(engine::py::Status::type) == sizeof(PyStatus::_type), "PyStatus._type");
static_assert(sizeof(engine::py::WideStringList) == sizeof(PyWideStringList),
              "PyWideStringList size differs");
static_assert(sizeof(engine::py::Config) == sizeof(PyConfig), "PyConfig size differs");
