#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh run    install what is missing, build, start vornik
#   ./build.sh test   install what is missing, build, run every test through CTest
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

# Debian packages the build and the tests need; keep in step with README.md.
PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5sql5-sqlite qttools5-dev-tools
    python3.11-dev
)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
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
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "${1:-}" in
run)
    install_missing
    build
    shift
    exec "$BUILD_DIR/bin/vornik" "$@"
    ;;
test)
    install_missing
    build
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 300
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
