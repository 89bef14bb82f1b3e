#include "backup_restore.h"

#include "builtin_macros.h"
#include "config_database.h"
#include "system.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtDebug>

#include <optional>

namespace backup {

namespace {

const char kSqliteHeader[] = "SQLite format 3"; // followed by a NUL: 16 bytes

// Work files beside the live database, so that a rename puts them in place in one step.
QString freshFile(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.restore");
}
QString spareWork(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.bak.new");
}
QString recoverWork(const QString& programDir) {
    return programDir + QStringLiteral("/config/db.recover");
}

void removeWithJournals(const QString& file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

// Takes a write lock and gives it back: fails on a database that cannot be written.
bool openForWriting(ConfigDatabase& db) {
    if (!db.isOpen()) return false;
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    return q.exec(QStringLiteral("ROLLBACK"));
}

// --- reading a chosen file

QString quotedName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool isInteger(const QVariant& v) {
    const int t = static_cast<int>(v.type());
    return !v.isNull() && (t == QMetaType::LongLong || t == QMetaType::Int);
}
bool integerOrNull(const QVariant& v) {
    return v.isNull() || isInteger(v);
}
// A row id, as the names keymap_<id> and macro_data_<id> take it.
bool isRowId(const QVariant& v) {
    return isInteger(v) && v.toLongLong() > 0;
}
bool textWithin(const QVariant& v, int units) {
    if (v.isNull()) return true;
    return static_cast<int>(v.type()) == QMetaType::QString && v.toString().size() <= units;
}
bool scriptWithin(const QVariant& v) {
    return textWithin(v, limits::kScriptBytes) &&
           v.toString().toUtf8().size() <= limits::kScriptBytes;
}

// A copy of the chosen file, opened apart from the program's database. Only SELECTs on real
// tables run on it, so none of its views is evaluated and none of its triggers fires; a
// function that its schema names runs only when the schema allows it.
class Source {
public:
    explicit Source(const QString& file) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db_.setDatabaseName(file);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ok_ = db_.open() && run(QStringLiteral("PRAGMA trusted_schema=OFF")) &&
              run(QStringLiteral("PRAGMA query_only=ON")) &&
              run(QStringLiteral("PRAGMA cell_size_check=ON")) && readTables();
    }
    ~Source() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name());
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool ok() const { return ok_; }
    bool has(const QString& table) const { return tables_.contains(table); }

    // Selects the named columns of table; one the table lacks reads as NULL. A generated
    // column under a named name refuses the table: its value would be computed, not read.
    std::optional<QSqlQuery> select(const QString& table, const QStringList& columns) const {
        QSqlQuery info(db_);
        if (!info.exec(QStringLiteral("PRAGMA table_xinfo(") + quotedName(table) +
                       QLatin1Char(')')))
            return std::nullopt;
        QHash<QString, int> hidden;
        while (info.next()) hidden.insert(info.value(1).toString(), info.value(6).toInt());
        if (info.lastError().isValid()) return std::nullopt;
        QStringList parts;
        for (const QString& c : columns) {
            const auto it = hidden.constFind(c);
            if (it == hidden.constEnd())
                parts << QStringLiteral("NULL");
            else if (*it != 0)
                return std::nullopt;
            else
                parts << quotedName(c);
        }
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT ") + parts.join(QLatin1Char(',')) +
                    QStringLiteral(" FROM ") + quotedName(table)))
            return std::nullopt;
        return q;
    }

private:
    static QString name() { return QStringLiteral("vornik_restore_source"); }

    bool run(const QString& sql) {
        QSqlQuery q(db_);
        return q.exec(sql);
    }
    // Real tables only: views and virtual tables under a fixed name count as missing.
    bool readTables() {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                   "sql NOT LIKE 'CREATE VIRTUAL%'")))
            return false;
        while (q.next()) tables_.insert(q.value(0).toString());
        return !q.lastError().isValid();
    }

    QSqlDatabase db_;
    QSet<QString> tables_;
    bool ok_ = false;
};

// A query ran to its end without an error (a truncated file fails part way).
bool finished(const QSqlQuery& q) {
    return !q.lastError().isValid();
}

bool copyKeymap(const Source& in, ConfigDatabase& out, qint64 profileId) {
    const QString table = ConfigDatabase::keymapTableName(profileId);
    auto q =
        in.select(table, {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("action"),
                          QStringLiteral("macro"), QStringLiteral("exe"), QStringLiteral("txt")});
    if (!q || !out.createKeymapTable(profileId)) return false;
    while (q->next()) {
        const QVariant id = q->value(0);
        if (!isInteger(id) || id.toLongLong() < limits::kFirstButton ||
            id.toLongLong() > limits::kLastButton)
            return false;
        if (!integerOrNull(q->value(1)) || !integerOrNull(q->value(2)) ||
            !textWithin(q->value(3), limits::kTextUnits) ||
            !textWithin(q->value(4), limits::kTextUnits) ||
            !textWithin(q->value(5), limits::kPasteUnits))
            return false;
        if (!out.insertRestoredKeymapRow(profileId, id.toLongLong(), q->value(1), q->value(2),
                                         q->value(3), q->value(4), q->value(5)))
            return false; // a second row for one button among them
    }
    return finished(*q);
}

bool copySteps(const Source& in, ConfigDatabase& out, qint64 macroId) {
    const QString table = ConfigDatabase::stepsTableName(macroId);
    auto q =
        in.select(table, {QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("code")});
    if (!q || !out.createStepsTable(macroId)) return false;
    int rows = 0;
    while (q->next()) {
        if (++rows > limits::kStepsPerMacro) return false;
        if (!isRowId(q->value(0)) || !integerOrNull(q->value(1)) || !integerOrNull(q->value(2)))
            return false;
        if (!out.insertRestoredStep(macroId, q->value(0).toLongLong(), q->value(1), q->value(2)))
            return false;
    }
    return finished(*q);
}

bool copyProfiles(const Source& in, ConfigDatabase& out) {
    if (!in.has(QStringLiteral("profiles"))) return true;
    auto q = in.select(QStringLiteral("profiles"), {QStringLiteral("id"), QStringLiteral("name"),
                                                    QStringLiteral("exe"), QStringLiteral("type")});
    if (!q || !out.createProfilesTable()) return false;
    QVector<qint64> withTable;
    int rows = 0;
    while (q->next()) {
        if (++rows > limits::kProfiles) return false;
        const QVariant id = q->value(0);
        if (!isRowId(id) || !textWithin(q->value(1), limits::kTextUnits) ||
            !textWithin(q->value(2), limits::kTextUnits) || !integerOrNull(q->value(3)))
            return false;
        // The stored table name is the program's to form: the own one when its table came.
        const qint64 profileId = id.toLongLong();
        const QString own = ConfigDatabase::keymapTableName(profileId);
        const bool hasTable = in.has(own);
        if (!out.insertRestoredProfile(profileId, q->value(1), q->value(2), q->value(3),
                                       hasTable ? own : QStringLiteral("")))
            return false;
        if (hasTable) withTable.push_back(profileId);
    }
    if (!finished(*q)) return false;
    for (qint64 profileId : withTable)
        if (!copyKeymap(in, out, profileId)) return false;
    return true;
}

bool copyMacros(const Source& in, ConfigDatabase& out) {
    if (!in.has(QStringLiteral("macros"))) return true;
    auto q = in.select(QStringLiteral("macros"),
                       {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("script")});
    if (!q || !out.createMacrosTable()) return false;
    QVector<qint64> withTable;
    int rows = 0;
    while (q->next()) {
        if (++rows > limits::kMacros) return false;
        const QVariant id = q->value(0);
        if (!isRowId(id) || !textWithin(q->value(1), limits::kTextUnits) ||
            !scriptWithin(q->value(2)))
            return false;
        const qint64 macroId = id.toLongLong();
        const QString own = ConfigDatabase::stepsTableName(macroId);
        const bool hasTable = in.has(own);
        if (!out.insertRestoredMacro(macroId, q->value(1), hasTable ? own : QStringLiteral(""),
                                     q->value(2)))
            return false;
        if (hasTable) withTable.push_back(macroId);
    }
    if (!finished(*q)) return false;
    for (qint64 macroId : withTable)
        if (!copySteps(in, out, macroId)) return false;
    return true;
}

// Writes the data rows of source (empty: no file, an empty configuration) into a new database
// at target, with the built-in macros where they are missing.
bool buildFresh(const QString& source, const QString& target) {
    ConfigDatabase out;
    if (!out.openFile(target, QStringLiteral("vornik_restore_target")) || !out.beginTransaction())
        return false;
    if (!source.isEmpty()) {
        const Source in(source);
        if (!in.ok() || !copyProfiles(in, out) || !copyMacros(in, out)) return false;
    }
    return builtin_macros::addMissing(out) && out.commitTransaction();
}

} // namespace

QString defaultName(const QDateTime& when) {
    return when.toString(QStringLiteral("ddMMyyyy_hhmmss"));
}

bool save(const ConfigDatabase& db, const QString& target) {
    if (target.isEmpty() || QFileInfo::exists(target)) return false;
    return db.vacuumInto(target);
}

Seams Seams::standard() {
    return {[](const QString& from, const QString& to) { return sys::replaceFile(from, to); },
            [](Step) {}};
}

bool looksLikeDatabase(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    if (f.size() == 0) return true;
    return f.read(sizeof kSqliteHeader) == QByteArray(kSqliteHeader, sizeof kSqliteHeader);
}

bool restore(ConfigDatabase& db, const QString& programDir, const QString& chosen,
             const Seams& seams) {
    const QString live = ConfigDatabase::liveFile(programDir);
    const QString spare = ConfigDatabase::spareFile(programDir);
    const QString fresh = freshFile(programDir);
    const QString spareNew = spareWork(programDir);

    // Refused before anything is touched.
    const QFileInfo info(chosen);
    if (chosen.isEmpty() || !info.isFile() || info.size() > limits::kFileBytes ||
        !looksLikeDatabase(chosen))
        return false;

    // The chosen file is read from a private copy: nothing of the user's file (nor of a journal
    // beside it) changes, and restoring the live or the spare file itself works the same.
    QTemporaryDir work;
    if (!work.isValid()) return false;
    QString source;
    if (info.size() > 0) {
        source = work.filePath(QStringLiteral("chosen.sqlite"));
        // A read-only backup would give a copy SQLite cannot open in WAL mode.
        if (!QFile::copy(chosen, source) ||
            !QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }

    removeWithJournals(fresh);
    if (!buildFresh(source, fresh) || !sys::flushFile(fresh)) {
        removeWithJournals(fresh);
        return false;
    }
    seams.after(Step::FreshWritten);

    removeWithJournals(spareNew);
    if (!db.vacuumInto(spareNew) || !sys::flushFile(spareNew) || !seams.replace(spareNew, spare)) {
        removeWithJournals(spareNew);
        removeWithJournals(fresh);
        return false;
    }
    seams.after(Step::SpareWritten);

    db.closeDatabase();
    // Closed cleanly, the live file needs no journal; a stale one must not be applied to the
    // new file.
    QFile::remove(live + QStringLiteral("-journal"));
    QFile::remove(live + QStringLiteral("-wal"));
    if (!seams.replace(fresh, live)) {
        removeWithJournals(fresh);
        db.initDatabase(programDir);
        return false;
    }
    seams.after(Step::Replaced);

    if (db.initDatabase(programDir) == 0 && openForWriting(db)) return true;
    // Put the previous database back.
    db.closeDatabase();
    const QString back = recoverWork(programDir);
    QFile::remove(back);
    if (QFile::copy(spare, back) && sys::flushFile(back)) seams.replace(back, live);
    db.initDatabase(programDir);
    return false;
}

bool recoverInterrupted(const QString& programDir) {
    const QString live = ConfigDatabase::liveFile(programDir);
    const QString spare = ConfigDatabase::spareFile(programDir);
    const QFileInfo liveInfo(live);
    if (liveInfo.exists() && !(liveInfo.isFile() && liveInfo.size() == 0)) return false;
    const QFileInfo spareInfo(spare);
    if (!spareInfo.isFile() || spareInfo.size() == 0 || !looksLikeDatabase(spare)) return false;
    {
        // Valid: SQLite reads its schema.
        const QString name = QStringLiteral("vornik_recover_check");
        bool valid;
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            check.setDatabaseName(spare);
            check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(check);
            valid = check.open() && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) &&
                    q.next();
            q.finish();
            check.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!valid) return false;
    }
    const QString work = recoverWork(programDir);
    QFile::remove(work);
    if (!QFile::copy(spare, work) || !sys::flushFile(work) || !sys::replaceFile(work, live)) {
        QFile::remove(work);
        return false;
    }
    qInfo("db recovered from db.bak");
    return true;
}

} // namespace backup
