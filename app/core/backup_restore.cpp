#include "backup_restore.h"

#include "config_database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

namespace backup {

namespace {

const char kSqliteHeader[] = "SQLite format 3"; // followed by a NUL: 16 bytes

QString liveFile(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.sqlite");
}
QString spareFile(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.bak");
}

bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool sameContent(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.size() != fb.size()) return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!fa.atEnd()) {
        const QByteArray ba = fa.read(kChunk);
        if (ba.isEmpty() && fa.error() != QFileDevice::NoError) return false;
        if (ba != fb.read(kChunk)) return false;
    }
    return fb.atEnd();
}

// A copy of a read-only backup must not make the live database read-only.
bool makeWritable(const QString& file) {
    return QFile::setPermissions(file,
                                 QFile::permissions(file) | QFile::ReadOwner | QFile::WriteOwner);
}

bool removeBounded(const QString& file, const FileOps& ops) {
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (!QFileInfo::exists(file)) return true;
        if (ops.remove(file) && !QFileInfo::exists(file)) return true;
        QThread::msleep(kDeleteRetryMs);
    }
    return !QFileInfo::exists(file);
}

// Takes a write lock and gives it back: fails on a database that cannot be written.
bool openForWriting(ConfigDatabase& db) {
    if (!db.isOpen()) return false;
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    return q.exec(QStringLiteral("ROLLBACK"));
}

} // namespace

QString defaultName(const QDateTime& when) {
    return when.toString(QStringLiteral("ddMMyyyy_hhmmss"));
}

bool save(const QString& programDir, const QString& target) {
    if (target.isEmpty() || QFileInfo::exists(target)) return false;
    return QFile::copy(liveFile(programDir), target);
}

FileOps FileOps::standard() {
    return {[](const QString& from, const QString& to) { return QFile::copy(from, to); },
            [](const QString& file) { return QFile::remove(file); }};
}

bool looksLikeDatabase(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    if (f.size() == 0) return true;
    return f.read(sizeof kSqliteHeader) == QByteArray(kSqliteHeader, sizeof kSqliteHeader);
}

bool restore(ConfigDatabase& db, const QString& programDir, const QString& chosen,
             const FileOps& ops) {
    const QString live = liveFile(programDir);
    const QString spare = spareFile(programDir);

    // Refused before anything is touched.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile() || !looksLikeDatabase(chosen)) return false;

    // The steps below delete the live file and the spare: restoring one of them goes through
    // a temporary copy.
    QTemporaryDir holding;
    QString source = chosen;
    if (sameFile(chosen, live) || sameFile(chosen, spare)) {
        if (!holding.isValid()) return false;
        source = holding.filePath(QStringLiteral("restore.sqlite"));
        if (!QFile::copy(chosen, source) || !sameContent(chosen, source)) return false;
    }

    db.closeDatabase();
    auto reopenPrevious = [&] {
        db.initDatabase(programDir);
        return false;
    };

    ops.remove(spare);
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive) {
        ops.copy(live, spare);
        if (!sameContent(live, spare)) return reopenPrevious();
    }

    if (!removeBounded(live, ops)) return reopenPrevious();

    ops.copy(source, live);
    if (!QFileInfo::exists(live) || !makeWritable(live) || !sameContent(source, live) ||
        db.initDatabase(programDir) != 0 || !openForWriting(db)) {
        // Put the previous database back.
        db.closeDatabase();
        removeBounded(live, ops);
        if (hadLive) {
            ops.copy(spare, live);
            makeWritable(live);
        }
        return reopenPrevious();
    }
    return true;
}

} // namespace backup
