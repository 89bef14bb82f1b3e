#!/usr/bin/env bash
# Qt 5 for 32-bit Windows (i686-w64-mingw32, posix threads), once per machine, in a cache
# folder outside every build tree. Prints the Qt prefix on its last line.
#
#   tools/windows/qt5-i686.sh            the ready copy at ../shared/qt5-i686-mingw/ when it
#                                        is there (unpacked), else the build from source
#   tools/windows/qt5-i686.sh --source   the build from Debian's source packages (about
#                                        12 minutes with JOBS=4, 95 MB installed)
#   tools/windows/qt5-i686.sh --configure-only
#                                        fetch, unpack and configure only (a check of the
#                                        recipe that spares the ~4,900 CPU-seconds of make)
#
# Environment: VORNIK_CACHE (default ~/.cache/vornik), JOBS (default nproc).
# The source build fetches qtbase-opensource-src and sqlite3 through apt with a deb-src list
# of its own, derived from the machine's Debian entry, and needs root (or sudo) only to install
# the missing build packages.
set -euo pipefail
cd "$(dirname "$0")/../.."

CACHE=${VORNIK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vornik}
JOBS=${JOBS:-$(nproc)}
READY_DIR=${VORNIK_QT_READY_DIR:-$(realpath -m ../shared/qt5-i686-mingw)}
READY=$READY_DIR/qt-5.15.8-i686-w64-mingw32.tar.xz
TRIPLE=i686-w64-mingw32
QT_VERSION=5.15.8
PREFIX=$CACHE/qt5-i686-mingw
STAMP=$PREFIX/.vornik-stamp

mode=auto
case "${1:-}" in
"") ;;
--source) mode=source ;;
--configure-only) mode=configure ;;
*)
    echo "usage: $0 [--source|--configure-only]" >&2
    exit 2
    ;;
esac

log() { echo "== $(date +%T) $*" >&2; }

mkdir -p "$CACHE"
# Several builds on one machine may ask at once: one of them unpacks or builds, the others
# wait for it and take its result.
exec 9>"$CACHE/qt5-i686.lock"
flock 9

usable() {
    [ -f "$STAMP" ] && [ -x "$PREFIX/bin/moc" ] && [ -f "$PREFIX/lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake" ]
}

unpack_ready() {
    local sum
    sum=$(sha256sum "$READY" | cut -d' ' -f1)
    if usable && [ "$(cat "$STAMP")" = "ready $sum" ]; then
        return 0
    fi
    log "unpacking $READY into $CACHE"
    local tmp
    tmp=$(mktemp -d "$CACHE/unpack.XXXXXX")
    tar -xJf "$READY" -C "$tmp"
    [ -d "$tmp/qt5-i686-mingw" ] || { echo "$READY holds no qt5-i686-mingw/" >&2; exit 1; }
    # The compilers qmake names are links to Debian's posix-thread ones: make sure they exist.
    rm -rf "$PREFIX"
    mv "$tmp/qt5-i686-mingw" "$PREFIX"
    rmdir "$tmp"
    echo "ready $sum" >"$STAMP"
}

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
}

# The machine's own Debian entries, turned into source entries in a list of our own, so that
# the system's apt configuration stays as it is.
source_list() {
    local out=$1
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$out.sources"
        grep -q '^Types: deb-src' "$out.sources" || return 1
        echo "$out.sources"
    elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$out.list"
        echo "$out.list"
    else
        return 1
    fi
}

build_from_source() {
    local stop_after_configure=$1
    install_packages g++-mingw-w64-i686-posix g++ make perl python3 dpkg-dev tcl xz-utils
    local work=$CACHE/qt5-i686-work
    local sources=$work/sources apt_dir=$work/apt cross=$work/cross-bin
    local qt_tree=$work/qtbase-src sqlite_tree=$work/sqlite3-src build=$work/build
    mkdir -p "$sources" "$apt_dir/lists/partial"

    local list
    list=$(source_list "$apt_dir/src") || { echo "no Debian archive entry to derive a deb-src entry from" >&2; exit 1; }
    local apt_src=(-o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_dir/lists")
    if ! ls "$sources"/qtbase-opensource-src_*.dsc >/dev/null 2>&1 ||
        ! ls "$sources"/sqlite3_*.dsc >/dev/null 2>&1; then
        log "fetching the qtbase-opensource-src and sqlite3 source packages"
        apt-get "${apt_src[@]}" update -qq
        (cd "$sources" && apt-get "${apt_src[@]}" source --download-only qtbase-opensource-src sqlite3)
    fi
    local qt_dsc sqlite_dsc
    qt_dsc=$(ls "$sources"/qtbase-opensource-src_*.dsc | tail -1)
    sqlite_dsc=$(ls "$sources"/sqlite3_*.dsc | tail -1)
    grep -q "^Version: $QT_VERSION" "$qt_dsc" || { echo "expected qtbase $QT_VERSION in $qt_dsc" >&2; exit 1; }

    if [ ! -f "$qt_tree/configure" ]; then
        log "unpacking qtbase with Debian's patches"
        rm -rf "$qt_tree"
        dpkg-source --no-copy -x "$qt_dsc" "$qt_tree" >/dev/null
    fi
    # Debian's qtbase tarball leaves out the bundled SQLite: make the amalgamation from
    # Debian's sqlite3 source.
    if [ ! -f "$qt_tree/src/3rdparty/sqlite/sqlite3.c" ]; then
        if [ ! -f "$sqlite_tree/bld/sqlite3.c" ]; then
            log "making the SQLite amalgamation"
            rm -rf "$sqlite_tree"
            dpkg-source --no-copy -x "$sqlite_dsc" "$sqlite_tree" >/dev/null
            mkdir -p "$sqlite_tree/bld"
            (cd "$sqlite_tree/bld" && ../configure --disable-tcl >configure.log 2>&1 &&
                make -j"$JOBS" sqlite3.c sqlite3.h sqlite3ext.h >make.log 2>&1)
        fi
        mkdir -p "$qt_tree/src/3rdparty/sqlite"
        cp "$sqlite_tree"/bld/{sqlite3.c,sqlite3.h,sqlite3ext.h} "$qt_tree/src/3rdparty/sqlite/"
    fi

    # win32-g++ calls the compilers by their plain target names: point those at the
    # posix-thread ones (std::thread needs them).
    mkdir -p "$cross"
    local tool
    for tool in gcc g++ cpp gcc-ar gcc-nm gcc-ranlib; do
        ln -sf "/usr/bin/$TRIPLE-$tool-posix" "$cross/$TRIPLE-$tool"
    done
    for tool in ar as ld nm objcopy objdump ranlib strip windres dlltool; do
        ln -sf "/usr/bin/$TRIPLE-$tool" "$cross/$TRIPLE-$tool"
    done
    "$cross/$TRIPLE-g++" -v 2>&1 | grep -q 'Thread model: posix' ||
        { echo "$TRIPLE-g++ is not the posix-thread compiler" >&2; exit 1; }

    local stage=$work/prefix
    rm -rf "$build"
    mkdir -p "$build"
    log "configure (log: $work/configure.log)"
    # Debian's tarball also lacks the Wintab headers of tablet input: tablet events are left
    # out. No OpenGL, SSL, ICU, D-Bus or fontconfig: the program needs none of them.
    (cd "$build" && MAKEFLAGS=-j$JOBS "$qt_tree/configure" \
        -prefix "$stage" \
        -xplatform win32-g++ -device-option CROSS_COMPILE="$cross/$TRIPLE-" \
        -platform linux-g++ \
        -opensource -confirm-license \
        -release -shared -strip \
        -nomake examples -nomake tests \
        -no-opengl -no-direct2d -no-feature-tabletevent \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
        -no-icu -no-dbus -no-fontconfig -no-ssl \
        -sql-sqlite -qt-sqlite \
        -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase -no-sql-db2 -no-sql-oci \
        -no-sql-tds -no-sql-sqlite2 \
        >"$work/configure.log" 2>&1) || { tail -40 "$work/configure.log" >&2; exit 1; }
    if [ "$stop_after_configure" = yes ]; then
        log "configured in $build; make left out (--configure-only)"
        return 0
    fi
    log "make -j$JOBS (log: $work/make.log)"
    (cd "$build" && make -j"$JOBS" >"$work/make.log" 2>&1) ||
        { grep -n -m5 -B5 'Error\|error:' "$work/make.log" | tail -40 >&2; exit 1; }
    rm -rf "$stage"
    (cd "$build" && make install >"$work/install.log" 2>&1)

    # Self-contained and movable: qmake finds its prefix from its own place; the compilers it
    # runs are named in qdevice.pri, pointed at links inside the install.
    cp -a "$cross" "$stage/cross-bin"
    printf '%s\n' "CROSS_COMPILE = \$\$[QT_HOST_PREFIX]/cross-bin/$TRIPLE-" "GCC_MACHINE_DUMP = " \
        >"$stage/mkspecs/qdevice.pri"
    strip "$stage/bin/qmake" || true
    # The toolchain's runtime DLLs, for the program folder.
    local gcclib
    gcclib=$(dirname "$("$cross/$TRIPLE-g++" -print-libgcc-file-name)")
    mkdir -p "$stage/mingw-runtime"
    cp "$gcclib"/libgcc_s_dw2-1.dll "$gcclib"/libstdc++-6.dll "$stage/mingw-runtime/"
    cp /usr/$TRIPLE/lib/libwinpthread-1.dll "$stage/mingw-runtime/"
    "$TRIPLE-strip" --strip-unneeded "$stage"/mingw-runtime/*.dll

    rm -rf "$PREFIX"
    mv "$stage" "$PREFIX"
    echo "source $(sed -n 's/^Version: //p' "$qt_dsc")" >"$STAMP"
}

case $mode in
auto)
    if [ -f "$READY" ]; then
        unpack_ready
    elif ! usable; then
        build_from_source no
    fi
    ;;
source)
    usable && grep -q '^source ' "$STAMP" || build_from_source no
    ;;
configure)
    build_from_source yes
    exit 0
    ;;
esac
echo "$PREFIX"
