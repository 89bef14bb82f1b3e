#pragma once
// The configuration database: every statement the program issues, one method each.
//
// Text values always travel as bound parameters. Table names are formed from row ids
// (keymapTableName, stepsTableName) and always written as quoted identifiers; a name read
// back from the database is quoted the same way, so it can never change a statement.
//
// A failed statement writes its fixed debug line in the "default" category and nothing else;
// the caller goes on. Statements without a line fail silently; a failed select yields no rows.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <cstdint>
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
    int type = 0;
    QString exe;
    QString keymap;
};

struct EngineBindingRow {
    uint32_t code = 0;
    int action = 0;
    QString macro;
    QString exe;
    QString txt;
};

struct EngineMacroRow {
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
    // The same on any file, without the log line.
    bool openFile(const QString& fileName);
    // Closes the connection and removes it from Qt's registry (before a restore reopens it).
    void closeDatabase();

    QSqlDatabase handle() const { return db_; }
    bool isOpen() const { return db_.isOpen(); }

    static QString keymapTableName(qint64 profileId); // "keymap_<id>"
    static QString stepsTableName(qint64 macroId);    // "macro_data_<id>"
    // SQL quoted identifier: in double quotes, embedded double quotes doubled.
    static QString quoteIdentifier(const QString& name);

    // --- profiles
    QVector<ProfileRow> selectProfiles() const; // ordered by name, case-insensitively
    // Inserts with type 0; on a database without `profiles` creates it and inserts with
    // type 1, so the first profile ever is the active one. True when a row was stored.
    bool insertProfile(const QString& name, const QString& exe);
    std::optional<qint64> profileIdByName(const QString& name) const;
    bool setProfileName(qint64 id, const QString& name);
    bool setProfileExe(qint64 id, const QString& exe);
    bool deleteProfile(qint64 id);
    bool clearActiveProfile();         // every type 1 becomes 0
    bool markProfileActive(qint64 id); // type 1 for id
    void setActiveProfile(qint64 id);  // both, in that order; the second runs regardless
    bool setProfileKeymap(qint64 id, const QString& table);

    // --- key map tables
    bool createKeymapTable(const QString& table);
    std::optional<QVector<KeymapRow>> selectKeymapRows(const QString& table) const; // by id
    std::optional<KeymapValues> selectKeymapRow(const QString& table, int id) const;
    // Insert or replace button id; value goes to the kind's own column (exe for 6 and 7,
    // macro for 8, txt for 9) and is ignored for the other kinds. Unused columns stay NULL.
    bool setKeymapRow(const QString& table, int id, uint32_t code, int kind,
                      const QString& value = QString());
    bool deleteKeymapRow(const QString& table, int id);
    bool dropKeymapTable(const QString& table);
    // The profile's key map table, created when its name is empty or when its select fails
    // once; a select is tried at most twice, then no rows.
    KeymapLoad loadKeymap(qint64 profileId, const QString& keymap);
    // Forms "keymap_<id>", creates that table and stores the name in the profile row; each
    // failure is logged and ignored. Returns the name.
    QString createKeymapFor(qint64 profileId);

    // --- macros
    QVector<MacroRow> selectMacros() const; // ordered by name, case-insensitively
    // Inserts; on a database without `macros` creates it and tries once more.
    bool insertMacro(const QString& name);
    std::optional<qint64> macroIdByName(const QString& name) const;
    bool deleteMacro(qint64 id);
    bool setMacroData(qint64 id, const QString& table);
    bool clearMacroScript(qint64 id);
    bool setMacroScript(qint64 id, const QString& script);

    // --- steps tables
    bool createStepsTable(const QString& table);
    std::optional<QVector<StepRow>> selectSteps(const QString& table) const; // by id
    bool truncateSteps(const QString& table);
    bool insertStep(const QString& table, int type, uint32_t code);
    bool dropStepsTable(const QString& table);
    // The macro's steps table under the same rules as loadKeymap.
    StepsLoad loadSteps(qint64 macroId, const QString& data);
    QString createStepsFor(qint64 macroId);

    // --- the engine host's reads; all silent, a failure gives no rows
    QVector<EngineProfileRow> selectEngineProfiles() const; // natural order
    QVector<EngineBindingRow> selectEngineBindings(const QString& table) const;
    std::optional<EngineMacroRow> selectEngineMacro(const QString& name) const;
    QVector<StepRow> selectEngineSteps(const QString& table) const; // ascending id

private:
    bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
              const char* failureLog) const;
    bool exec(const QString& sql, const QVariantList& values, const char* failureLog) const;
    std::optional<QVector<StepRow>> readSteps(const QString& table, const char* failureLog) const;

    QSqlDatabase db_;
};
