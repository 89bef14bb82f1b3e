# vornik.exe, cross-built against a Qt for Windows (CMAKE_PREFIX_PATH, made by
# tools/windows/qt5-i686.sh), with the program folder and zip a user receives (target
# windows-package) and its installer (target windows-installer). What host tools make (the
# pictures, the translations, the installed database) is taken from a native build, so both
# programs carry the same files.
set(VORNIK_HOST_BUILD_DIR "" CACHE PATH
    "Native build folder whose pictures, translations and installed database are reused")
if(NOT VORNIK_HOST_BUILD_DIR OR NOT EXISTS ${VORNIK_HOST_BUILD_DIR}/bin/config/db.sqlite)
    message(FATAL_ERROR "VORNIK_WIN_GUI needs a finished native build: build it first, then "
        "pass its folder as -DVORNIK_HOST_BUILD_DIR=... (./build.sh test does both)")
endif()
get_filename_component(VORNIK_HOST_BUILD_DIR ${VORNIK_HOST_BUILD_DIR} ABSOLUTE)

# The toolchain looks for packages in the mingw-w64 sysroot only; the Qt lies elsewhere.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Sql)
set(CMAKE_AUTOMOC ON)

set(VORNIK_PICTURES_FROM ${VORNIK_HOST_BUILD_DIR}
    CACHE PATH "Native build folder whose rendered PNGs are copied" FORCE)

# The program shares the Qt DLLs' C++ runtime (libstdc++-6.dll and friends, shipped beside
# it) rather than carrying a second, static copy; the two libraries stay self-contained.
string(REPLACE "-static" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")

# The system's interpreter, not whatever python3 comes first on PATH; the build's own tools
# (the icon, the program folder, the installer) run in it.
find_program(VORNIK_HOST_PYTHON NAMES python3.11 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_subdirectory(app)
add_subdirectory(models)

# The program folder as a user receives it, and its zip.
get_filename_component(VORNIK_QT_PREFIX ${Qt5_DIR}/../../.. ABSOLUTE)
# Qt's own texts in Russian (file dialogs, standard buttons): Debian's build of the same Qt
# version (qttranslations5-l10n), shipped in translations/ of the program folder.
find_file(VORNIK_QTBASE_RU_QM qtbase_ru.qm PATHS /usr/share/qt5/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORNIK_QTBASE_RU_QM)
    message(FATAL_ERROR "qtbase_ru.qm not found: install Debian's qttranslations5-l10n")
endif()
set(VORNIK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package CACHE PATH "Where windows-package lays out the program")
add_custom_target(windows-package
    COMMAND ${VORNIK_HOST_PYTHON} ${PROJECT_SOURCE_DIR}/tools/windows/package.py
        --bin ${VORNIK_BIN_DIR} --qt ${VORNIK_QT_PREFIX}
        --objdump ${VORNIK_MINGW_TRIPLE}-objdump --strip ${VORNIK_MINGW_TRIPLE}-strip
        --out ${VORNIK_PACKAGE_DIR} --name vornik-${PROJECT_VERSION}-win32
        --qt-translation ${VORNIK_QTBASE_RU_QM}
    COMMENT "Program folder and zip in ${VORNIK_PACKAGE_DIR}"
    VERBATIM)
add_dependencies(windows-package vornik vornik_check engine capta vornik_models installed_db
    translations)

# The installer beside the zip, from the same program folder (Debian's nsis).
set(VORNIK_PUBLISHER "VANTRO Software" CACHE STRING
    "The publisher the installer writes into the list of installed programs")
find_program(VORNIK_MAKENSIS makensis)
if(NOT VORNIK_MAKENSIS)
    message(FATAL_ERROR "makensis not found (Debian package nsis): the installer needs it")
endif()
set(VORNIK_INSTALLER ${VORNIK_PACKAGE_DIR}/vornik-${PROJECT_VERSION}-setup.exe)
add_custom_target(windows-installer
    COMMAND ${VORNIK_HOST_PYTHON} ${PROJECT_SOURCE_DIR}/tools/windows/installer.py
        --program ${VORNIK_PACKAGE_DIR}/vornik-${PROJECT_VERSION}-win32
        --nsi ${PROJECT_SOURCE_DIR}/tools/windows/vornik.nsi --makensis ${VORNIK_MAKENSIS}
        --version ${PROJECT_VERSION} --publisher ${VORNIK_PUBLISHER} --icon ${VORNIK_ICON}
        --out ${VORNIK_INSTALLER}
    COMMENT "Installer ${VORNIK_INSTALLER}"
    VERBATIM)
add_dependencies(windows-installer windows-package vornik_icon)

# The dialog-closing benchmark, run under Wine (target run-bench_dialog_close_wine).
add_subdirectory(bench/dialogs)
