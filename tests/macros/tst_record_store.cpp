// The recorder's reports as rows of a macro's steps table.

#include "config_database.h"
#include "event_names.h"
#include "record_store.h"

#include "../core/log_capture.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using testing_support::code;
using testing_support::release;
using testing_support::sysRelease;

using Rows = QList<QPair<int, uint>>; // (type, code) in id order
// Lets the type serve as a column of test data, which QtTest handles through the meta type system.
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

    // Folder and database are made in init() and deleted in cleanup(), so each test and each data
    // row begins with a fresh file.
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
    // A missing row gives -1, and the creation of the steps table on the next line is then
    // expected to fail the set-up.
    id_ = db_->macroIdByName(QStringLiteral("m")).value_or(-1);
    QVERIFY(db_->createStepsTable(id_));
}

void TestRecordStore::cleanup() {
    // The database goes first: deleting the QTemporaryDir removes the folder, and the file in it
    // should be closed by then.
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

// A report is a single number. With bit 31 set it is a pause whose length is in the lower bits, so
// kDelay | 80 becomes the row (0, 80). Otherwise it is a code and becomes a row of type 1.
void TestRecordStore::reports_data() {
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<Rows>("expected");
    QTest::newRow("ctrl+c with delays")
        << Reports{code("LCtrl+C"), codes::kDelay | 80, release("LCtrl+C")}
        << Rows{{1, code("LCtrl+C")}, {0, 80}, {1, release("LCtrl+C")}};
    QTest::newRow("without delays") << Reports{code("LCtrl+C"), release("LCtrl+C")}
                                    << Rows{{1, code("LCtrl+C")}, {1, release("LCtrl+C")}};
    // The first four reports, two releases and two pauses, come before any press and leave no row.
    // The button press opens the recording, and from there on the pause of 48 and the release are
    // kept.
    QTest::newRow("release and pause before the first press are dropped")
        << Reports{release(codes::kLeftButton), codes::kDelay | 256, sysRelease("LMENU"),
                   codes::kDelay | 32,          codes::kLeftButton,  codes::kDelay | 48,
                   release(codes::kLeftButton)}
        << Rows{{1, codes::kLeftButton}, {0, 48}, {1, release(codes::kLeftButton)}};
    QTest::newRow("a release after the first press is kept")
        << Reports{code("A"), release("B")} << Rows{{1, code("A")}, {1, release("B")}};
    QTest::newRow("longest pause")
        << Reports{codes::kWheelForward, codes::kDelay | 0xFFFF, codes::kWheelBackward}
        << Rows{{1, codes::kWheelForward}, {0, 0xFFFF}, {1, codes::kWheelBackward}};
    // 0x7FFFFFFF is the largest number with bit 31 clear, so it must still be stored as a code and
    // not as a pause.
    QTest::newRow("codes stored unsigned")
        << Reports{0x4000020, 0x7FFFFFFF} << Rows{{1, 0x4000020}, {1, 0x7FFFFFFF}};
    // The start in the middle removes the A already stored. It also makes the store wait for a
    // press again, so the release of A is dropped and D becomes the first row.
    QTest::newRow("a new start forgets the first press")
        << Reports{code("A"), codes::kNoCode, release("A"), code("D")} << Rows{{1, code("D")}};
}

void TestRecordStore::reports() {
    QFETCH(Reports, reports);
    QFETCH(Rows, expected);
    RecordStore store;
    // The store is given the file name and not the connection, so it works over a connection of
    // its own beside db_.
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    QCOMPARE(store.store(RecordStore::kStart), RecordStore::Outcome::Started);
    // Outcomes are not checked one by one, since a dropped report is no error. The rows and the
    // failure count tell the result.
    for (uint r : reports) store.store(r);
    QCOMPARE(rows(), expected);
    QCOMPARE(store.failures(), 0);
}

void TestRecordStore::startEmptiesTheTable() {
    // Two old rows, so that the empty table found later is the work of the start report.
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
    // 0 marks the end of a recording. It adds no row, and the step stored before it stays.
    QCOMPARE(store.store(0), RecordStore::Outcome::Finished);
    QCOMPARE(rows(), (Rows{{1, 0x1E}}));
}

void TestRecordStore::lostStepsAreCounted() {
    LogCapture log;
    RecordStore store;
    QVERIFY(store.open(db_->handle().databaseName(), id_));
    // Dropped after open(), which would otherwise have made the table itself. Each of the three
    // writes below then fails: emptying the table, the press and the pause, hence 3 failures.
    QVERIFY(db_->dropStepsTable(id_));
    store.store(RecordStore::kStart);
    QCOMPARE(store.store(0x1E), RecordStore::Outcome::Failed);
    // A pause of 16 ms. It is tried and not dropped, so the press before it counts as the first
    // press although it could not be stored.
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
    // The lock is held on db_'s connection and so shuts out the store's own. The call must come
    // back with Failed, and the next report after the rollback must be stored as usual.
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
