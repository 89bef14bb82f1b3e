#!/usr/bin/env bash
# Checks of the .deb: check_deb.sh <deb> lintian|entries|layout
set -euo pipefail
deb=$1
check=$2
[ -f "$deb" ] || { echo "no package: $deb" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

case "$check" in
lintian)
    # Left on purpose: CPack's maintainer scripts call ldconfig for any shared object under
    # /usr/lib, although the program's libraries are private and need no cache entry.
    lintian --fail-on error,warning --tag-display-limit 0 --suppress-tags maintscript-calls-ldconfig \
        "$deb"
    ;;
entries)
    status=0
    for entry in "$root"/usr/share/applications/*.desktop; do
        desktop-file-validate "$entry" || status=1
        grep -qx 'Actions=Show;Quit;' "$entry" || { echo "$entry: no Show and Quit actions" >&2; status=1; }
        grep -qx 'Exec=vornik --quit' "$entry" || { echo "$entry: no Quit command" >&2; status=1; }
        id=$(basename "$entry" .desktop)
        [ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] ||
            { echo "no icon $id.svg" >&2; status=1; }
        [ -f "$root/usr/share/metainfo/$id.metainfo.xml" ] ||
            { echo "no metainfo for $id" >&2; status=1; }
    done
    for info in "$root"/usr/share/metainfo/*.xml; do
        appstreamcli validate --no-net "$info" || status=1
    done
    exit $status
    ;;
layout)
    status=0
    dir=$root/usr/lib/vornik
    for f in vornik vornik_check engine.so capta.so libvornik-platform.so config/db.sqlite \
        lang/nuv_rus.qm; do
        [ -f "$dir/$f" ] || { echo "missing from the program folder: $f" >&2; status=1; }
    done
    ls "$dir"/models/*.um >/dev/null 2>&1 || { echo "no models" >&2; status=1; }
    # Only the build's files: nothing a run from the build tree wrote.
    for f in config/nuv.ini config/db.bak; do
        [ ! -e "$dir/$f" ] || { echo "user data in the package: $f" >&2; status=1; }
    done
    [ "$(readlink "$root/usr/bin/vornik")" = ../lib/vornik/vornik ] ||
        { echo "bin/vornik does not lead to the program" >&2; status=1; }
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libqt5widgets5 libqt5sql5-sqlite libx11-6 libxi6 libxtst6 xdg-utils; do
        [[ ", $depends," == *", $p"[\ ,]* ]] || { echo "not a dependency: $p ($depends)" >&2; status=1; }
    done
    # Scripts load the runtime by name; everything else works without it.
    recommends=$(dpkg-deb -f "$deb" Recommends)
    [[ ", $recommends," == *", libpython3.11"[\ ,]* ]] ||
        { echo "not recommended: libpython3.11 ($recommends)" >&2; status=1; }
    exit $status
    ;;
*)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
