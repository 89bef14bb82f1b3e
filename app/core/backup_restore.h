#pragma once
// Saving the configuration database to a file of the user's choice, and putting such a file
// back in its place.
//
// A backup is made by SQLite from the program's own connection: a complete single-file
// database, never a copy of the live file's bytes.
//
// A restored file is data: only the rows of `profiles`, `macros`, `keymap_<id>` and
// `macro_data_<id>` are read from it (the named columns, from real tables only) and written
// into a fresh database of the program's own, within the bounds below; views, triggers, other
// tables and columns stay behind. The fresh file is prepared beside the live one and renamed
// over it, so at every instant `config/db.sqlite` is either the previous or the new complete
// database. Whatever fails, the previous one is open again afterwards.

#include "engine_tables.h"
#include "model_file.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ConfigDatabase;

namespace backup {

// What one restore may bring in. A file over any of them is refused as a whole.
namespace limits {
constexpr qint64 kFileBytes = 128LL << 20;        // the chosen file
constexpr int kProfiles = 100;                    // rows of profiles
constexpr int kMacros = 500;                      // rows of macros
constexpr int kFirstButton = 1;                   // key map row ids: the model's buttons,
constexpr int kLastButton = kModelButtonSlots;    // so at most one row each per profile
constexpr int kStepsPerMacro = 10000;             // rows of one steps table
constexpr int kPasteUnits = ENGINE_PASTE_UNITS;   // UTF-16 units of a paste text
constexpr int kScriptBytes = ENGINE_SCRIPT_BYTES; // UTF-8 bytes of a script
constexpr int kTextUnits = ENGINE_FILE_LEN - 1;   // any other text: names, programs, folders
} // namespace limits

// The proposed backup name: local date and time as "ddMMyyyy_hhmmss".
QString defaultName(const QDateTime& when);

// Writes a complete copy of the open database to target. Never replaces an existing file.
// True when the copy was made.
bool save(const ConfigDatabase& db, const QString& target);

// The points between the steps of a restore, in order, and the file operation it relies on;
// tests stop a restore at each point or make the rename fail.
enum class Step {
    FreshWritten, // the new database complete beside the live one, on disk
    SpareWritten, // the previous database kept as db.bak
    Replaced,     // the new database renamed over the live one
};
struct Seams {
    std::function<bool(const QString& from, const QString& to)> replace;
    std::function<void(Step)> after;
    static Seams standard();
};

// True when the file is a restorable database: empty (a never-written database), or starting
// with the SQLite header.
bool looksLikeDatabase(const QString& file);

// Replaces the live database by the data rows of chosen, keeping the previous one as
// programDir + "/config/db.bak". The connection is closed while the file is renamed and open
// again when this returns. True only when the restored database is open for writing.
bool restore(ConfigDatabase& db, const QString& programDir, const QString& chosen,
             const Seams& seams = Seams::standard());

// At start, before the database opens: a missing or empty live database beside a valid
// db.bak (a restore cut short by an older version) is put back from db.bak, with one log
// line. True when it was.
bool recoverInterrupted(const QString& programDir);

} // namespace backup
