#!/bin/bash
# Runs a test program as root on a real Linux kernel with evdev and uinput (a throwaway QEMU
# VM, ../shared/kvm-input/run-in-vm.sh). Where no VM can be started the test is skipped (77)
# with the reason, except under CI, where that fails.
#   run_in_vm.sh RUNNER [runner options] -- TEST_BINARY [EXTRA...] [-- ARGS...]
set -u
runner=$1; shift
ci() { case "${CI:-}" in ""|0|false|no) return 1 ;; *) return 0 ;; esac; }
skip() {
    if ci; then echo "FAILED: $1 (CI must run this test)"; exit 1; fi
    echo "SKIPPED: $1"; exit 77
}
[ -x "$runner" ] || skip "no VM runner at $runner"
# On the host's own files (-H) the VM lays fresh folders over /tmp, /run, /mnt and /root, so a
# build tree under one of them is out of its sight: nothing there can be tested that way.
case " $* " in
*" -H "*)
    for arg in "$@"; do
        path=${arg#*=}
        case "$(realpath -m -- "$path" 2>/dev/null)" in
        /tmp/* | /run/* | /mnt/* | /root/*)
            [ -e "$path" ] || continue
            echo "SKIPPED: $path lies where the VM's view of this machine has an empty folder"
            exit 77
            ;;
        esac
    done
    ;;
esac
[ -e /dev/uinput ] && [ -d /dev/input ] && echo "note: this kernel has uinput itself; the test still runs in the VM"
"$runner" "$@"
rc=$?
case $rc in
    125) skip "the VM could not be started (run-in-vm.sh exit 125)" ;;
    *) exit $rc ;;
esac
