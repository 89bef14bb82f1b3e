# Sanitizer builds: VORNIK_SANITIZE=address,undefined or VORNIK_SANITIZE=thread (GCC or
# Clang). Every report stops the test at once, so a run that passes had none. The options the
# tests run with are collected in VORNIK_SANITIZER_ENV, which vornik_add_test passes on.
set(VORNIK_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

set(VORNIK_SANITIZER_ENV "")
if(VORNIK_SANITIZE)
    add_compile_options(-fsanitize=${VORNIK_SANITIZE} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VORNIK_SANITIZE})
    set(supp ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
    if(VORNIK_SANITIZE MATCHES "thread")
        list(APPEND VORNIK_SANITIZER_ENV
            "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${supp}/tsan.supp")
    endif()
    if(VORNIK_SANITIZE MATCHES "address")
        list(APPEND VORNIK_SANITIZER_ENV
            "ASAN_OPTIONS=halt_on_error=1 detect_leaks=1 detect_stack_use_after_return=1"
            "LSAN_OPTIONS=suppressions=${supp}/lsan.supp print_suppressions=0"
            # Windows on a real X server would load Qt's GLX integration, and with it the Mesa
            # driver, which leaves one block behind when it is unloaded at exit, past naming
            # by a suppression. The program draws no GL.
            "QT_XCB_GL_INTEGRATION=none")
    endif()
    if(VORNIK_SANITIZE MATCHES "undefined")
        list(APPEND VORNIK_SANITIZER_ENV
            "UBSAN_OPTIONS=halt_on_error=1 print_stacktrace=1 suppressions=${supp}/ubsan.supp")
    endif()
endif()

# Fuzz targets (fuzz/): Clang only; the whole tree gets libFuzzer's coverage instrumentation.
option(VORNIK_FUZZ "Build the libFuzzer targets (Clang)" OFF)
if(VORNIK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VORNIK_FUZZ needs Clang (CXX=clang++)")
    endif()
    # UndefinedBehaviorSanitizer's virtual-call check keeps a cache keyed by vtable address,
    # filled by every thread: whether it hits depends on where the libraries were loaded and
    # on timing, and each miss is a branch the fuzzer would count as coverage. The check stays
    # in the sanitizer tree.
    if(VORNIK_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize=vptr)
        add_link_options(-fno-sanitize=vptr)
    endif()
    set(ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
    add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${ignore})
    # The compiler reads the list, the build does not track it: its digest in the flags makes
    # a changed list rebuild everything.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ignore})
    file(SHA1 ${ignore} ignore_digest)
    add_compile_definitions(VORNIK_COVERAGE_IGNORE=${ignore_digest})
endif()
