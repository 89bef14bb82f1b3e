# Settings shared by the mingw-w64 toolchain files; VORNIK_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${VORNIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORNIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORNIK_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${VORNIK_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${VORNIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 is the oldest system with K32GetModuleFileNameExW in kernel32.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
# -static makes the linker take the static runtime archives (libgcc, libstdc++, winpthread);
# the system import libraries are archives too and still import their DLLs.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
