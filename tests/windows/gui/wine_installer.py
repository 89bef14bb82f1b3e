#!/usr/bin/env python3
"""The Windows installer under 32-bit Wine, as a user meets it.

    wine_installer.py --installer <vornik-<version>-setup.exe> --zip <vornik-<version>-win32.zip>
                      --version <version> --helpers <folder>

In a fresh 32-bit Wine prefix on an Xvfb display of its own, with no Python runtime anywhere:
a silent install ("/S") into %LOCALAPPDATA%\\Programs\\vornik; the installed files equal the
zip's; the Start-menu shortcut and the uninstall entry exist; the installed program starts
and a bound X button plays its macro; an upgrade over the running program stops it, keeps
the changed database and the settings file and puts back a damaged program file; a silent
uninstall stops the running program, removes every program file, the shortcut, the entry
and the autostart value, and keeps the database. Prints the installer's size and the times
of the silent install and uninstall.

Exit codes: 0 passed, 1 failed, 77 skipped (tools or inputs missing, outside CI).
"""

import argparse
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from windows_checks import unavailable  # noqa: E402
from wine_gui import (MAIN_TITLE, TYPED, Failed, Session, Target, dismiss_hint,  # noqa: E402
                      prepare_database, summary)

UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vornik"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RUN_VALUE = "pellox_mouse"
UNINSTALLER = "uninstall.exe"
USER_FILES = {"config/db.sqlite", "config/nuv.ini"}
# The settings the program starts with: English titles, the first-run hint once.
SETTINGS = b"eng\r\n\r\n0\r\n0\r\n"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(folder):
    """Relative '/'-separated path -> digest of every file under the folder."""
    found = {}
    for root, _, files in os.walk(folder):
        for f in files:
            full = os.path.join(root, f)
            found[os.path.relpath(full, folder).replace(os.sep, "/")] = digest(full)
    return found


class Installation:
    def __init__(self, s):
        self.s = s

    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], env=self.s.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=timeout)

    def windows_variable(self, name):
        out = self.wine("cmd", "/c", f"echo %{name}%").stdout.decode("utf-8", "replace")
        return out.strip().splitlines()[-1].strip()

    def unix_path(self, windows_path):
        out = subprocess.run(["winepath", "-u", windows_path], env=self.s.env,
                             capture_output=True, text=True, timeout=60)
        return out.stdout.strip()

    def registry(self, key):
        """The values of a key (name -> data as text), or None when the key is absent."""
        r = self.wine("reg", "query", key)
        if r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def run_installer(self, installer):
        start = time.monotonic()
        r = self.wine(installer, "/S", timeout=180)
        return r.returncode, time.monotonic() - start


def check_files(s, folder, reference, name):
    installed = tree(folder)
    installed.pop(UNINSTALLER, None)
    missing = sorted(set(reference) - set(installed))
    extra = sorted(set(installed) - set(reference) - USER_FILES)
    differ = sorted(f for f in set(reference) & set(installed)
                    if f not in USER_FILES and installed[f] != reference[f])
    return s.check(not missing and not extra and not differ, name,
                   f"missing {missing[:5]}, extra {extra[:5]}, different {differ[:5]}")


def wait_exit(process, seconds):
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


def start_hidden(s, exe):
    """Starts the installed program with "/min" and waits until it sits in the tray."""
    process = s.start(exe, ["/min"])
    if not s.wait_window(MAIN_TITLE, 60):
        raise Failed("the installed program shows no main window")
    dismiss_hint(s)
    if not s.wait(lambda: not s.windows(MAIN_TITLE), 20):
        raise Failed('the installed program does not hide with "/min"')
    return process


def run(s, args, reference):
    inst = Installation(s)
    size = os.path.getsize(args.installer)
    print(f"installer: {size / 2**20:.1f} MiB ({size} bytes)")

    code, install_time = inst.run_installer(args.installer)
    print(f"silent install: {install_time:.2f} s")
    s.check(code == 0, "the silent install exits with 0", f"exit status {code}")
    entry = inst.registry(UNINSTALL_KEY) or {}
    local = inst.windows_variable("LOCALAPPDATA")
    expected = local + "\\Programs\\vornik"
    s.check(entry.get("InstallLocation", "").lower() == expected.lower(),
            "it installs into %LOCALAPPDATA%\\Programs\\vornik",
            f"{entry.get('InstallLocation')!r}, expected {expected!r}")
    folder = inst.unix_path(expected)
    if not os.path.isfile(os.path.join(folder, "vornik.exe")):
        raise Failed(f"no vornik.exe in {folder}")
    check_files(s, folder, reference, "the installed files are the zip's files")
    s.check(os.path.isfile(os.path.join(folder, UNINSTALLER)), "the uninstaller is installed")

    shortcut = os.path.join(inst.unix_path(inst.windows_variable("APPDATA")), "Microsoft",
                            "Windows", "Start Menu", "Programs", "vornik.lnk")
    linked = open(shortcut, "rb").read() if os.path.isfile(shortcut) else b""
    s.check(b"vornik.exe" in linked or "vornik.exe".encode("utf-16-le") in linked,
            "the Start menu has a shortcut to vornik.exe", shortcut)

    exe_win = expected + "\\vornik.exe"
    size_kib = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(folder)
                   for f in fs) / 1024
    estimated = int(entry.get("EstimatedSize", "0"), 16) if entry.get("EstimatedSize") else 0
    wanted = {
        "DisplayName": entry.get("DisplayName") == "vornik",
        "DisplayVersion": entry.get("DisplayVersion") == args.version,
        "Publisher": bool(entry.get("Publisher")),
        "DisplayIcon": entry.get("DisplayIcon", "").lower().startswith(exe_win.lower()),
        "UninstallString": entry.get("UninstallString", "").strip('"').lower()
        == (expected + "\\" + UNINSTALLER).lower(),
        "EstimatedSize": abs(estimated - size_kib) <= 0.05 * size_kib,
    }
    s.check(all(wanted.values()), "the uninstall entry names the program, its version "
            f"{args.version}, a publisher, the icon, the uninstaller and the size",
            f"wrong: {[k for k, ok in wanted.items() if not ok]}; entry {entry}")

    pythons = [os.path.join(r, f) for r, _, fs in os.walk(os.path.join(s.work, "prefix"))
               for f in fs if f.lower().startswith("python3")]
    s.check(not pythons, "no Python runtime anywhere in the prefix", str(pythons[:3]))

    # The installed program with a bound button, no Python beside it or anywhere.
    db = os.path.join(folder, "config", "db.sqlite")
    prepare_database(db)
    with open(os.path.join(folder, "config", "nuv.ini"), "wb") as f:
        f.write(SETTINGS)
    target_exe = os.path.join(s.work, "vornik_type_target.exe")
    shutil.copy(os.path.join(args.helpers, "vornik_type_target.exe"), target_exe)
    target = Target(s, target_exe)
    exe = os.path.join(folder, "vornik.exe")
    first = start_hidden(s, exe)
    s.check(first.poll() is None, "the installed program starts and runs on in the tray",
            f"exit status {first.poll()}")
    target.press_x_button()
    s.wait(lambda: len(target.typed()) >= len(TYPED), 15)
    s.check(target.typed() == TYPED and target.xbuttons() == 0,
            "with no Python anywhere, X button 1 plays its macro",
            f"typed {target.typed()!r}, {target.xbuttons()} X button messages")

    # An upgrade over the running program, the database changed since the install.
    with sqlite3.connect(db) as c:
        c.execute("INSERT INTO profiles(name, exe, type) VALUES('kept by the upgrade', '', 0)")
    damaged = sorted(f for f in reference if f.startswith("lang/"))[0]
    with open(os.path.join(folder, *damaged.split("/")), "wb") as f:
        f.write(b"damaged")
    code, upgrade_time = inst.run_installer(args.installer)
    print(f"silent upgrade: {upgrade_time:.2f} s")
    s.check(code == 0, "the upgrade exits with 0", f"exit status {code}")
    stopped = wait_exit(first, 30)
    s.check(stopped == 0, "the upgrade quits the running program first", f"exit status {stopped}")
    with sqlite3.connect(db) as c:
        kept = c.execute("SELECT count(*) FROM profiles WHERE name='kept by the upgrade'")
        kept = kept.fetchone()[0]
    s.check(kept == 1, "the upgrade keeps the changed database")
    with open(os.path.join(folder, "config", "nuv.ini"), "rb") as f:
        settings = f.read()
    s.check(settings.splitlines()[:1] == [b"eng"], "the upgrade keeps the settings file",
            repr(settings))
    check_files(s, folder, reference, "after the upgrade the program files are the zip's again")

    # A silent uninstall while the program runs, autostart switched on.
    running = start_hidden(s, exe)
    inst.wine("reg", "add", RUN_KEY, "/v", RUN_VALUE, "/d", f'"{exe_win}" /min', "/f")
    with open(db, "rb") as f:
        database = f.read()
    target.close()
    start = time.monotonic()
    r = inst.wine(os.path.join(folder, UNINSTALLER), "/S", timeout=120)
    # The uninstaller runs on from a copy of itself in the temporary folder; removing the
    # uninstall entry is its last step.
    s.wait(lambda: inst.registry(UNINSTALL_KEY) is None, 60)
    print(f"silent uninstall: {time.monotonic() - start:.2f} s")
    subprocess.run(["wineserver", "-w"], env=s.env, timeout=120)
    s.check(r.returncode == 0, "the silent uninstall exits with 0", f"exit status {r.returncode}")
    stopped = wait_exit(running, 10)
    s.check(stopped == 0, "the uninstall quits the running program first",
            f"exit status {stopped}")
    left = sorted(f for f in tree(folder) if f not in USER_FILES) if os.path.isdir(folder) else []
    s.check(not left, "the silent uninstall leaves no program file behind", str(left[:8]))
    kept = open(db, "rb").read() if os.path.isfile(db) else None
    s.check(kept == database, "the silent uninstall keeps the user's database")
    s.check(not os.path.exists(shortcut), "the Start menu shortcut is gone")
    s.check(inst.registry(UNINSTALL_KEY) is None, "the uninstall entry is gone")
    run_values = inst.registry(RUN_KEY) or {}
    s.check(RUN_VALUE not in run_values, "the autostart value is gone", str(run_values))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--zip", required=True, help="the zip the installer must match")
    parser.add_argument("--version", required=True)
    parser.add_argument("--helpers", required=True, help="folder of vornik_type_target.exe")
    parser.add_argument("--timeout", type=float, default=270)
    args = parser.parse_args()

    missing = [t for t in ("wine", "wineserver", "winepath", "Xvfb", "xdotool")
               if not shutil.which(t)]
    if missing:
        return unavailable(f"{', '.join(missing)} not installed")
    if not os.path.isfile("/usr/lib/wine/wine") and not shutil.which("wine32"):
        return unavailable("32-bit Wine (wine32:i386) is not installed")
    absent = [f for f in (args.installer, args.zip,
                          os.path.join(args.helpers, "vornik_type_target.exe"))
              if not os.path.isfile(f)]
    if absent:
        return unavailable(f"not built: {', '.join(absent)}")

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="vornik-wine-installer-")
    log_path = os.path.join(work, "wine.log")
    log = open(log_path, "wb")
    s = None
    broken = None
    try:
        unpacked = os.path.join(work, "zip")
        with zipfile.ZipFile(args.zip) as z:
            z.extractall(unpacked)
        (top,) = os.listdir(unpacked)
        reference = tree(os.path.join(unpacked, top))
        s = Session(work, log)
        s.boot(started + args.timeout)
        run(s, args, reference)
    except Failed as e:
        broken = str(e)
    except (subprocess.SubprocessError, RuntimeError, OSError, sqlite3.Error, ValueError) as e:
        broken = f"{type(e).__name__}: {e}"
    finally:
        if s:
            s.close()
        log.close()
    return summary("wine installer", s, broken, work, log_path, started)


if __name__ == "__main__":
    sys.exit(main())
