#!/usr/bin/env python3
"""End-to-end checks of the Windows program folder: vornik.exe under 32-bit Wine.

    wine_gui.py --program <program folder> --helpers <folder> [--screenshots <folder>]
                [--shooter <vornik_screenshots>] [--without-engine]

The program folder (what windows-package lays out) is copied into a temporary folder, with
the test stand-in python311.dll and a database holding one profile that binds X button 1 to a
macro typing "abc". Everything runs on an Xvfb display of its own and in a fresh 32-bit Wine
prefix; xdotool is the user's hand. The window the macro types into is vornik_type_target.exe,
which logs every character and X button message it receives.

With --without-engine the folder lacks engine.dll: the program must still start, work as a
window and quit, and log "engine library NOT loaded".

Exit codes: 0 passed, 1 failed, 77 skipped (tools or inputs missing, outside CI).
"""

import argparse
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from windows_checks import Display, unavailable  # noqa: E402

MAIN_TITLE = "VANTRO Software"
HINT_TITLE = "Action"
TRAY_TITLE = "Wine System Tray"
TARGET_TITLE = "vornik-type-target"
# Where a click lands, relative to a window's top left corner (the forms' own geometry).
MAIN_CLOSE = (780, 22)    # button_close of the main window
ACTION_CLOSE = (410, 15)  # button_close of the message dialog
# What a process's exit code becomes as a Linux exit status.
EXIT_ANOTHER = 254        # -2
# The keys the macro types: scan codes of a, b, c.
TYPED = "abc"
SCANS = [0x1E, 0x30, 0x2E]
X_BUTTON_1 = 0x20C


class Failed(Exception):
    """A check failed in a way that leaves nothing sensible to check after it."""


class Session:
    def __init__(self, work, log):
        self.work = work
        self.log = log
        # Room beside the centred main window for the type target (placed at x 1240).
        self.display = Display(log, "1600x1200x24")
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display.name,
            "WINEPREFIX": os.path.join(work, "prefix"),
            "WINEARCH": "win32",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        self.env.pop("QT_QPA_PLATFORM", None)
        self.passed = 0
        self.failed = 0

    def check(self, ok, name, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {name}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL {name}" + (f": {detail}" if detail else ""), flush=True)
        return ok

    def boot(self, deadline):
        subprocess.run(["wine", "wineboot", "-i"], env=self.env, stdout=self.log,
                       stderr=self.log, stdin=subprocess.DEVNULL, check=True,
                       timeout=max(10, deadline - time.monotonic()))
        # A windowed program sends Qt's log to the debugger; this sends it to standard error,
        # where the checks read it. Wine does not hand QT_* variables of the Linux side to
        # Windows programs, so it goes into the user environment of the prefix.
        subprocess.run(["wine", "reg", "add", "HKCU\\Environment", "/v", "QT_FORCE_STDERR_LOGGING",
                        "/d", "1", "/f"], env=self.env, stdout=self.log, stderr=self.log,
                       stdin=subprocess.DEVNULL, check=True, timeout=60)

    def start(self, program, args=(), cwd=None, stderr=None):
        return subprocess.Popen(["wine", program, *args], cwd=cwd or os.path.dirname(program),
                                env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                                stderr=stderr or self.log)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30)

    def windows(self, title):
        """The visible X windows of that exact title."""
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$")
        return out.stdout.split()

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def wait(self, condition, seconds):
        end = time.monotonic() + seconds
        while True:
            value = condition()
            if value or time.monotonic() > end:
                return value
            time.sleep(0.2)

    def wait_window(self, title, seconds=30):
        found = self.wait(lambda: self.windows(title), seconds)
        return found[0] if found else None

    def click(self, x, y, button=1):
        # Wine takes a press for the window under the pointer only once it has seen the motion.
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.4)
        self.xdotool("click", str(button))
        time.sleep(0.3)

    def click_in(self, window, offset, button=1):
        x, y, _, _ = self.geometry(window)
        self.click(x + offset[0], y + offset[1], button)

    def click_until(self, window, offset, done, seconds=10, tries=3):
        """Clicks a button of a window until done() holds: on a loaded machine Wine may
        still be busy with the window when the first click comes."""
        for _ in range(tries):
            if not self.windows_exist(window):
                break
            self.click_in(window, offset)
            if self.wait(done, seconds):
                return True
        return bool(done())

    def windows_exist(self, window):
        return self.xdotool("getwindowname", window).returncode == 0

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=self.log, stderr=self.log)
        self.display.close()


def prepare_database(path):
    """One active standard profile; X button 1 plays the macro "type abc"."""
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE IF NOT EXISTS profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT,"
               " exe TEXT, type INT, keymap TEXT)")
    db.execute("CREATE TABLE IF NOT EXISTS macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT,"
               " data TEXT, script TEXT)")
    profile = db.execute("INSERT INTO profiles(name, exe, type) VALUES('Standard', '', 1)").lastrowid
    keymap = f"keymap_{profile}"
    db.execute("UPDATE profiles SET keymap=? WHERE id=?", (keymap, profile))
    db.execute(f'CREATE TABLE "{keymap}"(id INTEGER PRIMARY KEY NOT NULL, code INT, action INT,'
               ' macro TEXT, exe TEXT, txt TEXT)')
    macro = db.execute("INSERT INTO macros(name, script) VALUES('type abc', '')").lastrowid
    steps = f"macro_data_{macro}"
    db.execute("UPDATE macros SET data=? WHERE id=?", (steps, macro))
    db.execute(f'CREATE TABLE "{steps}"(id INTEGER PRIMARY KEY NOT NULL, type INT, code INT)')
    for scan in SCANS:
        for code in (scan, scan | 0x01000000):
            db.execute(f'INSERT INTO "{steps}"(type, code) VALUES(1, ?)', (code,))
            db.execute(f'INSERT INTO "{steps}"(type, code) VALUES(0, 20)')
    db.execute(f'INSERT INTO "{keymap}"(id, code, action, macro) VALUES(6, ?, 8, ?)',
               (X_BUTTON_1, "type abc"))
    db.commit()
    db.close()


class Target:
    """vornik_type_target.exe and what it has logged."""

    def __init__(self, session, program):
        self.session = session
        self.log_path = os.path.join(session.work, "typed.log")
        self.process = session.start(program, ["typed.log"], cwd=session.work)
        if not session.wait(lambda: "ready" in self.text(), 30):
            raise Failed("the type target window did not start")
        self.window = session.wait_window(TARGET_TITLE)
        if not self.window:
            raise Failed("the type target window is not on the display")
        self.mark = 0

    def text(self):
        try:
            with open(self.log_path) as f:
                return f.read()
        except OSError:
            return ""

    def since_mark(self):
        return self.text()[self.mark:]

    def set_mark(self):
        self.mark = len(self.text())

    def typed(self):
        """The letters pressed, by their scan codes (see SCANS)."""
        letters = dict(zip(SCANS, TYPED))
        return "".join(letters.get(int(m), "?")
                       for m in re.findall(r"^key (\d+)$", self.since_mark(), re.M))

    def deactivated(self):
        """Another window has become the active one since the mark."""
        return re.search(r"^inactive ", self.since_mark(), re.M) is not None

    def xbuttons(self):
        return len(re.findall(r"^xbutton ", self.since_mark(), re.M))

    def press_x_button(self):
        """Focuses the window and presses X button 1 over it, as a hardware press."""
        s = self.session
        x, y, w, h = s.geometry(self.window)
        s.xdotool("windowfocus", self.window)
        s.click(x + w // 2, y + h // 2, 1)  # a plain click makes it the active window
        self.set_mark()
        s.click(x + w // 2, y + h // 2, 8)

    def close(self):
        self.session.xdotool("windowclose", self.window)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def dismiss_hint(s):
    """The first-run hint: closed with its close button."""
    hint = s.wait_window(HINT_TITLE, 8)
    if hint:
        s.click_until(hint, ACTION_CLOSE, lambda: not s.windows(HINT_TITLE))
    return hint is not None


def second_start(s, exe, args=()):
    start = time.monotonic()
    p = s.start(exe, args)
    try:
        code = p.wait(60)
    except subprocess.TimeoutExpired:
        p.kill()
        code = None
    return code, time.monotonic() - start


def quit_from_tray(s):
    """Right click on the program's icon in Wine's tray window, then its only entry."""
    tray = s.wait_window(TRAY_TITLE, 10)
    if not tray:
        print("NOTE no tray window")
        return False
    x, y, _, h = s.geometry(tray)
    for _ in range(3):
        s.click(x + 10, y + h // 2, 3)
        # The menu: a small top-level window of the program's title, beside the pointer.
        menu = s.wait(lambda: [w for w in s.windows("vornik") if s.geometry(w)[3] < 100], 5)
        if menu:
            mx, my, mw, mh = s.geometry(menu[0])
            s.click(mx + mw // 2, my + mh // 2)
            return True
    print(f"NOTE no menu; windows: {s.xdotool('search', '--onlyvisible', '--name', '.').stdout.split()}")
    return False


def run_program(s, exe, target, shots, shooter, with_engine):
    """The main run: start, screenshot, hiding, the bound button, second starts, quit."""
    debug_out = open(os.path.join(s.work, "vornik.stderr"), "wb")
    first = s.start(exe, ["/min"] if with_engine else [], stderr=debug_out)
    main = s.wait_window(MAIN_TITLE, 60)
    if not s.check(main is not None, "vornik.exe starts and shows its main window"):
        raise Failed("no main window")
    x, y, w, h = s.geometry(main)
    s.check((w, h) == (800, 600), "the frameless main window maps at 800 x 600", f"{w} x {h}")
    if s.wait_window(HINT_TITLE, 10):
        # The first instance has not stored its window yet: the request reaches no window.
        code, _ = second_start(s, exe)
        s.check(code == EXIT_ANOTHER and s.windows(HINT_TITLE) != [],
                "a second vornik.exe while the first shows its first-run hint exits with -2",
                f"exit status {code}")
    else:
        s.check(False, "the first start shows the first-run hint")
    dismiss_hint(s)

    if with_engine:
        hidden = s.wait(lambda: not s.windows(MAIN_TITLE), 20)
        s.check(hidden, '"/min" hides the window once the hint has closed')
        s.check(first.poll() is None, '"/min": the program runs on in the tray')
        target.press_x_button()
        s.wait(lambda: len(target.typed()) >= len(TYPED), 15)
        s.check(target.typed() == TYPED, "X button 1 plays its macro into the focused window",
                f"typed {target.typed()!r}")
        s.check(target.xbuttons() == 0, "the bound X button is withheld from the window",
                f"{target.xbuttons()} X button messages arrived")

        target.set_mark()  # the target is the active window now
        code, took = second_start(s, exe)
        s.check(code == EXIT_ANOTHER, "a second vornik.exe exits with -2", f"exit status {code}")
        shown = s.wait_window(MAIN_TITLE, 15)
        s.check(shown is not None, "the restore message shows the first window again")
        s.check(s.wait(target.deactivated, 10),
                "the restored window comes to the front: the active window loses its place")
        target.press_x_button()
        s.wait(lambda: target.xbuttons() > 0, 10)
        s.check(target.xbuttons() > 0 and target.typed() == "",
                "after the restore the engine has stopped: X button 1 reaches the window",
                f"{target.xbuttons()} X button messages, typed {target.typed()!r}")
    else:
        target.press_x_button()
        s.wait(lambda: target.xbuttons() > 0, 10)
        s.check(target.xbuttons() > 0, "shown window: X button 1 reaches other windows")

    main = s.wait_window(MAIN_TITLE, 15)
    if not main:
        raise Failed("the main window is gone")
    if shots:
        os.makedirs(shots, exist_ok=True)
        name = "wine_main.png" if with_engine else "wine_main_without_engine.png"
        path = os.path.join(shots, name)
        env = dict(s.env, QT_QPA_PLATFORM="xcb")
        env.pop("WINEDEBUG", None)
        r = subprocess.run([shooter, "--screen", path], env=env, capture_output=True, text=True,
                           timeout=60)
        s.check(r.returncode == 0 and os.path.isfile(path), "screenshot of vornik.exe saved",
                r.stderr.strip())
        if os.path.isfile(path):
            print(f"screenshot: {path}")

    s.check(s.click_until(main, MAIN_CLOSE, lambda: not s.windows(MAIN_TITLE)),
            "the close button hides the window")
    time.sleep(2)
    s.check(first.poll() is None, "hidden, with no tray of the display's own, the program runs on",
            f"exit status {first.poll()}")
    if with_engine:
        target.press_x_button()
        s.wait(lambda: len(target.typed()) >= len(TYPED), 15)
        s.check(target.typed() == TYPED and target.xbuttons() == 0,
                "hidden by its close button, the engine runs: X button 1 plays the macro",
                f"typed {target.typed()!r}, {target.xbuttons()} X button messages")
    else:
        target.press_x_button()
        s.wait(lambda: target.xbuttons() > 0, 10)
        s.check(target.xbuttons() > 0 and target.typed() == "",
                "without the engine library hiding starts nothing: X button 1 reaches the window")

    target.set_mark()  # the target is the active window now
    code, took = second_start(s, exe)
    s.check(code == EXIT_ANOTHER, "a second vornik.exe, the first one hidden, exits with -2",
            f"exit status {code}")
    s.check(s.wait_window(MAIN_TITLE, 15) is not None,
            "the hidden window is shown again through the restore message")
    s.check(s.wait(target.deactivated, 10), "and it comes to the front")

    s.check(quit_from_tray(s), 'the tray menu offers "Quit"')
    try:
        code = first.wait(30)
    except subprocess.TimeoutExpired:
        first.kill()
        code = None
    s.check(code == 0, "quitting from the tray menu exits with 0", f"exit status {code}")

    if with_engine:
        code, took = second_start(s, exe, ["--quit"])
        s.check(code == 0 and took < 30, '"--quit" with no instance running exits with 0',
                f"exit status {code} after {took:.1f} s")
        again = s.start(exe)
        s.check(s.wait_window(MAIN_TITLE, 60) is not None, "a new start shows its window")
        code, took = second_start(s, exe, ["--quit"])
        s.check(code == 0, '"--quit" with an instance running exits with 0', f"exit status {code}")
        try:
            code = again.wait(30)
        except subprocess.TimeoutExpired:
            again.kill()
            code = None
        s.check(code == 0, '"--quit" ends the running instance with 0', f"exit status {code}")
    debug_out.close()
    with open(os.path.join(s.work, "vornik.stderr"), "rb") as f:
        log = f.read().decode("utf-8", "replace")
    wanted = "engine library loaded" if with_engine else "engine library NOT loaded"
    lines = [line.strip() for line in log.splitlines() if "engine library" in line]
    s.check(wanted in lines, f'the log says "{wanted}"', f"its lines: {lines}")


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the Windows program folder")
    parser.add_argument("--helpers", required=True,
                        help="folder of the stand-in python311.dll and vornik_type_target.exe")
    parser.add_argument("--screenshots", help="folder for the screenshot of the main window")
    parser.add_argument("--shooter", help="the native vornik_screenshots program")
    parser.add_argument("--without-engine", action="store_true")
    parser.add_argument("--timeout", type=float, default=270)
    args = parser.parse_args()

    missing = [t for t in ("wine", "wineserver", "Xvfb", "xdotool") if not shutil.which(t)]
    if missing:
        return unavailable(f"{', '.join(missing)} not installed")
    if not os.path.isfile("/usr/lib/wine/wine") and not shutil.which("wine32"):
        return unavailable("32-bit Wine (wine32:i386) is not installed")
    inputs = [os.path.join(args.program, "vornik.exe"), os.path.join(args.program, "engine.dll"),
              os.path.join(args.helpers, "python311.dll"),
              os.path.join(args.helpers, "vornik_type_target.exe")]
    if args.screenshots:
        inputs.append(args.shooter or "")
    absent = [f for f in inputs if not os.path.isfile(f)]
    if absent:
        return unavailable(f"not built: {', '.join(absent)}")

    started = time.monotonic()
    deadline = started + args.timeout
    work = tempfile.mkdtemp(prefix="vornik-wine-gui-")
    log_path = os.path.join(work, "wine.log")
    log = open(log_path, "wb")
    s = None
    broken = None
    try:
        # A folder name with a blank and an apostrophe, as users have them.
        app = os.path.join(work, "Program Files", "Vornik's tools")
        shutil.copytree(args.program, app)
        shutil.copy(os.path.join(args.helpers, "python311.dll"), app)
        if args.without_engine:
            os.remove(os.path.join(app, "engine.dll"))
        prepare_database(os.path.join(app, "config", "db.sqlite"))
        # English texts, so that the windows are found by their source titles; hint level 0,
        # so that the first start shows the first-run hint.
        with open(os.path.join(app, "config", "nuv.ini"), "wb") as f:
            f.write(b"eng\r\n\r\n0\r\n0\r\n")
        target_exe = os.path.join(work, "vornik_type_target.exe")
        shutil.copy(os.path.join(args.helpers, "vornik_type_target.exe"), target_exe)

        s = Session(work, log)
        t0 = time.monotonic()
        s.boot(deadline)
        print(f"wine prefix ready in {time.monotonic() - t0:.1f} s (display {s.display.name})")
        target = Target(s, target_exe)
        run_program(s, os.path.join(app, "vornik.exe"), target, args.screenshots, args.shooter,
                    not args.without_engine)
        target.close()
    except Failed as e:
        broken = str(e)
    except (subprocess.SubprocessError, RuntimeError, OSError, sqlite3.Error) as e:
        broken = f"{type(e).__name__}: {e}"
    finally:
        if s:
            s.close()
        log.close()
    passed = s.passed if s else 0
    failed = (s.failed if s else 0) + (1 if broken else 0)
    if broken:
        print(f"FAILED: {broken}")
    if failed:
        with open(log_path, "rb") as f:
            print("---- end of the Wine log ----\n" + f.read()[-3000:].decode("utf-8", "replace"))
    shutil.rmtree(work, ignore_errors=True)
    print(f"wine gui: {passed} passed, {failed} failed ({time.monotonic() - started:.1f} s)")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
