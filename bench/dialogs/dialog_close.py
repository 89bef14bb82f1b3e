#!/usr/bin/env python3
"""Runs probe_dialog_close in a program folder of its own and prints its figures.

    dialog_close.py --linux <probe> --program <build>/bin
    dialog_close.py --wine <probe.exe> --program <package>/vornik-<version>-win32

Linux: a copy of the build's program folder, a private Xvfb. Wine: a copy of the Windows
program folder with the probe beside vornik.exe, a fresh 32-bit prefix on a private Xvfb
(the set-up of the Wine GUI checks). Each runs twice: on the bare display, as the checks have
it, and with a window manager (openbox), as a desktop has it. Without one, Wine holds every
hidden window that was active until a window manager withdraws it, for up to two seconds.
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "windows"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "windows", "gui"))
from windows_checks import Display  # noqa: E402
from wine_gui import Session  # noqa: E402

# English, no first-run hint, autostart off.
SETTINGS = b"eng\r\n\r\n4\r\n0\r\n"


@contextlib.contextmanager
def window_manager(env, log, wanted):
    """openbox on the display while the block runs, when wanted."""
    if not wanted:
        print("-- bare display (no window manager)", flush=True)
        yield
        return
    if not shutil.which("openbox"):
        print("-- openbox is not installed: no run with a window manager", flush=True)
        yield False
        return
    print("-- with a window manager (openbox)", flush=True)
    wm = subprocess.Popen(["openbox"], env=env, stdout=log, stderr=log)
    time.sleep(1)
    try:
        yield True
    finally:
        wm.terminate()
        wm.wait(10)


def runs(command, env, log, cwd=None):
    """The probe on the bare display, then with a window manager; the worse exit status."""
    status = 0
    for wanted in (False, True):
        with window_manager(env, log, wanted) as usable:
            if usable is False:
                continue
            r = subprocess.run(command, env=env, cwd=cwd, timeout=300, stdin=subprocess.DEVNULL)
            status = max(status, r.returncode)
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    way = parser.add_mutually_exclusive_group(required=True)
    way.add_argument("--linux", help="the native probe")
    way.add_argument("--wine", help="the Windows probe")
    parser.add_argument("--program", required=True, help="the program folder to copy")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vornik-bench-dialog-")
    log = open(os.path.join(work, "log"), "wb")
    try:
        folder = os.path.join(work, "program")
        shutil.copytree(args.program, folder, symlinks=True)
        with open(os.path.join(folder, "config", "nuv.ini"), "wb") as f:
            f.write(SETTINGS)
        if args.linux:
            display = Display(log, "1280x1024x24")
            env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb",
                       VORNIK_PLATFORM="sim", VORNIK_TEST_PROGRAM_DIR=folder,
                       XDG_RUNTIME_DIR=work)
            try:
                return runs([args.linux], env, log)
            finally:
                display.close()
        else:
            probe = os.path.join(folder, os.path.basename(args.wine))
            shutil.copy(args.wine, probe)
            s = Session(work, log)
            try:
                start = time.monotonic()
                s.boot(start + 120)
                return runs(["wine", probe], s.env, log, cwd=folder)
            finally:
                s.close()
    finally:
        log.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
