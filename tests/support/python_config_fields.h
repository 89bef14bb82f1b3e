#pragma once
// Every field of the interpreter's start-up structures, for the checks that compare the
// engine's declarations (python_config.h) with the interpreter's headers: X(name) once per
// field, in declaration order. VORNIK_PY_CONFIG_WINDOWS_FIELDS(X) holds the fields that exist
// only on Windows.

// clang-format off
#define VORNIK_PY_STATUS_FIELDS(X) \
    X(func) X(err_msg) X(exitcode)

#define VORNIK_PY_WIDE_STRING_LIST_FIELDS(X) \
    X(length) X(items)

#define VORNIK_PY_CONFIG_FIELDS(X) \
    X(_config_init) X(isolated) X(use_environment) X(dev_mode) \
    X(install_signal_handlers) X(use_hash_seed) X(hash_seed) X(faulthandler) \
    X(tracemalloc) X(import_time) X(code_debug_ranges) X(show_ref_count) \
    X(dump_refs) \
    X(dump_refs_file) X(malloc_stats) X(filesystem_encoding) X(filesystem_errors) \
    X(pycache_prefix) X(parse_argv) X(orig_argv) X(argv) \
    X(xoptions) X(warnoptions) X(site_import) X(bytes_warning) \
    X(warn_default_encoding) X(inspect) X(interactive) X(optimization_level) \
    X(parser_debug) X(write_bytecode) X(verbose) X(quiet) \
    X(user_site_directory) X(configure_c_stdio) X(buffered_stdio) X(stdio_encoding) \
    X(stdio_errors) X(check_hash_pycs_mode) X(use_frozen_modules) X(safe_path) \
    X(pathconfig_warnings) X(program_name) X(pythonpath_env) X(home) \
    X(platlibdir) X(module_search_paths_set) X(module_search_paths) X(stdlib_dir) \
    X(executable) X(base_executable) X(prefix) X(base_prefix) \
    X(exec_prefix) X(base_exec_prefix) X(skip_source_first_line) X(run_command) \
    X(run_module) X(run_filename) X(_install_importlib) X(_init_main) \
    X(_isolated_interpreter) X(_is_python_build)

#define VORNIK_PY_CONFIG_WINDOWS_FIELDS(X) \
    X(legacy_windows_stdio)
// clang-format on
