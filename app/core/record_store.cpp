/*
 * Writes recorder reports into one macro's steps table over a private database connection. open()
 * sets up the connection, the table and the insert statement; store() then sorts each report into
 * start, end, pause or event, and inserts the last two. A start report empties the table and
 * clears the state that decides whether leading pauses and releases are dropped.
 */
#include "record_store.h"

#include "config_database.h"
#include "event_code.h"

#include <QAtomicInteger>
#include <QtDebug>

namespace {

QString uniqueConnectionName() {
    // Qt keeps connections in a process-wide registry by name, and adding a name already in use
    // replaces the older connection, so each store takes a fresh number.
    static QAtomicInteger<int> next;
    return QStringLiteral("vornik_record_") + QString::number(next.fetchAndAddRelaxed(1));
}

// The name is formed from the row id, so it holds no quote.
QString quoted(const QString& table) {
    return QLatin1Char('"') + table + QLatin1Char('"');
}

} // namespace

RecordStore::~RecordStore() {
    close();
}

bool RecordStore::open(const QString& databaseFile, qint64 macroId) {
    close();
    table_ = ConfigDatabase::stepsTableName(macroId);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), uniqueConnectionName());
    db_.setDatabaseName(databaseFile);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") +
                          QString::number(kBusyTimeoutMs));
    started_ = false;
    failures_ = 0;
    if (!db_.open()) return false;
    // A table dropped behind the program's back is made again, so the recording has a home.
    QSqlQuery create(db_);
    create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(table_) +
                QStringLiteral("(id INTEGER PRIMARY KEY NOT NULL, type INT, code INT)"));
    insert_ = QSqlQuery(db_);
    // A failure here is not final: store() calls prepareInsert() again before each insert.
    prepareInsert();
    return true;
}

void RecordStore::close() {
    if (!db_.isValid()) return;
    const QString name = db_.connectionName();
    // The order matters: the query and then the handle must let go of the connection before
    // removeDatabase(), or Qt warns that it is still in use and its queries stop working.
    insert_ = QSqlQuery();
    prepared_ = false;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool RecordStore::prepareInsert() {
    if (prepared_) return true;
    prepared_ = insert_.prepare(QStringLiteral("INSERT INTO ") + quoted(table_) +
                                QStringLiteral("(type,code) VALUES(?,?)"));
    return prepared_;
}

RecordStore::Outcome RecordStore::store(uint32_t code) {
    // 0xFFFFFFFF has bit 31 set too: the start is tested first.
    if (code == kStart) {
        started_ = false;
        failures_ = 0;
        QSqlQuery truncate(db_);
        if (!db_.isOpen() || !truncate.exec(QStringLiteral("DELETE FROM ") + quoted(table_))) {
            qDebug("failed to truncate table macro_data");
            // Counted after the reset, so a failed emptying leaves failures() at 1 while the
            // outcome is still Started.
            ++failures_;
        }
        return Outcome::Started;
    }
    if (code == kFinished) return Outcome::Finished;

    int type = 1;
    uint32_t value = code;
    if (code & kDelayBit) {
        // A pause before the first event has nothing to follow, so it is dropped and does not
        // start the recording.
        if (!started_) return Outcome::Ignored;
        type = 0;
        value = code & ~kDelayBit;
    } else {
        if (!started_ && (code & codes::kReleaseBits)) return Outcome::Ignored;
        // Set before the insert: later pauses and releases are accepted even if this row fails to
        // be stored.
        started_ = true;
    }

    if (db_.isOpen() && prepareInsert()) {
        insert_.bindValue(0, type);
        insert_.bindValue(1, static_cast<qlonglong>(value));
        if (insert_.exec()) return Outcome::Stored;
    }
    qDebug("failed to insert macro data");
    ++failures_;
    return Outcome::Failed;
}
