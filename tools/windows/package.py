#!/usr/bin/env python3
"""Lays out the Windows program folder as a user receives it and packs it as a zip.

    package.py --bin <build>/bin --qt <Qt prefix> --objdump i686-w64-mingw32-objdump
               --out <folder> --name vornik-<version>-win32

<out>/<name>/ gets vornik.exe, vornik_check.exe, engine.dll, capta.dll, config/db.sqlite,
lang/, models/, translations/ (Qt's own texts, --qt-translation), the Qt plugins the program loads (platforms, sqldrivers, styles) and every DLL
these import that is not part of Windows: the Qt DLLs and the toolchain's runtime DLLs,
found by following the import tables. <out>/<name>.zip holds the folder. python311.dll is
not shipped: it comes with the user's 32-bit Python 3.11.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

PROGRAMS = ["vornik.exe", "vornik_check.exe", "engine.dll", "capta.dll"]
FOLDERS = ["config", "lang", "models"]
# Plugins by folder: the windows platform, the SQLite driver, the native widget style.
PLUGINS = {"platforms": ["qwindows.dll"], "sqldrivers": ["qsqlite.dll"],
           "styles": ["qwindowsvistastyle.dll"]}
# Left to the system, or to the user's Python.
NOT_SHIPPED = {"python311.dll"}


def imports_of(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                         text=True).stdout
    return re.findall(r"^\s*DLL Name:\s+(\S+)", out, re.M)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the Windows build's program folder")
    parser.add_argument("--qt", required=True, help="the Qt for Windows prefix")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--strip", help="the toolchain's strip: our own programs ship without "
                        "their debugging information")
    parser.add_argument("--out", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--qt-translation", action="append", default=[],
                        help="a qtbase_<locale>.qm for translations/ (repeatable)")
    args = parser.parse_args()

    # Where a DLL the program imports may come from; whatever is found nowhere is the system's.
    sources = [os.path.join(args.qt, "bin"), os.path.join(args.qt, "mingw-runtime")]

    def find(dll):
        for folder in sources:
            for entry in os.listdir(folder) if os.path.isdir(folder) else []:
                if entry.lower() == dll.lower():
                    return os.path.join(folder, entry)
        return None

    target = os.path.join(args.out, args.name)
    if os.path.exists(target):
        shutil.rmtree(target)
    os.makedirs(target)

    pending = []
    for name in PROGRAMS:
        src = os.path.join(args.bin, name)
        if not os.path.isfile(src):
            sys.exit(f"package: {src} has not been built")
        shutil.copy2(src, target)
        if args.strip:
            subprocess.run([args.strip, "--strip-debug", os.path.join(target, name)], check=True)
        pending.append(os.path.join(target, name))
    for folder in FOLDERS:
        src = os.path.join(args.bin, folder)
        if not os.path.isdir(src):
            sys.exit(f"package: {src} is missing")
        shutil.copytree(src, os.path.join(target, folder))
    os.makedirs(os.path.join(target, "translations"))
    for qm in args.qt_translation:
        if not os.path.isfile(qm):
            sys.exit(f"package: {qm} is missing")
        shutil.copy2(qm, os.path.join(target, "translations"))
    for folder, names in PLUGINS.items():
        os.makedirs(os.path.join(target, folder))
        for name in names:
            src = os.path.join(args.qt, "plugins", folder, name)
            if not os.path.isfile(src):
                sys.exit(f"package: the Qt at {args.qt} has no plugin {folder}/{name}")
            shutil.copy2(src, os.path.join(target, folder))
            pending.append(os.path.join(target, folder, name))

    shipped = {n.lower() for n in PROGRAMS}
    while pending:
        for dll in imports_of(args.objdump, pending.pop()):
            key = dll.lower()
            if key in shipped or key in NOT_SHIPPED:
                continue
            src = find(dll)
            if src is None:
                continue
            shutil.copy2(src, target)
            shipped.add(key)
            pending.append(os.path.join(target, os.path.basename(src)))

    archive = os.path.join(args.out, args.name + ".zip")
    tmp = archive + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk(target):
            dirs.sort()
            for f in sorted(files):
                full = os.path.join(root, f)
                z.write(full, os.path.relpath(full, args.out))
    os.replace(tmp, archive)
    size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(target) for f in fs)
    print(f"program folder: {target} ({size / 2**20:.1f} MiB)")
    print(f"zip: {archive} ({os.path.getsize(archive) / 2**20:.1f} MiB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
