# The engine loads the CPython 3.11 runtime at run time and links no part of it. The Linux
# build still asks pkg-config for python-3.11-embed, which names that exact version (a
# different Python first on PATH, pyenv or venv, cannot be picked up): the tests compare the
# engine's declarations with its headers. Cross builds need nothing of a Windows Python.
if(WIN32)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(PYTHON311 REQUIRED IMPORTED_TARGET python-3.11-embed)
