/*
 * Supplies the Linux side of the system functions, with Qt for paths and texts and POSIX calls
 * where data must reach the disk. Nothing is kept between calls. A caller replacing a file durably
 * calls flushFile() on the new file first and replaceFile() second, since the rename does not
 * flush the file's contents.
 */
#include "system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

namespace {

// A rename changes the folder, not the file, so the folder needs an fsync of its own to make the
// new name last through a power loss.
bool flushFolderOf(const QString& file) {
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PathStyle pathStyle() {
    return PathStyle::Native;
}

QString libraryFile(const QString& baseName) {
    return baseName + QStringLiteral(".so");
}

QString programFile(const QString& baseName) {
    return baseName;
}

QString userDataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // Desktops treat a relative XDG_DATA_HOME as unset.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString programFileFilter() {
    // Programs on Linux carry no file name extension.
    return QCoreApplication::translate("Nuv", "All files (*)");
}

// No WINDIR and no os.startfile here: the desktop's opener shows the home folder.
const char osScriptExample[] = "# example: gets home dir path and opens it in the file manager\n"
                               "import os, shutil, subprocess\n"
                               "home_path=os.path.expanduser('~')\n"
                               "opener=shutil.which('xdg-open')\n"
                               "if opener:\n"
                               "\tsubprocess.Popen([opener, home_path])\n";

QString noRuntimeReason() {
    return QCoreApplication::translate(
        "Script", "Scripts cannot run: no Python runtime was found. Install Python 3.11 (the "
                  "libpython3.11 package), or put libpython3.11.so.1.0 next to the vornik "
                  "program.");
}

bool flushFile(const QString& file) {
    QFile f(file);
    // ReadWrite keeps the existing contents, where WriteOnly alone would truncate the file.
    if (!f.open(QIODevice::ReadWrite)) return false;
    return ::fsync(f.handle()) == 0;
}

bool replaceFile(const QString& from, const QString& to) {
    // rename() swaps the name in one step, so others see either the old file or the new one. It
    // fails when the two paths lie on different file systems.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The result is ignored because the rename has already taken place: true means replaced, not
    // that the folder was flushed.
    flushFolderOf(to);
    return true;
}

} // namespace sys
