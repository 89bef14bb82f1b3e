#!/usr/bin/env python3
"""Builds the Windows installer from the program folder with makensis.

    installer.py --program <package>/vornik-<version>-win32 --nsi tools/windows/vornik.nsi
                 --version <version> --publisher <name> --icon vornik.ico
                 --out <package>/vornik-<version>-setup.exe

The file list of the program folder becomes the macros the installer script includes, so
that the installer carries exactly the zip's files and the uninstaller removes exactly those.
The database and the settings file are the user's: an upgrade never overwrites them and the
uninstaller removes them only when the user does not keep them.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# The user's data in the program folder (relative paths, '/'-separated). nuv.ini is not
# shipped, the program writes it; SQLite may leave its journal behind.
USER_FILES = ["config/db.sqlite", "config/nuv.ini"]
USER_LEFTOVERS = ["config/db.sqlite-journal"]
UNINSTALLER = "uninstall.exe"


def nsis_string(text):
    # makensis reads $ as a variable or define, " as the end of the string and * ? as
    # wildcards in a source path; no file of the program is named so.
    if any(c in text for c in '"$*?'):
        sys.exit(f"installer: a file name makensis cannot take: {text!r}")
    return text


def inst(relative=""):
    """A path under the installation folder, as a quoted makensis string."""
    tail = nsis_string(relative.replace("/", "\\"))
    return '"$INSTDIR' + ("\\" + tail if tail else "") + '"'


def program_files(folder):
    """Every file of the folder, relative and '/'-separated, sorted."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for f in sorted(files):
            found.append(os.path.relpath(os.path.join(root, f), folder).replace(os.sep, "/"))
    return found


def nsis_macros(folder, files):
    shipped_user = [f for f in files if f in USER_FILES]
    program = [f for f in files if f not in USER_FILES]
    if UNINSTALLER in program:
        sys.exit(f"installer: the program folder has a file named {UNINSTALLER}")

    def install(names):
        lines, current = [], None
        for name in names:
            sub = os.path.dirname(name)
            if sub != current:
                lines.append(f"    SetOutPath {inst(sub)}")
                current = sub
            source = os.path.join(folder, *name.split("/"))
            lines.append(f'    File "{nsis_string(source)}"')
        return lines

    def remove(names):
        return [f"    Delete {inst(n)}" for n in names]

    # Every folder of the program files and its parents, deepest first; config stays while
    # the user's data may still be in it.
    folders = set()
    for name in program:
        d = os.path.dirname(name)
        while d:
            folders.add(d)
            d = os.path.dirname(d)
    rmdirs = [f"    RMDir {inst(d)}" for d in sorted(folders, key=lambda d: (-d.count("/"), d))
              if d != "config"]

    out = ["; Written by installer.py from the program folder; not edited by hand.",
           "!macro INSTALL_PROGRAM_FILES", *install(program), "!macroend",
           "!macro INSTALL_USER_FILES", *install(shipped_user), "!macroend",
           "!macro REMOVE_PROGRAM_FILES", *remove(program), *rmdirs, "!macroend",
           "!macro REMOVE_USER_FILES", *remove(USER_FILES + USER_LEFTOVERS), "!macroend"]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the program folder (windows-package)")
    parser.add_argument("--nsi", required=True, help="the installer script")
    parser.add_argument("--version", required=True)
    parser.add_argument("--publisher", required=True)
    parser.add_argument("--icon", required=True, help="the .ico of the installer and uninstaller")
    parser.add_argument("--out", required=True, help="the installer to write")
    parser.add_argument("--makensis", default="makensis")
    args = parser.parse_args()

    if not shutil.which(args.makensis):
        sys.exit(f"installer: {args.makensis} not found (Debian package nsis)")
    if not os.path.isfile(os.path.join(args.program, "vornik.exe")):
        sys.exit(f"installer: {args.program} holds no vornik.exe: build windows-package first")
    files = program_files(args.program)
    with tempfile.TemporaryDirectory(prefix="vornik-installer-") as work:
        nsh = os.path.join(work, "files.nsh")
        with open(nsh, "w", encoding="utf-8") as f:
            f.write(nsis_macros(os.path.abspath(args.program), files))
        tmp = os.path.abspath(args.out) + ".part"
        r = subprocess.run([args.makensis, "-V2", "-INPUTCHARSET", "UTF8",
                            f"-DVERSION={args.version}", f"-DPUBLISHER={args.publisher}",
                            f"-DFILES={nsh}", f"-DICON={os.path.abspath(args.icon)}",
                            f"-DOUTFILE={tmp}", os.path.abspath(args.nsi)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.stderr.write(r.stdout + r.stderr)
            sys.exit(f"installer: makensis failed with exit status {r.returncode}")
        os.replace(tmp, args.out)
    print(f"installer: {args.out} ({os.path.getsize(args.out) / 2**20:.1f} MiB, "
          f"{len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
