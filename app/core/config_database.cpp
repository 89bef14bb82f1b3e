/*
 * Keeps profiles, macros and their per-row key map and steps tables in SQLite through one
 * connection. Most statements pass through exec, which binds the values and sets busy_ when
 * another connection holds the file; further ones are then refused until probeReadable succeeds or
 * the database is closed. Tables belonging to a row are named from its id, and the load methods
 * recreate one that cannot be read. The engine's reads repair nothing and skip unfit values, while
 * a restore's inserts keep the given ids and NULLs.
 */
#include "config_database.h"

#include "action_kind.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

// SQLite assigns the id when an insert leaves it out, and without AUTOINCREMENT it can give a
// deleted highest id to a new row. A leftover keymap_<id> would then belong to the wrong profile;
// removeProfile drops it along with the row.
const char kCreateProfiles[] = "CREATE TABLE profiles(id INTEGER PRIMARY KEY NOT NULL, name TEXT, "
                               "exe TEXT, type INT, keymap TEXT)";
const char kCreateMacros[] =
    "CREATE TABLE macros(id INTEGER PRIMARY KEY NOT NULL, name TEXT, data TEXT, script TEXT)";
// Here id is the button number. Being the primary key, it limits a button to one row and lets
// setKeymapRow replace that row.
const char kKeymapColumns[] =
    "(id INTEGER PRIMARY KEY NOT NULL, code INT, action INT, macro TEXT, exe TEXT, txt TEXT)";
const char kStepsColumns[] = "(id INTEGER PRIMARY KEY NOT NULL, type INT, code INT)";

// A text always reaches SQLite as text, never as NULL.
QVariant text(const QString& s) {
    // A null QString would be bound as NULL, and a lookup such as name=? matches no row for NULL.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}
QVariant number(qint64 n) {
    return QVariant(static_cast<qlonglong>(n));
}

// Codes are stored as unsigned decimals; a foreign negative value keeps its low 32 bits.
// Only for showing rows: the engine's reads refuse such values (fitting below).
uint32_t unsignedCode(const QVariant& v) {
    // For example -1 becomes 4294967295, and text that is no number becomes 0.
    return static_cast<uint32_t>(v.toLongLong());
}

// A stored integer from 0 to max; NULL, text, fractions and anything out of range are not.
std::optional<uint32_t> fitting(const QVariant& v, qint64 max = 0xFFFFFFFFLL) {
    if (v.isNull()) return std::nullopt;
    // The stored type is checked before converting, because toLongLong would also accept the text
    // "12" and turn unreadable text into 0, which is in range.
    switch (static_cast<int>(v.type())) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        break;
    default:
        return std::nullopt;
    }
    const qint64 n = v.toLongLong();
    // The range check makes the cast lossless: with the default max, 4294967295 passes while -1
    // and 4294967296 are refused.
    if (n < 0 || n > max) return std::nullopt;
    return static_cast<uint32_t>(n);
}

// SQLITE_BUSY and SQLITE_LOCKED: another connection holds the file.
bool isLockedOut(const QSqlError& error) {
    // The driver reports the code as text. A query that met no error has an empty code and so does
    // not count as locked out.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

// Always one of the names formed from an id, quoted all the same.
QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// SQLite cannot bind a table name as a value, so it is formed from the id and put into the
// statement. No space is added around it: head must end with one, and tail must bring its own.
// Profile 7 with " WHERE id=?" ends in "keymap_7" WHERE id=?.
QString keymapSql(const char* head, qint64 profileId, const char* tail = "") {
    return QLatin1String(head) + quoted(ConfigDatabase::keymapTableName(profileId)) +
           QLatin1String(tail);
}

QString stepsSql(const char* head, qint64 macroId, const char* tail = "") {
    return QLatin1String(head) + quoted(ConfigDatabase::stepsTableName(macroId)) +
           QLatin1String(tail);
}

} // namespace

ConfigDatabase::~ConfigDatabase() {
    closeDatabase();
}

// Returns 0 when the database is open and -1 otherwise. After a failure db_ still holds the
// unopened connection, which the next openFile or closeDatabase removes.
int ConfigDatabase::initDatabase(const QString& programDir) {
    if (openFile(liveFile(programDir))) return 0;
    qInfo("db init failed");
    return -1;
}

bool ConfigDatabase::openFile(const QString& fileName, const QString& connection) {
    // Frees the previous connection and its name before a new one is registered, and clears busy_,
    // which belonged to the old file.
    closeDatabase();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db_.setDatabaseName(fileName);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(kBusyWaitMs));
    // A missing file is no error: SQLite starts an empty database. Success therefore does not
    // prove that a table exists; insertProfile and insertMacro create theirs when needed.
    if (!db_.open()) return false;
    // A file left in WAL mode would keep committed changes beside it, where a copy of the
    // file misses them. Fails only while another program holds the file; it is tried again
    // at the next open.
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"), {}, nullptr);
    return true;
}

bool ConfigDatabase::probeReadable() {
    if (!db_.isOpen()) return false;
    QSqlQuery q(db_);
    // The probe should answer at once, so the lock wait is zero for its one query and is put back
    // afterwards whatever the result. It uses QSqlQuery directly because exec refuses to run while
    // busy_ is set.
    q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
    const bool readable = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
    // Ends the SELECT, and with it the read lock, before the query object is used again.
    q.finish();
    q.exec(QStringLiteral("PRAGMA busy_timeout=") + QString::number(kBusyWaitMs));
    // A failed probe leaves busy_ as it was. The listener is not told of the recovery; the caller
    // learns it from the return value.
    if (readable) busy_ = false;
    return readable;
}

QString ConfigDatabase::liveFile(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.sqlite");
}

QString ConfigDatabase::spareFile(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.bak");
}

bool ConfigDatabase::vacuumInto(const QString& target) const {
    // SQLite refuses a target that already has content, and refuses to vacuum inside an open
    // transaction.
    return exec(QStringLiteral("VACUUM INTO ?"), {target}, nullptr);
}

void ConfigDatabase::closeDatabase() {
    busy_ = false;
    if (!db_.isValid()) return;
    // The name is read first because it is gone once db_ is reset. db_ must be reset before
    // removeDatabase, which warns about a connection still in use while a QSqlDatabase or query
    // refers to it.
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString ConfigDatabase::keymapTableName(qint64 profileId) {
    return QStringLiteral("keymap_") + QString::number(profileId);
}

QString ConfigDatabase::stepsTableName(qint64 macroId) {
    return QStringLiteral("macro_data_") + QString::number(macroId);
}

bool ConfigDatabase::isOwnKeymap(qint64 profileId, const QString& stored) {
    // The stored name can be any text, so profile 7 accepts just "keymap_7". The comparison is
    // case-sensitive, although SQLite ignores case in table names.
    return stored == keymapTableName(profileId);
}

bool ConfigDatabase::isOwnSteps(qint64 macroId, const QString& stored) {
    return stored == stepsTableName(macroId);
}

// Runs one statement with its values bound by position, the first to the first question mark. The
// caller keeps the query and steps through its rows. A null failureLog keeps a failure out of the
// log, as where a missing table is expected.
bool ConfigDatabase::exec(QSqlQuery& query, const QString& statement, const QVariantList& values,
                          const char* failureLog) const {
    // Must be set before the statement runs. It spares the driver from caching rows, so callers
    // can move forward with next() but not back.
    query.setForwardOnly(true);
    // Without an open connection the framework would add warnings of its own.
    bool ok = !busy_ && db_.isOpen() && query.prepare(statement);
    if (ok) {
        for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
        ok = query.exec();
    }
    // busy_ is set before the listener is called, so a statement run from inside the listener is
    // refused instead of notifying again. It also means one notification per lockout, and no
    // further wait of kBusyWaitMs for the statements that follow.
    if (!ok && !busy_ && isLockedOut(query.lastError())) {
        busy_ = true;
        if (busyListener_) busyListener_();
    }
    if (!ok && failureLog) qDebug("%s", failureLog);
    return ok;
}

bool ConfigDatabase::exec(const QString& statement, const QVariantList& values,
                          const char* failureLog) const {
    QSqlQuery query(db_);
    return exec(query, statement, values, failureLog);
}

// --- profiles

QVector<ProfileRow> ConfigDatabase::selectProfiles() const {
    // A missing table, a locked file and a table without rows all give an empty list.
    QVector<ProfileRow> rows;
    QSqlQuery q(db_);
    if (!exec(q,
              QStringLiteral("SELECT id,name,type,exe,keymap FROM profiles ORDER BY name "
                             "COLLATE NOCASE ASC"),
              {}, nullptr))
        return rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                        q.value(3).toString(), q.value(4).toString()});
    return rows;
}

bool ConfigDatabase::createProfilesTable() {
    return exec(QLatin1String(kCreateProfiles), {}, nullptr);
}

bool ConfigDatabase::insertProfile(const QString& name, const QString& exe) {
    // The insert itself finds out whether the table exists. A profile added to an existing table
    // starts inactive, with type 0.
    if (exec(QStringLiteral("INSERT INTO profiles(name,exe,type) VALUES(?,?,0)"),
             {text(name), text(exe)}, "failed to insert new profile"))
        return true;
    // CREATE fails if the table was there and the insert failed for another reason, so the insert
    // below runs just for the first profile of a new table, which becomes active with type 1.
    if (!exec(QLatin1String(kCreateProfiles), {}, nullptr)) return false;
    return exec(QStringLiteral("INSERT INTO profiles(name,exe,type) VALUES(?,?,1)"),
                {text(name), text(exe)}, "failed to insert after create new profile");
}

// The table does not force names to be unique; with duplicates, the row SQLite returns first
// counts. No match and a failed statement both give nullopt.
std::optional<qint64> ConfigDatabase::profileIdByName(const QString& name) const {
    QSqlQuery q(db_);
    if (!exec(q, QStringLiteral("SELECT id FROM profiles WHERE name=?"), {text(name)}, nullptr) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool ConfigDatabase::setProfileName(qint64 id, const QString& name) {
    // An UPDATE that matches no row still succeeds, so true means that the statement ran, not that
    // the profile exists. The same holds for the other updates and deletes by id.
    return exec(QStringLiteral("UPDATE profiles SET name=? WHERE id=?"), {text(name), number(id)},
                "failed to update profile name");
}

bool ConfigDatabase::setProfileExe(qint64 id, const QString& exe) {
    return exec(QStringLiteral("UPDATE profiles SET exe=? WHERE id=?"), {text(exe), number(id)},
                "failed to update profile name");
}

bool ConfigDatabase::deleteProfile(qint64 id) {
    return exec(QStringLiteral("DELETE FROM profiles WHERE id=?"), {number(id)},
                "failed to delete profile");
}

void ConfigDatabase::removeProfile(qint64 id, const QString& storedKeymap) {
    deleteProfile(id);
    // The stored text just tells whether there is a table to drop. The name dropped is formed from
    // the id, so a row naming another profile's table cannot remove that one.
    if (!storedKeymap.isEmpty()) dropKeymapTable(id);
}

bool ConfigDatabase::clearActiveProfile() {
    return exec(QStringLiteral("UPDATE profiles SET type=0 WHERE type=1"), {},
                "failed to update profile data 1");
}

bool ConfigDatabase::markProfileActive(qint64 id) {
    return exec(QStringLiteral("UPDATE profiles SET type=1 WHERE id=?"), {number(id)},
                "failed to update profile data 2");
}

void ConfigDatabase::setActiveProfile(qint64 id) {
    // Clearing comes first; in the other order it would reset the row just marked.
    clearActiveProfile();
    markProfileActive(id);
}

bool ConfigDatabase::setProfileKeymap(qint64 id) {
    return exec(QStringLiteral("UPDATE profiles SET keymap=? WHERE id=?"),
                {keymapTableName(id), number(id)}, "failed to update profile keymap tab");
}

// --- key map tables

bool ConfigDatabase::createKeymapTable(qint64 profileId) {
    return exec(keymapSql("CREATE TABLE ", profileId, kKeymapColumns), {},
                "failed to create keymap table");
}

std::optional<QVector<KeymapRow>> ConfigDatabase::selectKeymapRows(qint64 profileId) const {
    QSqlQuery q(db_);
    // A failed statement gives nullopt and a table without rows an empty vector. loadKeymap
    // depends on the difference: it recreates the table for the first and accepts the second.
    if (!exec(q, keymapSql("SELECT id,action,macro,exe,txt FROM ", profileId, " ORDER BY id"), {},
              "failed to select profile data"))
        return std::nullopt;
    QVector<KeymapRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toString()});
    return rows;
}

std::optional<KeymapValues> ConfigDatabase::selectKeymapRow(qint64 profileId, int button) const {
    QSqlQuery q(db_);
    if (!exec(q, keymapSql("SELECT macro,exe,txt FROM ", profileId, " WHERE id=?"),
              {number(button)}, nullptr) ||
        !q.next())
        return std::nullopt;
    return KeymapValues{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

bool ConfigDatabase::setKeymapRow(qint64 profileId, int button, uint32_t code, int kind,
                                  const QString& value) {
    const char* column = nullptr;
    // Picks the one column that holds the value. For the remaining kinds column stays null and
    // value is ignored.
    switch (static_cast<ActionKind>(kind)) {
    case ActionKind::RunApplication:
    case ActionKind::OpenFolder:
        column = "exe";
        break;
    case ActionKind::Macro:
        column = "macro";
        break;
    case ActionKind::PasteText:
        column = "txt";
        break;
    default:
        break;
    }
    QVariantList values{number(button), number(code), number(kind)};
    // Replacing deletes the button's old row, so columns not listed become NULL. A button changed
    // from kind 8 to kind 9 keeps its new text in txt and loses its old macro name.
    QString statement = keymapSql("INSERT OR REPLACE INTO ", profileId, "(id,code,action");
    if (column) {
        // The column name comes from the switch above, so it can be joined into the statement; the
        // value itself is bound.
        statement += QLatin1Char(',') + QLatin1String(column) + QStringLiteral(") VALUES(?,?,?,?)");
        values.push_back(text(value));
    } else {
        statement += QStringLiteral(") VALUES(?,?,?)");
    }
    return exec(statement, values, "failed to update keydata");
}

bool ConfigDatabase::deleteKeymapRow(qint64 profileId, int button) {
    return exec(keymapSql("DELETE FROM ", profileId, " WHERE id=?"), {number(button)},
                "failed to update keydata");
}

bool ConfigDatabase::dropKeymapTable(qint64 profileId) {
    return exec(keymapSql("DROP TABLE ", profileId), {}, "failed to drop keymap");
}

QString ConfigDatabase::createKeymapFor(qint64 profileId) {
    // The result is not needed: if the table already exists, CREATE fails and the existing table
    // is adopted with its rows. loadKeymap notices a real failure when its next read fails.
    createKeymapTable(profileId);
    setProfileKeymap(profileId);
    return keymapTableName(profileId);
}

KeymapLoad ConfigDatabase::loadKeymap(qint64 profileId, const QString& storedKeymap) {
    // load.table starts as the stored name and ends as the name the caller should use from now on,
    // which differs if the table had to be created.
    KeymapLoad load{storedKeymap, {}};
    if (load.table.isEmpty()) load.table = createKeymapFor(profileId);
    std::optional<QVector<KeymapRow>> rows;
    if (isOwnKeymap(profileId, load.table))
        rows = selectKeymapRows(profileId);
    else // another row's table, a fixed table or any text: missing, as a dropped table is
        qDebug("failed to select profile data");
    // Profile 7 with "keymap_3" stored arrives here without a read: keymap_7 is created if
    // missing, recorded in row 7 and read, and keymap_3 stays untouched. This is tried once. If
    // the first read met a lock, busy_ refuses these statements and the result has no rows.
    if (!rows) {
        load.table = createKeymapFor(profileId);
        rows = selectKeymapRows(profileId);
    }
    if (rows) load.rows = std::move(*rows);
    return load;
}

// --- macros

QVector<MacroRow> ConfigDatabase::selectMacros() const {
    QVector<MacroRow> rows;
    QSqlQuery q(db_);
    if (!exec(q,
              QStringLiteral("SELECT id,name,data,script FROM macros ORDER BY name COLLATE "
                             "NOCASE ASC"),
              {}, nullptr))
        return rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString()});
    return rows;
}

bool ConfigDatabase::createMacrosTable() {
    return exec(QLatin1String(kCreateMacros), {}, nullptr);
}

bool ConfigDatabase::insertMacro(const QString& name) {
    const QString insert = QStringLiteral("INSERT INTO macros(name) VALUES(?)");
    // Not logged, since a missing table is the expected cause; the retry after creating it logs
    // its failure.
    if (exec(insert, {text(name)}, nullptr)) return true;
    if (!exec(QLatin1String(kCreateMacros), {}, nullptr)) return false;
    return exec(insert, {text(name)}, "failed to insert after create new macro");
}

std::optional<qint64> ConfigDatabase::macroIdByName(const QString& name) const {
    QSqlQuery q(db_);
    // If several macros share the name, the first row returned is used.
    if (!exec(q, QStringLiteral("SELECT id FROM macros WHERE name=?"), {text(name)}, nullptr) ||
        !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool ConfigDatabase::deleteMacro(qint64 id) {
    return exec(QStringLiteral("DELETE FROM macros WHERE id=?"), {number(id)},
                "failed to delete macro");
}

void ConfigDatabase::removeMacro(qint64 id, const QString& storedData) {
    deleteMacro(id);
    // As in removeProfile, the table dropped is named from the id and not from the stored text.
    if (!storedData.isEmpty()) dropStepsTable(id);
}

bool ConfigDatabase::setMacroData(qint64 id) {
    return exec(QStringLiteral("UPDATE macros SET data=? WHERE id=?"),
                {stepsTableName(id), number(id)}, "failed to update macro data tab");
}

bool ConfigDatabase::clearMacroScript(qint64 id) {
    // Stores an empty text, not NULL.
    return exec(QStringLiteral("UPDATE macros SET script=? WHERE id=?"),
                {text(QStringLiteral("")), number(id)}, "failed to update macro script");
}

bool ConfigDatabase::setMacroScript(qint64 id, const QString& script) {
    return exec(QStringLiteral("UPDATE macros SET script=? WHERE id=?"), {text(script), number(id)},
                "failed to update macro script");
}

// --- steps tables

bool ConfigDatabase::createStepsTable(qint64 macroId) {
    return exec(stepsSql("CREATE TABLE ", macroId, kStepsColumns), {},
                "failed to create macro data table");
}

std::optional<QVector<StepRow>> ConfigDatabase::selectSteps(qint64 macroId) const {
    QSqlQuery q(db_);
    if (!exec(q, stepsSql("SELECT type,code FROM ", macroId, " ORDER BY id ASC"), {},
              "failed to select macro data"))
        return std::nullopt;
    // The lenient conversion keeps a row with an odd code in the list; selectEngineSteps leaves
    // such a row out.
    QVector<StepRow> steps;
    while (q.next()) steps.push_back({q.value(0).toInt(), unsignedCode(q.value(1))});
    return steps;
}

bool ConfigDatabase::truncateSteps(qint64 macroId) {
    // Empties the table but keeps it, so the name in the macro's data column stays valid.
    return exec(stepsSql("DELETE FROM ", macroId), {}, "failed to truncate table macro_data");
}

bool ConfigDatabase::insertStep(qint64 macroId, int type, uint32_t code) {
    // The id is left out, so SQLite normally gives one more than the highest in the table. Reads
    // sort by id, which puts the new step last.
    return exec(stepsSql("INSERT INTO ", macroId, "(type,code) VALUES(?,?)"),
                {number(type), number(code)}, "failed to insert macro data");
}

bool ConfigDatabase::dropStepsTable(qint64 macroId) {
    return exec(stepsSql("DROP TABLE ", macroId), {}, "failed to drop macro data");
}

QString ConfigDatabase::createStepsFor(qint64 macroId) {
    // An existing table makes CREATE fail and is then used with the steps it holds.
    createStepsTable(macroId);
    setMacroData(macroId);
    return stepsTableName(macroId);
}

StepsLoad ConfigDatabase::loadSteps(qint64 macroId, const QString& storedData) {
    StepsLoad load{storedData, {}};
    if (load.table.isEmpty()) load.table = createStepsFor(macroId);
    std::optional<QVector<StepRow>> steps;
    // Same path as loadKeymap: a foreign name is not read, and a failed read leads to one attempt
    // to create and read this macro's own table.
    if (isOwnSteps(macroId, load.table))
        steps = selectSteps(macroId);
    else // not this macro's table: missing, as a dropped table is
        qDebug("failed to select macro data");
    if (!steps) {
        load.table = createStepsFor(macroId);
        steps = selectSteps(macroId);
    }
    if (steps) load.steps = std::move(*steps);
    return load;
}

// --- the engine host's reads

QVector<EngineProfileRow> ConfigDatabase::selectEngineProfiles() const {
    QVector<EngineProfileRow> rows;
    QSqlQuery q(db_);
    // An unreadable table gives the engine no profiles. Nothing is created or repaired here.
    if (!exec(q, QStringLiteral("SELECT id,type,exe,keymap FROM profiles"), {}, nullptr))
        return rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                        q.value(3).toString()});
    return rows;
}

QVector<EngineBindingRow> ConfigDatabase::selectEngineBindings(qint64 profileId) const {
    QVector<EngineBindingRow> rows;
    QSqlQuery q(db_);
    if (!exec(q, keymapSql("SELECT code,action,macro,exe,txt FROM ", profileId), {}, nullptr))
        return rows;
    while (q.next()) {
        const auto code = fitting(q.value(0));
        const auto action = fitting(q.value(1));
        // One unfit row, such as a NULL code or an action of -1, is left out and the others are
        // still returned.
        if (!code || !action) continue;
        rows.push_back(
            {*code, *action, q.value(2).toString(), q.value(3).toString(), q.value(4).toString()});
    }
    return rows;
}

std::optional<EngineMacroRow> ConfigDatabase::selectEngineMacro(const QString& name) const {
    QSqlQuery q(db_);
    if (!exec(q, QStringLiteral("SELECT id,data,script FROM macros WHERE name=?"), {text(name)},
              nullptr) ||
        !q.next())
        return std::nullopt;
    // The data column is passed on as stored; it is not compared with this macro's own table name
    // here.
    return EngineMacroRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

QVector<StepRow> ConfigDatabase::selectEngineSteps(qint64 macroId) const {
    QVector<StepRow> steps;
    QSqlQuery q(db_);
    if (!exec(q, stepsSql("SELECT type,code FROM ", macroId, " ORDER BY id ASC"), {}, nullptr))
        return steps;
    while (q.next()) {
        const auto type = fitting(q.value(0));
        if (!type) continue;
        // The limit depends on the type: with type 0 the code is a pause of at most
        // kLongestPauseMs, with another type it may use all 32 bits. A step outside its limit is
        // dropped and the rest keep their order.
        const auto code = fitting(q.value(1), *type ? 0xFFFFFFFFLL : kLongestPauseMs);
        if (!code) continue;
        // Nonzero types are folded into 1, so a stored 7 is returned as 1.
        steps.push_back({*type ? 1 : 0, *code});
    }
    return steps;
}

// --- a restore's writes

bool ConfigDatabase::beginTransaction() {
    // Does not pass through exec, so busy_ is neither checked nor set. Closing the connection
    // before commitTransaction discards the writes, which is how a restore that stops early leaves
    // nothing half written.
    return db_.isOpen() && db_.transaction();
}

bool ConfigDatabase::commitTransaction() {
    return db_.isOpen() && db_.commit();
}

bool ConfigDatabase::insertRestoredProfile(qint64 id, const QVariant& name, const QVariant& exe,
                                           const QVariant& type, const QVariant& keymap) {
    // The variants are bound as they come, so a NULL stays NULL instead of becoming an empty text.
    // The id is kept because the key map table is named from it, and a duplicate id fails on the
    // primary key.
    return exec(QStringLiteral("INSERT INTO profiles(id,name,exe,type,keymap) VALUES(?,?,?,?,?)"),
                {number(id), name, exe, type, keymap}, nullptr);
}

bool ConfigDatabase::insertRestoredMacro(qint64 id, const QVariant& name, const QVariant& data,
                                         const QVariant& script) {
    return exec(QStringLiteral("INSERT INTO macros(id,name,data,script) VALUES(?,?,?,?)"),
                {number(id), name, data, script}, nullptr);
}

bool ConfigDatabase::insertRestoredKeymapRow(qint64 profileId, qint64 button, const QVariant& code,
                                             const QVariant& action, const QVariant& macro,
                                             const QVariant& exe, const QVariant& txt) {
    // A plain INSERT, unlike setKeymapRow: a second row for the same button fails instead of
    // replacing the first.
    return exec(keymapSql("INSERT INTO ", profileId,
                          "(id,code,action,macro,exe,txt) "
                          "VALUES(?,?,?,?,?,?)"),
                {number(button), code, action, macro, exe, txt}, nullptr);
}

bool ConfigDatabase::insertRestoredStep(qint64 macroId, qint64 id, const QVariant& type,
                                        const QVariant& code) {
    // Keeping the ids keeps the order of the steps, whatever order they are inserted in.
    return exec(stepsSql("INSERT INTO ", macroId, "(id,type,code) VALUES(?,?,?)"),
                {number(id), type, code}, nullptr);
}
