#pragma once
// The configuration database: every statement the program issues, one method each.
//
// Text values always travel as bound parameters. A profile's key map table and a macro's steps
// table are reached only through the row's id: every call that reads, writes, creates, drops
// or empties one takes the profile or macro id and forms the name itself ("keymap_<id>",
// "macro_data_<id>"). A name stored in a row (profiles.keymap, macros.data) is never used as a
// table name: a restored or foreign file may hold any text there, including the name of a
// fixed table or of another row's table. A stored name other than the id's own counts as
// missing, exactly like a table that does not exist.
//
// Typical use by the pages:
//   KeymapLoad k = db.loadKeymap(id, storedKeymap);  // lazy creation; k.table to keep
//   db.setKeymapRow(id, button, code, kind, value);  db.deleteKeymapRow(id, button);
//   db.removeProfile(id, storedKeymap);              // row, then its key map table
//   StepsLoad s = db.loadSteps(id, storedData);
//   db.truncateSteps(id);  db.insertStep(id, type, code);  db.removeMacro(id, storedData);
//
// A failed statement writes its fixed debug line in the "default" category and nothing else;
// the caller goes on. Statements without a line fail silently; a failed select yields no rows.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

class QSqlQuery;

struct ProfileRow {
    qint64 id = 0;
    QString name;
    int type = 0; // 1: the active profile
    QString exe;
    QString keymap;
};

struct MacroRow {
    qint64 id = 0;
    QString name;
    QString data;
    QString script;
};

// A key map row as the assignment pages read it.
struct KeymapRow {
    int id = 0; // button number
    int action = 0;
    QString macro;
    QString exe;
    QString txt;
};

struct KeymapValues {
    QString macro;
    QString exe;
    QString txt;
};

struct StepRow {
    int type = 0;      // 1: an event code, 0: a pause in milliseconds
    uint32_t code = 0; // the event code or the pause
};

// What the engine host reads when it compiles the tables.
struct EngineProfileRow {
    qint64 id = 0;
    qint64 type = 0;
    QString exe;
    QString keymap;
};

// A key map row whose code and kind both fit an unsigned 32-bit field.
struct EngineBindingRow {
    uint32_t code = 0;
    uint32_t action = 0; // the action kind
    QString macro;
    QString exe;
    QString txt;
};

struct EngineMacroRow {
    qint64 id = 0;
    QString data;
    QString script;
};

// A row's own table after the lazy creation rules: its name (to keep in the list item that
// shows the row) and its rows.
struct KeymapLoad {
    QString table;
    QVector<KeymapRow> rows;
};

struct StepsLoad {
    QString table;
    QVector<StepRow> steps;
};

class ConfigDatabase {
public:
    ConfigDatabase() = default;
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;
    ~ConfigDatabase(); // closes and unregisters the connection it opened

    // Registers a "QSQLITE" connection under Qt's default connection name, replacing the
    // handle, and opens programDir + "/config/db.sqlite". 0 on success; -1 (after the
    // information line "db init failed") when it cannot be opened. The folder "config" is
    // never created here.
    int initDatabase(const QString& programDir);
    // The same on any file, without the log line. The connection always keeps the rollback
    // journal (journal_mode=DELETE), whatever mode the file was left in, so the file alone is
    // the whole database; a lock held by another program is waited for at most kBusyWaitMs.
    // Under another connection name the program's own connection stays as it is.
    bool openFile(const QString& fileName,
                  const QString& connection = QLatin1String(QSqlDatabase::defaultConnection));
    // Closes the connection and removes it from Qt's registry (before a restore reopens it).
    void closeDatabase();

    QSqlDatabase handle() const { return db_; }

    // A statement that failed because another program holds the file marks the database
    // busy: from then on every statement fails at once (with its usual log line) instead of
    // waiting again, until probeReadable() finds the file readable. The listener is told when
    // the mark is set. A busy database is not an empty one: readers check isBusy() before
    // they take an empty result for the truth.
    bool isBusy() const { return busy_; }
    void setBusyListener(std::function<void()> listener) { busyListener_ = std::move(listener); }
    // Tries a read without waiting; clears the mark and returns true when it works.
    bool probeReadable();
    bool isOpen() const { return db_.isOpen(); }

    static QString liveFile(const QString& programDir);  // programDir + "/config/db.sqlite"
    static QString spareFile(const QString& programDir); // programDir + "/config/db.bak"

    // A complete copy of the open database, made by SQLite itself into target (which must
    // not exist): a single file in rollback-journal mode.
    bool vacuumInto(const QString& target) const;

    static QString keymapTableName(qint64 profileId); // "keymap_<id>"
    static QString stepsTableName(qint64 macroId);    // "macro_data_<id>"
    // Whether a stored name is the row's own; any other counts as a missing table.
    static bool isOwnKeymap(qint64 profileId, const QString& stored);
    static bool isOwnSteps(qint64 macroId, const QString& stored);

    // --- profiles
    QVector<ProfileRow> selectProfiles() const; // ordered by name, case-insensitively
    // Inserts with type 0; on a database without `profiles` creates it and inserts with
    // type 1, so the first profile ever is the active one. True when a row was stored.
    bool insertProfile(const QString& name, const QString& exe);
    std::optional<qint64> profileIdByName(const QString& name) const;
    bool setProfileName(qint64 id, const QString& name);
    bool setProfileExe(qint64 id, const QString& exe);
    bool deleteProfile(qint64 id);
    // Deleting a profile: the row, then, when the stored name is not empty, keymap_<id>.
    void removeProfile(qint64 id, const QString& storedKeymap);
    bool clearActiveProfile();         // every type 1 becomes 0
    bool markProfileActive(qint64 id); // type 1 for id
    void setActiveProfile(qint64 id);  // both, in that order; the second runs regardless
    bool setProfileKeymap(qint64 id);  // stores keymapTableName(id)

    // --- key map tables, each named keymap_<profileId>
    bool createKeymapTable(qint64 profileId);
    std::optional<QVector<KeymapRow>> selectKeymapRows(qint64 profileId) const; // by button
    std::optional<KeymapValues> selectKeymapRow(qint64 profileId, int button) const;
    // Insert or replace the button's row; value goes to the kind's own column (exe for 6 and
    // 7, macro for 8, txt for 9) and is ignored for the other kinds. Unused columns stay NULL.
    bool setKeymapRow(qint64 profileId, int button, uint32_t code, int kind,
                      const QString& value = QString());
    bool deleteKeymapRow(qint64 profileId, int button);
    bool dropKeymapTable(qint64 profileId);
    // The profile's key map table under the lazy creation rules: created first when the
    // stored name is empty; a failed select (a stored name other than the own one counts as
    // one) creates it and selects once more; after a second failure no rows. The result's
    // table is always keymapTableName(profileId).
    KeymapLoad loadKeymap(qint64 profileId, const QString& storedKeymap);
    // Creates keymap_<id> and stores that name in the profile row; each failure is logged
    // and ignored. Returns the name.
    QString createKeymapFor(qint64 profileId);

    // --- macros
    QVector<MacroRow> selectMacros() const; // ordered by name, case-insensitively
    // Inserts; on a database without `macros` creates it and tries once more.
    bool insertMacro(const QString& name);
    std::optional<qint64> macroIdByName(const QString& name) const;
    bool deleteMacro(qint64 id);
    // Deleting a macro: the row, then, when the stored name is not empty, macro_data_<id>.
    void removeMacro(qint64 id, const QString& storedData);
    bool setMacroData(qint64 id); // stores stepsTableName(id)
    bool clearMacroScript(qint64 id);
    bool setMacroScript(qint64 id, const QString& script);

    // --- steps tables, each named macro_data_<macroId>
    bool createStepsTable(qint64 macroId);
    std::optional<QVector<StepRow>> selectSteps(qint64 macroId) const; // by row id
    bool truncateSteps(qint64 macroId);
    bool insertStep(qint64 macroId, int type, uint32_t code);
    bool dropStepsTable(qint64 macroId);
    // The macro's steps table under the same rules as loadKeymap.
    StepsLoad loadSteps(qint64 macroId, const QString& storedData);
    QString createStepsFor(qint64 macroId);

    // --- the engine host's reads; all silent, a failure gives no rows
    QVector<EngineProfileRow> selectEngineProfiles() const; // natural order
    // The rows of keymap_<profileId>, natural order. A row whose code or kind is not an
    // integer from 0 to 2^32-1 is skipped: wrapped, it would bind another trigger or action.
    QVector<EngineBindingRow> selectEngineBindings(qint64 profileId) const;
    std::optional<EngineMacroRow> selectEngineMacro(const QString& name) const;
    // The rows of macro_data_<macroId>, ascending id, as type 1 (event) or 0 (pause). A row
    // is skipped when its type or event code is not an integer from 0 to 2^32-1, or its pause
    // not one from 0 to 65,535 ms (the longest a recording makes; more would stall every
    // later action).
    QVector<StepRow> selectEngineSteps(qint64 macroId) const;

    // --- a restore's writes into a fresh database: rows keep their ids, values go in as read
    bool beginTransaction();
    bool commitTransaction();
    bool createProfilesTable();
    bool createMacrosTable();
    bool insertRestoredProfile(qint64 id, const QVariant& name, const QVariant& exe,
                               const QVariant& type, const QVariant& keymap);
    bool insertRestoredMacro(qint64 id, const QVariant& name, const QVariant& data,
                             const QVariant& script);
    bool insertRestoredKeymapRow(qint64 profileId, qint64 button, const QVariant& code,
                                 const QVariant& action, const QVariant& macro, const QVariant& exe,
                                 const QVariant& txt);
    bool insertRestoredStep(qint64 macroId, qint64 id, const QVariant& type, const QVariant& code);

    static constexpr uint32_t kLongestPauseMs = 65535;
    static constexpr int kBusyWaitMs = 1000;

private:
    bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
              const char* failureLog) const;
    bool exec(const QString& sql, const QVariantList& values, const char* failureLog) const;

    QSqlDatabase db_;
    mutable bool busy_ = false;
    std::function<void()> busyListener_;
};
