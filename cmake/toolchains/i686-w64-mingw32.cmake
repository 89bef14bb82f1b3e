# Cross build of the Windows libraries with Debian's mingw-w64 (i686). The posix thread model
# is needed for std::thread; libgcc, libstdc++ and winpthread are linked in statically, so the
# DLLs need nothing but system DLLs.
#   cmake -S . -B build/win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VORNIK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
