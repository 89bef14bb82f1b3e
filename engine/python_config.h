#pragma once
// The two CPython 3.11 structures the engine passes by value or fills in: the start-up
// configuration (PyConfig) and the status a start returns (PyStatus). Unlike the opaque objects
// of python_api.h their layouts are part of the interface, and they differ between targets
// (4- or 8-byte pointers, a 4-byte unsigned long on Windows, one field that exists only on
// Windows), so every field is declared in order with its own C type. The test suite compares
// them with the interpreter's headers on each target. Types only: this header can sit beside
// Python.h.

#include <cstddef>

namespace engine::py {

// PyStatus.
struct Status {
    enum Type { kOk = 0, kError = 1, kExit = 2 } type;
    const char* func;
    const char* err_msg;
    int exitcode;
};

// PyWideStringList.
struct WideStringList {
    std::ptrdiff_t length; // Py_ssize_t
    wchar_t** items;
};

// PyConfig, filled in by PyConfig_InitPythonConfig and released by PyConfig_Clear. The engine
// sets only a few fields; the others keep the defaults of a normal Python start.
struct Config {
    int _config_init;
    int isolated;
    int use_environment;
    int dev_mode;
    int install_signal_handlers;
    int use_hash_seed;
    unsigned long hash_seed;
    int faulthandler;
    int tracemalloc;
    int import_time;
    int code_debug_ranges;
    int show_ref_count;
    int dump_refs;
    wchar_t* dump_refs_file;
    int malloc_stats;
    wchar_t* filesystem_encoding;
    wchar_t* filesystem_errors;
    wchar_t* pycache_prefix;
    int parse_argv;
    WideStringList orig_argv;
    WideStringList argv;
    WideStringList xoptions;
    WideStringList warnoptions;
    int site_import;
    int bytes_warning;
    int warn_default_encoding;
    int inspect;
    int interactive;
    int optimization_level;
    int parser_debug;
    int write_bytecode;
    int verbose;
    int quiet;
    int user_site_directory;
    int configure_c_stdio;
    int buffered_stdio;
    wchar_t* stdio_encoding;
    wchar_t* stdio_errors;
#ifdef _WIN32
    int legacy_windows_stdio;
#endif
    wchar_t* check_hash_pycs_mode;
    int use_frozen_modules;
    int safe_path;
    int pathconfig_warnings;
    wchar_t* program_name;
    wchar_t* pythonpath_env;
    wchar_t* home;
    wchar_t* platlibdir;
    int module_search_paths_set;
    WideStringList module_search_paths;
    wchar_t* stdlib_dir;
    wchar_t* executable;
    wchar_t* base_executable;
    wchar_t* prefix;
    wchar_t* base_prefix;
    wchar_t* exec_prefix;
    wchar_t* base_exec_prefix;
    int skip_source_first_line;
    wchar_t* run_command;
    wchar_t* run_module;
    wchar_t* run_filename;
    int _install_importlib;
    int _init_main;
    int _isolated_interpreter;
    int _is_python_build;
};

} // namespace engine::py
