# The engine embeds CPython 3.11 from the system. pkg-config's python-3.11-embed names that
# exact version, so a different Python first on PATH (pyenv, venv) cannot be picked up.
if(WIN32)
    # Cross builds import python311.dll through an import library that dlltool makes from
    # python311.def, the list of the embedding calls the engine makes: no header or library
    # of a Windows Python is used. Target: vornik_python311.
    include(${CMAKE_CURRENT_LIST_DIR}/Python311Windows.cmake)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(PYTHON311 REQUIRED IMPORTED_TARGET python-3.11-embed)
