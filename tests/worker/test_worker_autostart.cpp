// The autostart entry through get_run and set_run, observed through the simulated desktop's
// copy of the value.
#include "worker_support.h"

#include <QtTest>

using namespace testing_support;
using namespace worker_tests;

namespace {

// Checks the engine's set_run and get_run against the value the simulated desktop holds, which the
// tests plant and read directly, so an error shared by both exports would still show. Each _data
// slot supplies the rows for the slot of the same name. The simulated value is shared by the whole
// process, hence the reset before and after each row; the exports are resolved once, before the
// first test.
constexpr uint32_t kString = 1, kBinary = 3, kDword = 4;

struct Value {
    bool exists = false;
    uint32_t type = 0;
    QByteArray data;
};

// Asks twice: the call without a buffer tells whether the value exists and how long it is, the
// second fills a buffer of that size. A missing value comes back as a default Value with empty
// data.
Value storedValue() {
    Value v;
    size_t length = 0;
    if (!vsim_autostart_get(&v.type, nullptr, 0, &length)) return v;
    v.exists = true;
    v.data.resize(int(length));
    vsim_autostart_get(&v.type, v.data.data(), length, &length);
    return v;
}

// The data set_run must write for text: UTF-16LE with its NUL, and one more zero unit.
QByteArray expectedData(const QString& text) {
    QByteArray out;
    // Low byte first: 'A' gives 41 00, and U+1F5B1, held as the pair D83D DDB1, gives 3D D8 B1 DD.
    for (QChar c : text) out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out + QByteArray(4, '\0');
}

} // namespace

class TestWorkerAutostart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }

    void setRunStoresTheCommandLine_data();
    void setRunStoresTheCommandLine();
    void setRunNullDeletesTheValue_data();
    void setRunNullDeletesTheValue();
    void getRunReadsAnyValueThatFits_data();
    void getRunReadsAnyValueThatFits();
    void runKeyUnavailable();

private:
    EngineExports engine_;
};

// If this fails, Qt Test skips the test functions, so none calls an unresolved export.
void TestWorkerAutostart::initTestCase() {
    QVERIFY2(engine_.module.loaded(), qPrintable(engine_.module.error()));
    QVERIFY(engine_.resolve());
}

void TestWorkerAutostart::setRunStoresTheCommandLine_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<bool>("replacesAValue");
    QTest::newRow("empty text") << QByteArray("") << false;
    QTest::newRow("ASCII") << QByteArray("\"C:/Program Files/vornik/vornik.exe\" /min") << false;
    QTest::newRow("Cyrillic and a pair of surrogates")
        << QString("C:/Программы/Мышь \U0001F5B1/vornik.exe /min").toUtf8() << false;
    QTest::newRow("invalid UTF-8 becomes U+FFFD") << QByteArray("C:/\xff\xfe/x.exe") << false;
    QTest::newRow("replaces an earlier value") << QByteArray("C:/new.exe /min") << true;
}

void TestWorkerAutostart::setRunStoresTheCommandLine() {
    QFETCH(QByteArray, utf8);
    QFETCH(bool, replacesAValue);
    if (replacesAValue) vsim_autostart_set(kDword, "\1\0\0\0", 4);
    // Even the empty row passes a non-null pointer, so it must store four zero bytes and not
    // delete the value.
    QCOMPARE(engine_.setRun(utf8.constData()), 0);
    const Value v = storedValue();
    QVERIFY(v.exists);
    QCOMPARE(v.type, kString);
    QCOMPARE(v.data, expectedData(QString::fromUtf8(utf8)));
    QCOMPARE(engine_.getRun(), 1);
}

void TestWorkerAutostart::setRunNullDeletesTheValue_data() {
    QTest::addColumn<bool>("valueBefore");
    QTest::addColumn<int>("result");
    // Deleting what is not there reports -1, although the outcome is the same: no value.
    QTest::newRow("no value") << false << -1;
    QTest::newRow("a value") << true << 0;
}

void TestWorkerAutostart::setRunNullDeletesTheValue() {
    QFETCH(bool, valueBefore);
    QFETCH(int, result);
    if (valueBefore) QCOMPARE(engine_.setRun("C:/vornik.exe /min"), 0);
    QCOMPARE(engine_.setRun(nullptr), result);
    QVERIFY(!storedValue().exists);
    QCOMPARE(engine_.getRun(), 0);
}

void TestWorkerAutostart::getRunReadsAnyValueThatFits_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::newRow("no value") << false << 0u << 0 << 0;
    QTest::newRow("string") << true << kString << 10 << 1;
    QTest::newRow("string without data") << true << kString << 0 << 1;
    QTest::newRow("number") << true << kDword << 4 << 1;
    QTest::newRow("binary, 4092 bytes") << true << kBinary << 4092 << 1;
    // The limit counts bytes, whatever the type: 4092 still reads as 1, while 4093 reads as 0,
    // just like a missing value.
    QTest::newRow("string, 4092 bytes") << true << kString << 4092 << 1;
    QTest::newRow("string, 4093 bytes") << true << kString << 4093 << 0;
    QTest::newRow("binary, 10000 bytes") << true << kBinary << 10000 << 0;
}

void TestWorkerAutostart::getRunReadsAnyValueThatFits() {
    QFETCH(bool, exists);
    QFETCH(uint, type);
    QFETCH(int, length);
    QFETCH(int, result);
    const QByteArray data(length, 'a');
    if (exists) vsim_autostart_set(type, data.constData(), data.size());
    QCOMPARE(engine_.getRun(), result);
    QCOMPARE(storedValue().data, exists ? data : QByteArray()); // reading changes nothing
}

void TestWorkerAutostart::runKeyUnavailable() {
    // Planted while the key is available, so the last two checks can show that the failed calls
    // neither replaced nor deleted it.
    vsim_autostart_set(kString, "x\0\0\0", 4);
    vsim_set_run_key_available(0);
    // get_run has no separate error result here: an unavailable key reads as 0, whereas set_run
    // reports -1 for storing and deleting alike.
    QCOMPARE(engine_.getRun(), 0);
    QCOMPARE(engine_.setRun("C:/vornik.exe"), -1);
    QCOMPARE(engine_.setRun(nullptr), -1);
    vsim_set_run_key_available(1);
    QCOMPARE(storedValue().data, QByteArray("x\0\0\0", 4));
    QCOMPARE(engine_.getRun(), 1);
}

QTEST_GUILESS_MAIN(TestWorkerAutostart)
#include "test_worker_autostart.moc"
