#!/usr/bin/env python3
"""Checks of the cross-built Windows libraries, run by CTest.

  exports  the export table of a DLL holds exactly the given undecorated names, and the DLL
           imports nothing but system DLLs (plus the DLLs it must import, and never those it
           must load only at run time)
  layout   the engine tables compile for 32-bit Windows (their static_asserts hold there)
  package  the zip of the program folder holds what a user needs, and every DLL that its
           programs and plugins import is in it or comes with Windows
  wine     the Windows test program, with engine.dll and capta.dll, under Wine on its own
           Xvfb display and in a fresh Wine prefix; then how the engine finds a Python
           runtime: none, one registered for the user, one beside the program

Exit codes: 0 passed, 1 failed, 77 skipped. A check whose tools or inputs are missing is
skipped with a message on a developer's machine and fails under CI (CI=true).
"""

import argparse
import os
import queue
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77

# DLLs that come with every Windows; anything else a library imports must be asked for.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "psapi.dll", "msvcrt.dll",
    "gdi32.dll", "ole32.dll", "ntdll.dll",
}


def in_ci():
    return os.environ.get("CI", "").lower() not in ("", "0", "false", "no")


def unavailable(reason):
    """A tool or input is missing: fail under CI, skip with the reason elsewhere."""
    if in_ci():
        print(f"FAILED: {reason} (CI must run this check)")
        return 1
    print(f"SKIPPED: {reason}. './build.sh test' installs the tools and cross-builds first.")
    return SKIP


def objdump_sections(objdump, dll):
    """The export names, the imported DLLs with the names taken from each, the module name."""
    out = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    exports = []
    imports = {}
    in_names = False
    current = None
    for line in out.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)\s*$", line)
            if m:
                exports.append(m.group(1))
                continue
            in_names = False
        m = re.match(r"\s+DLL Name:\s+(\S+)", line)
        if m:
            current = imports.setdefault(m.group(1), [])
            continue
        if current is not None:
            m = re.match(r"\s+[0-9a-fA-F]+\s+\d+\s+(\S+)", line)
            if m:
                current.append(m.group(1))
            elif not line.strip():
                current = None
    dll_name = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", out, re.M)
    return exports, imports, dll_name.group(1) if dll_name else None


def check_exports(args):
    if not shutil.which(args.objdump):
        return unavailable(f"{args.objdump} is not installed")
    if not os.path.isfile(args.dll):
        return unavailable(f"{args.dll} has not been built")
    exports, imports, dll_name = objdump_sections(args.objdump, args.dll)
    failures = []
    wanted = sorted(args.exports.split(","))
    if sorted(exports) != wanted:
        failures.append(f"exports {sorted(exports)}, expected exactly {wanted}")
    if dll_name and dll_name.lower() != os.path.basename(args.dll).lower():
        failures.append(f"export directory names the module {dll_name}")
    by_lower = {name.lower(): names for name, names in imports.items()}
    needed = [n for n in (args.imports or "").split(",") if n]
    for n in needed:
        if n.lower() not in by_lower:
            failures.append(f"does not import {n} (imports: {', '.join(imports)})")
    allowed = SYSTEM_DLLS | {n.lower() for n in needed}
    extra = sorted(i for i in imports if i.lower() not in allowed)
    if extra:
        failures.append(f"imports DLLs that a Windows system lacks: {', '.join(extra)}")
    for n in (args.never_imports or "").split(","):
        if n and n.lower() in by_lower:
            failures.append(f"imports {n}, which it must load only when it needs it")
    print(args.dll)
    print(f"  exports: {', '.join(exports)}")
    for name, names in imports.items():
        print(f"  imports {name}: {', '.join(names)}")
    for f in failures:
        print(f"FAILED: {f}")
    return 1 if failures else 0


def check_layout(args):
    if not shutil.which(args.compiler):
        return unavailable(f"{args.compiler} is not installed")
    cmd = [args.compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
           *(f"-I{i}" for i in args.include), args.source]
    print(" ".join(shlex.quote(c) for c in cmd))
    result = subprocess.run(cmd, capture_output=True, text=True)
    sys.stdout.write(result.stdout + result.stderr)
    if result.returncode != 0:
        print(f"FAILED: the declarations of {os.path.basename(args.source)} do not have "
              "their layout on this target")
        return 1
    print(f"the layouts that {os.path.basename(args.source)} checks hold on this target")
    return 0


# DLLs of every Windows that the program and the Qt DLLs may import.
WINDOWS_DLLS = SYSTEM_DLLS | {
    "comdlg32.dll", "dwmapi.dll", "imm32.dll", "mpr.dll", "netapi32.dll", "oleaut32.dll",
    "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll",
    "comctl32.dll", "setupapi.dll", "shlwapi.dll", "crypt32.dll", "dnsapi.dll", "iphlpapi.dll",
    "opengl32.dll", "secur32.dll", "d3d9.dll", "dxgi.dll", "d3d11.dll", "winspool.drv",
}
# What the program folder must hold (folders end in "/"), as a user receives it.
PACKAGE_ENTRIES = [
    "vornik.exe", "vornik_check.exe", "engine.dll", "capta.dll",
    "Qt5Core.dll", "Qt5Gui.dll", "Qt5Widgets.dll", "Qt5Sql.dll",
    "platforms/qwindows.dll", "sqldrivers/qsqlite.dll", "config/db.sqlite", "lang/", "models/",
    "translations/qtbase_ru.qm",
]


def check_package(args):
    import zipfile
    if not shutil.which(args.objdump):
        return unavailable(f"{args.objdump} is not installed")
    if not os.path.isfile(args.zip):
        return unavailable(f"{args.zip} has not been built (target windows-package)")
    failures = []
    with tempfile.TemporaryDirectory(prefix="vornik-package-") as tmp:
        with zipfile.ZipFile(args.zip) as z:
            names = z.namelist()
            z.extractall(tmp)
        roots = {n.split("/", 1)[0] for n in names}
        if len(roots) != 1:
            failures.append(f"the zip should hold one folder, not {sorted(roots)}")
        root = os.path.join(tmp, sorted(roots)[0])
        inside = {os.path.relpath(os.path.join(tmp, n), root).replace(os.sep, "/") for n in names}
        for entry in PACKAGE_ENTRIES:
            if entry.endswith("/"):
                if not any(n.startswith(entry) and len(n) > len(entry) for n in inside):
                    failures.append(f"no files under {entry}")
            elif entry not in inside:
                failures.append(f"{entry} is missing")
        if not any(n.startswith("lang/") and n.endswith(".qm") for n in inside):
            failures.append("lang/ holds no translation (.qm)")
        if not any(n.startswith("models/") and n.endswith(".um") for n in inside):
            failures.append("models/ holds no model file (.um)")
        if "python311.dll" in {n.lower() for n in inside}:
            failures.append("python311.dll is shipped: it is the user's Python runtime")
        shipped = {os.path.basename(n).lower() for n in inside}
        for n in sorted(inside):
            if not n.lower().endswith((".exe", ".dll")):
                continue
            _, imports, _ = objdump_sections(args.objdump, os.path.join(root, n))
            for dll in imports:
                key = dll.lower()
                if key in shipped or key in WINDOWS_DLLS:
                    continue
                failures.append(f"{n} imports {dll}, which is neither shipped nor part of Windows")
    print(f"{args.zip}: {len(names)} entries")
    for f in failures:
        print(f"FAILED: {f}")
    return 1 if failures else 0


# ---- Wine ----------------------------------------------------------------------------------

class Display:
    """An Xvfb server of our own, on a display number it picks itself."""

    def __init__(self, log, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset", "-r"],  # -r: no auto-repeat
            pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def line_reader(stream, lines):
    for raw in iter(stream.readline, b""):
        lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
    lines.put(None)


def run_wine(args):
    missing = [t for t in ("wine", "wineserver", "Xvfb", "xdotool") if not shutil.which(t)]
    if missing:
        return unavailable(f"{', '.join(missing)} not installed")
    files = [os.path.join(args.libs, "engine.dll"), os.path.join(args.libs, "capta.dll"),
             os.path.join(args.programs, "python311.dll"),
             os.path.join(args.programs, "vornik_wintest.exe"),
             os.path.join(args.programs, "vornik_shell_target.exe")]
    absent = [f for f in files if not os.path.isfile(f)]
    if absent:
        return unavailable(f"not built: {', '.join(absent)}")

    started = time.monotonic()
    deadline = started + args.timeout
    work = tempfile.mkdtemp(prefix="vornik-wine-")
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir)
    for f in files:
        shutil.copy(f, run_dir)
    log_path = os.path.join(work, "wine.log")
    log = open(log_path, "wb")
    display = None
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": os.path.join(work, "prefix"),
        "WINEARCH": args.arch,
        "WINEDEBUG": "-all",
        # No Mono or Gecko installers, no desktop menu entries.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
    })
    passed = failed = 0
    try:
        display = Display(log)
        env["DISPLAY"] = display.name
        t0 = time.monotonic()
        subprocess.run(["wine", "wineboot", "-i"], env=env, stdout=log, stderr=log,
                       stdin=subprocess.DEVNULL, timeout=max(10, deadline - time.monotonic()),
                       check=True)
        print(f"wine prefix ready in {time.monotonic() - t0:.1f} s (display {display.name})")

        results = [drive_program(run_dir, ["--drive"], env, log, deadline)]
        results += runtime_rows(work, files, env, log, deadline)
        passed = sum(r[0] for r in results)
        failed = sum(r[1] for r in results)
    except (subprocess.SubprocessError, RuntimeError, OSError) as e:
        print(f"FAILED: {e}")
        failed += 1
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=log, stderr=log)
        if display:
            display.close()
        log.close()
        if failed:
            with open(log_path, "rb") as f:
                tail = f.read()[-4000:].decode("utf-8", "replace")
            print("---- end of the Wine log ----\n" + tail)
        shutil.rmtree(work, ignore_errors=True)
    print(f"wine: {passed} passed, {failed} failed ({time.monotonic() - started:.1f} s)")
    return 0 if failed == 0 and passed > 0 else 1


def drive_program(run_dir, arguments, env, log, deadline):
    """Runs the Windows test program from run_dir, carrying out its requests for input;
    returns the numbers of passed and failed checks."""
    passed = failed = 0
    done = False
    t0 = time.monotonic()
    program = subprocess.Popen(
        ["wine", os.path.join(run_dir, "vornik_wintest.exe"), *arguments], cwd=run_dir,
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
    lines = queue.Queue()
    threading.Thread(target=line_reader, args=(program.stdout, lines), daemon=True).start()
    while True:
        try:
            line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
        except queue.Empty:
            print("FAILED: the test program did not finish in time")
            failed += 1
            break
        if line is None:
            break
        if line.startswith("X "):
            xdotool(shlex.split(line[2:]), env)
        elif line.startswith("FOCUS "):
            focus(line[6:], env)
        else:
            print(line, flush=True)
            if line.startswith("PASS "):
                passed += 1
            elif line.startswith("FAIL "):
                failed += 1
            elif line == "DONE":
                done = True
    try:
        code = program.wait(max(5, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        program.kill()
        code = -1
    print(f"test program {' '.join(arguments)} ran {time.monotonic() - t0:.1f} s, "
          f"exit code {code}")
    if code != 0 and failed == 0:
        failed += 1
        print("FAILED: the test program ended with an error")
    if not done:
        failed += 1
        print("FAILED: the test program stopped before its end")
    return passed, failed


def wine_path(path):
    """A folder of this machine as Wine's programs name it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def runtime_rows(work, files, env, log, deadline):
    """How the engine finds a Python runtime, in the same prefix after the main run, each in
    a program folder of its own: no runtime anywhere; the stand-in only in a folder elsewhere
    registered as the user's Python 3.11 (32-bit); the stand-in beside the program while the
    registered folder holds another."""
    standin = next(f for f in files if os.path.basename(f) == "python311.dll")
    registered = os.path.join(work, "Python311-32")
    os.mkdir(registered)
    shutil.copy(standin, registered)
    rows = [("none", [], False), ("registered", [wine_path(registered)], False),
            ("beside", [wine_path(registered)], True)]
    results = []
    for name, arguments, with_standin in rows:
        run_dir = os.path.join(work, "runtime-" + name)
        os.mkdir(run_dir)
        for f in files:
            if f != standin or with_standin:
                shutil.copy(f, run_dir)
        print(f"---- Python runtime: {name} ----", flush=True)
        results.append(drive_program(run_dir, ["--runtime", name, *arguments], env, log,
                                     deadline))
    return results


def xdotool(arguments, env):
    result = subprocess.run(["xdotool"] + arguments, env=env, capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        print(f"NOTE xdotool {' '.join(arguments)}: {result.stderr.strip()}")


def focus(title, env):
    """Gives the keyboard focus to the program's window (there is no window manager)."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                            f"^{re.escape(title)}$"],
                           env=env, capture_output=True, text=True, timeout=30)
    windows = found.stdout.split()
    if not windows:
        print(f"NOTE no X window named {title}")
        return
    xdotool(["windowfocus", windows[0]], env)


def main():
    # A CTest timeout sends SIGTERM: end through the cleanup (Wine server, Xvfb, temp folder).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("exports")
    p.add_argument("--objdump", required=True)
    p.add_argument("--dll", required=True)
    p.add_argument("--exports", required=True, help="comma-separated names")
    p.add_argument("--imports", help="comma-separated DLLs it must import")
    p.add_argument("--never-imports", help="comma-separated DLLs it must not import")
    p = sub.add_parser("layout")
    p.add_argument("--compiler", required=True)
    p.add_argument("--include", action="append", required=True)
    p.add_argument("--source", required=True)
    p = sub.add_parser("package")
    p.add_argument("--objdump", required=True)
    p.add_argument("--zip", required=True)
    p = sub.add_parser("wine")
    p.add_argument("--libs", required=True, help="folder of engine.dll and capta.dll")
    p.add_argument("--arch", choices=("win32", "win64"), default="win32",
                   help="Wine prefix architecture: win32 for i686 builds")
    p.add_argument("--programs", required=True, help="folder of the Windows test program")
    p.add_argument("--timeout", type=float, default=240)
    args = parser.parse_args()
    return {"exports": check_exports, "layout": check_layout, "package": check_package,
            "wine": run_wine}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
