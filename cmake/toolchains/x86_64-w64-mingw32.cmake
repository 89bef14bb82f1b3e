# Cross build of the Windows libraries with Debian's mingw-w64 (x86_64). The posix thread
# model is needed for std::thread; libgcc, libstdc++ and winpthread are linked in statically,
# so the DLLs need nothing but system DLLs.
#   cmake -S . -B build/win-x64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VORNIK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
