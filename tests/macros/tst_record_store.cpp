// The recorder's reports as rows of a macro's steps table.

#include "config_database.h"
#include "record_store.h"

#include "../core/log_capture.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using Rows = QList<QPair<int, uint>>; // (type, code) in id order
Q_DECLARE_METATYPE(Rows)
using Reports = QList<uint>;
Q_DECLARE_METATYPE(Reports)

class TestRecordStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void reports_data();
    void reports();
    void startEmptiesTheTable();
    void finishedStoresNothing();
    void lostStepsAreCounted();
    void lockedDatabaseCostsAStepNotTheHook();

private:
    Rows rows() const;

    QTemporaryDir* dir_ = nullptr;
    ConfigDatabase* db_ = nullptr;
    qint64 id_ = 0;
};

void TestRecordStore::init() {
    dir_ = new QTemporaryDir;
    QDir(dir_->path()).mkpath(QStringLiteral("config"));
    db_ = new ConfigDatabase;
    QCOMPARE(db_->initDatabase(dir_->path()), 0);
    QVERIFY(db_->insertMacro(QStringLiteral("m")));
    id_ = db_->macroIdByName(QStringLiteral("m")).value_or(-1);
    QVERIFY(db_->createStepsTable(id_));
}

void TestRecordStore::cleanup() {
    delete db_;
    delete dir_;
}

Rows TestRecordStore::rows() const {
    Rows out;
    const auto steps = db_->selectSteps(id_);
    if (steps)
        for (const StepRow& r : *steps) out << qMakePair(r.type, uint(r.code));
    return out;
}

void TestRecordStore::reports_data() {
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<Rows>("expected");
    QTest::newRow("ctrl+c with delays")
        << Reports{0x1002E, 0x80000050, 0x101002E} << Rows{{1, 0x1002E}, {0, 0x50}, {1, 0x101002E}};
    QTest::newRow("without delays")
        << Reports{0x1002E, 0x101002E} << Rows{{1, 0x1002E}, {1, 0x101002E}};
    QTest::newRow("release and pause before the first press are dropped")
        << Reports{0x1000201, 0x80000100, 0x2000038, 0x80000020, 0x201, 0x80000030, 0x1000201}
        << Rows{{1, 0x201}, {0, 0x30}, {1, 0x1000201}};
    QTest::newRow("a release after the first press is kept")
        << Reports{0x1E, 0x1000030} << Rows{{1, 0x1E}, {1, 0x1000030}};
    QTest::newRow("longest pause")
        << Reports{0x282, 0x8000FFFF, 0x292} << Rows{{1, 0x282}, {0, 0xFFFF}, {1, 0x292}};
    QTest::newRow("codes stored unsigned")
        << Reports{0x4000020, 0x7FFFFFFF} << Rows{{1, 0x4000020}, {1, 0x7FFFFFFF}};
    QTest::newRow("a new start forgets the first press")
        << Reports{0x1E, 0xFFFFFFFF, 0x100001E, 0x20} << Rows{{1, 0x20}};
}

void TestRecordStore::reports() {
    QFETCH(Reports, reports);
    QFETCH(Rows, expected);
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    QCOMPARE(store.store(RecordStore::kStart), RecordStore::Outcome::Started);
    for (uint r : reports) store.store(r);
    QCOMPARE(rows(), expected);
    QCOMPARE(store.failures(), 0);
}

void TestRecordStore::startEmptiesTheTable() {
    QVERIFY(db_->insertStep(id_, 1, 0x1E));
    QVERIFY(db_->insertStep(id_, 0, 10));
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    // 0xFFFFFFFF carries bit 31 as well: it must not become a pause of 0x7FFFFFFF ms.
    QCOMPARE(store.store(0xFFFFFFFFu), RecordStore::Outcome::Started);
    QVERIFY(!store.recordStarted());
    QCOMPARE(rows(), Rows{});
}

void TestRecordStore::finishedStoresNothing() {
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    store.store(RecordStore::kStart);
    QCOMPARE(store.store(0x1E), RecordStore::Outcome::Stored);
    QCOMPARE(store.store(0), RecordStore::Outcome::Finished);
    QCOMPARE(rows(), (Rows{{1, 0x1E}}));
}

void TestRecordStore::lostStepsAreCounted() {
    LogCapture log;
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    QVERIFY(db_->dropStepsTable(id_));
    store.store(RecordStore::kStart);
    QCOMPARE(store.store(0x1E), RecordStore::Outcome::Failed);
    QCOMPARE(store.store(0x80000010), RecordStore::Outcome::Failed);
    QCOMPARE(store.failures(), 3);
    QCOMPARE(log.texts(), (QStringList{QStringLiteral("failed to truncate table macro_data"),
                                       QStringLiteral("failed to insert macro data"),
                                       QStringLiteral("failed to insert macro data")}));
    // Opened again, the store makes the missing table and counts afresh.
    store.close();
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    store.store(RecordStore::kStart);
    QCOMPARE(store.store(0x1E), RecordStore::Outcome::Stored);
    QCOMPARE(store.failures(), 0);
    QCOMPARE(rows(), (Rows{{1, 0x1E}}));
}

void TestRecordStore::lockedDatabaseCostsAStepNotTheHook() {
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    store.store(RecordStore::kStart);
    QSqlQuery lock(db_->handle());
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QCOMPARE(store.store(0x1E), RecordStore::Outcome::Failed);
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(store.store(0x30), RecordStore::Outcome::Stored);
    QCOMPARE(store.failures(), 1);
    QCOMPARE(rows(), (Rows{{1, 0x30}}));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_record_store.moc"
