# The engine embeds CPython 3.11 from the system. pkg-config's python-3.11-embed names that
# exact version, so a different Python first on PATH (pyenv, venv) cannot be picked up.
if(WIN32)
    # Cross builds import python311.dll through an import library made by the build.
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(PYTHON311 REQUIRED IMPORTED_TARGET python-3.11-embed)
