// One test run of a script through the engine, in the helper process.

#include "modules.h"
#include "script_check.h"

#include <QTemporaryDir>
#include <QtTest>

using testing_support::Module;
using testing_support::programDir;

class TestScriptCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void results_data();
    void results();
    void endlessScriptIsStopped();
    void withoutCheckFunction();
    void withoutHelper();

private:
    Module engine_{QStringLiteral("engine")};
    check_script_fn check_ = nullptr;
};

void TestScriptCheck::initTestCase() {
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    check_ = engine_.resolve<check_script_fn>("check_script");
    QVERIFY(check_);
}

void TestScriptCheck::results_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("print") << QByteArray("print(1)\n") << 0;
    QTest::newRow("single quote inside double quotes") << QByteArray("print(\"it's\")") << 0;
    QTest::newRow("non-ascii") << QByteArray("s = '\xd0\xbf\xd1\x80\xd0\xb8'\nassert len(s) == 3\n")
                               << 0;
    QTest::newRow("exception") << QByteArray("1/0") << -1;
    QTest::newRow("syntax error") << QByteArray("print(\"it\"s\")") << -1;
    QTest::newRow("exit code 3") << QByteArray("import sys\nsys.exit(3)") << -1;
    QTest::newRow("ending the process is no pass") << QByteArray("import os\nos._exit(0)") << -1;
}

void TestScriptCheck::results() {
    QFETCH(QByteArray, script);
    QFETCH(int, result);
    const script_check::Outcome out = script_check::run(check_, programDir(), script);
    QCOMPARE(out.result, result);
    QVERIFY(!out.timedOut);
    QVERIFY(!out.helperMissing);
    QVERIFY(out.elapsedMs >= 0);
}

void TestScriptCheck::endlessScriptIsStopped() {
    const script_check::Outcome out =
        script_check::run(check_, programDir(), "while True: pass\n", 1500);
    QCOMPARE(out.result, -1);
    QVERIFY(out.timedOut);
    // The process is gone: a second test runs normally.
    QCOMPARE(script_check::run(check_, programDir(), "print(2)").result, 0);
}

void TestScriptCheck::withoutCheckFunction() {
    QCOMPARE(script_check::run(nullptr, programDir(), "print(1)").result, -2);
}

void TestScriptCheck::withoutHelper() {
    QTemporaryDir empty;
    const script_check::Outcome out = script_check::run(check_, empty.path(), "print(1)");
    QCOMPARE(out.result, -1);
    QVERIFY(!out.timedOut);
    QVERIFY(out.helperMissing);
}

QTEST_GUILESS_MAIN(TestScriptCheck)
#include "tst_script_check.moc"
