#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh run    install what is missing, build, start vornik
#   ./build.sh test   install what is missing, build, run every test through CTest
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Build folders of the Windows cross builds (test command only).
WIN_I686_DIR=${WIN_I686_DIR:-$(realpath -m "$BUILD_DIR")/win-i686}
WIN_X64_DIR=${WIN_X64_DIR:-$(realpath -m "$BUILD_DIR")/win-x64}
WIN_TESTS_DIR=${WIN_TESTS_DIR:-$(realpath -m "$BUILD_DIR")/win-x64-tests}

# Debian packages the build and the tests need; keep in step with README.md.
PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5sql5-sqlite qttools5-dev-tools
    python3.11-dev
    librsvg2-bin fonts-dejavu-core
)
# Only the test command needs these: the Windows libraries' cross compilers, and Wine on Xvfb
# to run them for real.
TEST_PACKAGES=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool
    # What Wine's display driver loads at run time: recommended only, so not pulled in here.
    libxi6 libxrandr2 libxrender1 libxcursor1 libxfixes3 libxcomposite1 libxinerama1
    libxxf86vm1 fonts-wine
    # A compiled package that the script tests import through the embedded interpreter.
    python3-numpy
)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

# engine.dll and capta.dll for 32-bit Windows (the product) and for x86_64 (what the Wine tests
# run), and the Windows test program; the checks in tests/windows look at these folders.
cross_build() {
    local toolchains="$PWD/cmake/toolchains"
    cmake -S . -B "$WIN_I686_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchains/i686-w64-mingw32.cmake"
    cmake --build "$WIN_I686_DIR" -j "$JOBS"
    cmake -S . -B "$WIN_X64_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchains/x86_64-w64-mingw32.cmake"
    cmake --build "$WIN_X64_DIR" -j "$JOBS"
    cmake -S tests/windows/wine -B "$WIN_TESTS_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchains/x86_64-w64-mingw32.cmake"
    cmake --build "$WIN_TESTS_DIR" -j "$JOBS"
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    build
    shift
    exec "$BUILD_DIR/bin/vornik" "$@"
    ;;
test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build -DVORNIK_WIN_I686_DIR="$WIN_I686_DIR" -DVORNIK_WIN_X64_DIR="$WIN_X64_DIR" \
        -DVORNIK_WIN_TESTS_DIR="$WIN_TESTS_DIR"
    cross_build
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 300
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
