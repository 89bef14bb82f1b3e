#include "data_dir.h"

#include "system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kDatabase = QStringLiteral("/config/db.sqlite");

} // namespace

QString dataDirectoryFor(const QString& programDir) {
    if (QFileInfo(programDir).isWritable()) return programDir;
    return sys::userDataHome() + QStringLiteral("/vornik");
}

bool prepareDataDirectory(const QString& programDir, const QString& dataDir) {
    if (dataDir == programDir) return true;
    if (!QDir().mkpath(dataDir + QStringLiteral("/config"))) return false;
    const QFileInfo present(dataDir + kDatabase);
    if (present.exists() && !(present.isFile() && present.size() == 0)) return true;

    QFile installed(programDir + kDatabase);
    if (!installed.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = installed.readAll();
    if (installed.error() != QFileDevice::NoError) return false;
    // Written under a temporary name and renamed at the end: an interrupted first start never
    // leaves a half database that would count as the user's.
    QSaveFile copy(present.filePath());
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.commit())
        return false;
    return QFile::setPermissions(present.filePath(), QFile::ReadOwner | QFile::WriteOwner);
}
