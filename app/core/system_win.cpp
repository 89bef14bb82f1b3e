/*
 * Supplies the Windows side of the system functions, using Qt for paths and texts and the Win32
 * API for flushing and renaming. Nothing is kept between calls. For a durable replacement
 * flushFile() comes first and replaceFile() second, as the move writes through the rename but not
 * data still cached for the source file.
 */
#include "system.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <windows.h>

namespace sys {

PathStyle pathStyle() {
    return PathStyle::Windows;
}

QString libraryFile(const QString& baseName) {
    return baseName + QStringLiteral(".dll");
}

QString programFile(const QString& baseName) {
    return baseName + QStringLiteral(".exe");
}

QString userDataHome() {
    // Qt maps this location to the local application data folder without adding the program's
    // name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString programFileFilter() {
    return QCoreApplication::translate("Nuv", "exe (*.exe)");
}

const char osScriptExample[] = "# example: gets windows dir path and run notepad\n"
                               "import os\n"
                               "notepad_path=os.environ['WINDIR']+\"\\\\notepad.exe\"\n"
                               "os.startfile(notepad_path)\n";

QString noRuntimeReason() {
    return QCoreApplication::translate(
        "Script", "Scripts cannot run: no Python runtime was found. Install Python 3.11, 32-bit "
                  "(from python.org), or put a Python 3.11 runtime (python311.dll with its "
                  "standard library) next to vornik.exe.");
}

bool flushFile(const QString& file) {
    // Qt opens files on Windows without a C library descriptor: flush a handle of our own.
    const QString native = QDir::toNativeSeparators(file);
    // FlushFileBuffers() needs a handle with write access. OPEN_EXISTING makes a missing file fail
    // instead of creating an empty one, and the sharing flags let others keep the file open for
    // reading or writing.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}

bool replaceFile(const QString& from, const QString& to) {
    // MOVEFILE_WRITE_THROUGH flushes the rename itself.
    const QString a = QDir::toNativeSeparators(from), b = QDir::toNativeSeparators(to);
    // utf16() points into a and b, so both strings must live until the call returns. Without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy, which
    // would not be one step.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(a.utf16()),
                       reinterpret_cast<const wchar_t*>(b.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace sys
