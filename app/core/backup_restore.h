#pragma once
// Saving the configuration database to a file of the user's choice, and putting such a file
// back in its place.
//
// A restore never leaves the program without a database: whatever fails, the previous one is
// open again afterwards, and success is reported only when the live database is a byte copy
// of the chosen file, open for writing.

#include <QDateTime>
#include <QString>

#include <functional>

class ConfigDatabase;

namespace backup {

// The proposed backup name: local date and time as "ddMMyyyy_hhmmss".
QString defaultName(const QDateTime& when);

// Copies programDir + "/config/db.sqlite" to target while the database stays open. Never
// replaces an existing file. True when the copy was made.
bool save(const QString& programDir, const QString& target);

// The file operations a restore uses; tests replace them to make one step fail.
struct FileOps {
    std::function<bool(const QString& from, const QString& to)> copy;
    std::function<bool(const QString& file)> remove;
    static FileOps standard();
};

// How often, and how far apart, the deletion of the live file is tried before giving up.
constexpr int kDeleteAttempts = 50;
constexpr int kDeleteRetryMs = 20;

// True when the file is a restorable database: empty (a never-written database), or starting
// with the SQLite header.
bool looksLikeDatabase(const QString& file);

// Replaces the live database by a copy of chosen, keeping the previous one as
// programDir + "/config/db.bak". The connection is closed before the files change and open
// again when this returns. True only when the restored copy is open for writing.
bool restore(ConfigDatabase& db, const QString& programDir, const QString& chosen,
             const FileOps& ops = FileOps::standard());

} // namespace backup
