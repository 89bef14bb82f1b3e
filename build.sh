#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh run    install what is missing, build, start vornik
#   ./build.sh test   install what is missing, build, run every test through CTest
#   ./build.sh screenshots   build, render the main window's pages and the dialogs to
#                     build/screenshots/<name>.png (Russian, what a new user sees) and
#                     <name>_en.png (English) on a virtual X server
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Build folders of the Windows cross builds (test command only).
WIN_I686_DIR=${WIN_I686_DIR:-$(realpath -m "$BUILD_DIR")/win-i686}
WIN_TESTS_DIR=${WIN_TESTS_DIR:-$(realpath -m "$BUILD_DIR")/win-i686-tests}
WIN_GUI_DIR=${WIN_GUI_DIR:-$(realpath -m "$BUILD_DIR")/win-i686-gui}
# The sanitizer and fuzz trees of the test command (SANITIZERS=0 leaves them out): the whole
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the tests whose threads share
# state under ThreadSanitizer, and each fuzz target on its fixed inputs, for at most
# FUZZ_SECONDS.
SANITIZERS=${SANITIZERS:-1}
ASAN_DIR=${ASAN_DIR:-$(realpath -m "$BUILD_DIR")/asan}
TSAN_DIR=${TSAN_DIR:-$(realpath -m "$BUILD_DIR")/tsan}
FUZZ_DIR=${FUZZ_DIR:-$(realpath -m "$BUILD_DIR")/fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}

# Debian packages the build and the tests need; keep in step with README.md.
PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5sql5-sqlite qttools5-dev-tools
    # Qt's own texts (file dialogs) in Russian; the Windows program folder ships the same file.
    qttranslations5-l10n
    python3.11-dev
    # The pictures are rendered from their SVG sources in the build.
    librsvg2-bin fonts-dejavu-core
    # The message dialog's text face (DejaVu Sans Condensed).
    fonts-dejavu-extra
    # The X desktop backend: XInput 2.2 and XTest; xdg-open for the shell verbs.
    libx11-dev libxi-dev libxtst-dev xdg-utils
    # The evdev desktop's clipboard (wayland-scanner makes the data-control code) and its
    # Wayland test window (xdg-shell).
    libwayland-dev wayland-protocols
    # The program's window where there is no display (run, screenshots).
    xvfb
)
# Only the test command needs these: the cross compilers for 32-bit Windows, and 32-bit Wine
# on Xvfb to run the product for real (i386 packages: see add_i386).
TEST_PACKAGES=(
    g++-mingw-w64-i686-posix xz-utils wine wine32:i386 xdotool fonts-wine
    # The Windows installer.
    nsis
    # The X desktop's tests run on an Xvfb of their own; the program's tests also start a
    # window manager and read root window properties.
    xvfb openbox x11-utils
    # The autostart entry is started back through GLib's desktop-entry launcher (gio launch).
    libglib2.0-bin
    # A second window manager for the placement tests; it keeps its settings in xfconf, which
    # it reaches over a session bus of its own (dbus-run-session).
    xfwm4 dbus-daemon
    # What Wine's display driver loads at run time: recommended only, so not pulled in here.
    libxi6:i386 libxrandr2:i386 libxrender1:i386 libxcursor1:i386 libxfixes3:i386
    libxcomposite1:i386 libxinerama1:i386 libxxf86vm1:i386
    # A compiled package that the script tests import through the embedded interpreter.
    python3-numpy
    # libFuzzer and its runtime (the sanitizer runtimes of g++ come with it).
    clang libclang-rt-14-dev
    # The .deb (CPack runs dpkg-shlibdeps and file) and its checks.
    dpkg-dev file lintian desktop-file-utils appstream
    # The evdev desktop's tests: a headless sway (seatd and udev for its libinput inside the
    # VM) and QEMU for the VM with evdev and uinput (../shared/kvm-input).
    sway seatd udev qemu-system-x86 cpio
)

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
# Several builds may share a machine: wait for another apt run rather than fail.
APT=(apt-get -o DPkg::Lock::Timeout=900)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    "${SUDO[@]}" "${APT[@]}" update -qq
    # Installing an i386 library brings the amd64 copy of the same library to the same
    # version (multiarch), so apt may upgrade some installed amd64 libraries here, once.
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" "${APT[@]}" install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# 32-bit Wine comes from Debian's i386 architecture; added once, a no-op afterwards.
add_i386() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    echo "adding the i386 architecture (for 32-bit Wine)"
    "${SUDO[@]}" dpkg --add-architecture i386
}

build() {
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

# The sanitizer and fuzz trees, with $1 jobs.
sanitizer_builds() {
    local jobs=$1
    cmake -S . -B "$ASAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_SANITIZE=address,undefined
    cmake --build "$ASAN_DIR" -j "$jobs"
    cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_SANITIZE=thread
    cmake --build "$TSAN_DIR" -j "$jobs" --target vornik_thread_tests
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORNIK_SANITIZE=address,undefined -DVORNIK_FUZZ=ON -DVORNIK_FUZZ_SECONDS="$FUZZ_SECONDS"
    cmake --build "$FUZZ_DIR" -j "$jobs" --target vornik_fuzzers
}

# Every build of the test command. With cores to spare the sanitizer trees build beside the
# plain and cross builds, each lane with half the jobs; the lane's output goes to a log that is
# shown when it fails.
test_builds() {
    local plain=(-DVORNIK_WIN_I686_DIR="$WIN_I686_DIR" -DVORNIK_WIN_TESTS_DIR="$WIN_TESTS_DIR"
        -DVORNIK_WIN_GUI_DIR="$WIN_GUI_DIR")
    if [ "$SANITIZERS" != 1 ]; then
        build "${plain[@]}"
        cross_build
        return
    fi
    if [ "$JOBS" -lt 4 ]; then
        build "${plain[@]}"
        cross_build
        sanitizer_builds "$JOBS"
        return
    fi
    local half=$((JOBS / 2)) all=$JOBS log
    mkdir -p "$BUILD_DIR"
    log="$(realpath -m "$BUILD_DIR")/sanitizer-builds.log"
    echo "sanitizer and fuzz trees building beside the plain one (log: $log)"
    sanitizer_builds "$half" >"$log" 2>&1 &
    local lane=$!
    JOBS=$((all - half))
    build "${plain[@]}"
    cross_build
    JOBS=$all
    if ! wait "$lane"; then
        tail -n 80 "$log" >&2
        echo "the sanitizer or fuzz build failed (log: $log)" >&2
        return 1
    fi
}

# CTest in every tree; each run goes ahead whatever the one before it gave.
test_runs() {
    local status=0
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 300 || status=1
    if [ "$SANITIZERS" = 1 ]; then
        # The Windows checks look at the cross builds, which no sanitizer changes. The package
        # checks (label package) look at the .deb of the plain tree.
        echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
        ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$JOBS" --timeout 600 \
            -E '^windows_' -LE package || status=1
        echo "== ThreadSanitizer"
        ctest --test-dir "$TSAN_DIR" --output-on-failure -j "$JOBS" --timeout 600 \
            -L threads || status=1
        echo "== fuzz targets, fixed seed and inputs, at most $FUZZ_SECONDS s each"
        ctest --test-dir "$FUZZ_DIR" --output-on-failure -j "$JOBS" -L fuzz || status=1
    fi
    return $status
}

# The product for 32-bit Windows: engine.dll and capta.dll, the Windows test program, and
# vornik.exe with its program folder, zip and installer (against Qt for Windows, unpacked or
# built once per machine by tools/windows/qt5-i686.sh). The checks in tests/windows look at
# these folders.
cross_build() {
    local toolchain="$PWD/cmake/toolchains/i686-w64-mingw32.cmake"
    cmake -S . -B "$WIN_I686_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    cmake --build "$WIN_I686_DIR" -j "$JOBS"
    cmake -S tests/windows/wine -B "$WIN_TESTS_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    cmake --build "$WIN_TESTS_DIR" -j "$JOBS"
    local qt
    qt=$(JOBS=$JOBS tools/windows/qt5-i686.sh | tail -1)
    cmake -S . -B "$WIN_GUI_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORNIK_WIN_GUI=ON -DCMAKE_PREFIX_PATH="$qt" \
        -DVORNIK_HOST_BUILD_DIR="$(realpath -m "$BUILD_DIR")"
    cmake --build "$WIN_GUI_DIR" -j "$JOBS" --target all windows-package windows-installer
}

# Starts vornik on a private Xvfb (a display number the server picks itself), saves a picture
# of the screen once the window is up and says where. Stays until Ctrl-C when run from a
# terminal; otherwise stops the program after the picture.
run_headless() {
    local shots="$BUILD_DIR/screenshots" displayfile n=""
    # Global, so that the exit trap still sees them after this function has returned.
    xvfb_pid="" vornik_pid=""
    mkdir -p "$shots"
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        n=$(tr -dc 0-9 <"$displayfile"); [ -n "$n" ] && break; sleep 0.1
    done
    rm -f "$displayfile"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; kill "$xvfb_pid"; exit 1; }
    export DISPLAY=":$n"
    "$BUILD_DIR/bin/vornik" "$@" &
    vornik_pid=$!
    trap 'kill $vornik_pid $xvfb_pid 2>/dev/null || true' EXIT
    # The picture once the window has been drawn (the first run also shows its hint).
    sleep 3
    if ! kill -0 "$vornik_pid" 2>/dev/null; then
        wait "$vornik_pid" || echo "vornik ended with exit status $?" >&2
        exit 1
    fi
    "$BUILD_DIR/tests/bin/vornik_screenshots" --screen "$shots/run.png" >/dev/null
    echo "No display here: vornik started on the virtual display $DISPLAY; screenshot: $shots/run.png"
    if [ -t 0 ]; then
        echo "Ctrl-C ends it."
        wait "$vornik_pid" || true
    else
        echo "Not a terminal: vornik stopped again."
    fi
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    build
    shift
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        run_headless "$@"
    else
        exec "$BUILD_DIR/bin/vornik" "$@"
    fi
    ;;
screenshots)
    install_missing "${PACKAGES[@]}"
    build
    VORNIK_PLATFORM=sim VORNIK_BIN_DIR="$(realpath "$BUILD_DIR/bin")" \
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        "$BUILD_DIR/tests/bin/vornik_screenshots" "$BUILD_DIR/screenshots"
    ;;
test)
    add_i386
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    test_builds
    test_runs
    ;;
*)
    echo "usage: $0 run|test|screenshots" >&2
    exit 2
    ;;
esac
