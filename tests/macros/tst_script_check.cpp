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
    void stoppedWhileRunning_data();
    void stoppedWhileRunning();
    void withoutCheckFunction();
    void withoutHelper();
    void withoutPythonRuntime();

private:
    // Keeps the engine loaded as long as the test object lives. check_ points into this module and
    // must not be used after it is gone.
    Module engine_{QStringLiteral("engine")};
    check_script_fn check_ = nullptr;
};

// Runs once before the tests. If the engine or its function is missing, QtTest skips the other
// tests, so they can rely on check_ being set.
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
    // Six bytes in UTF-8 but three characters. The assert holds only if the engine decodes the
    // script as UTF-8.
    QTest::newRow("non-ascii") << QByteArray("s = '\xd0\xbf\xd1\x80\xd0\xb8'\nassert len(s) == 3\n")
                               << 0;
    QTest::newRow("exception") << QByteArray("1/0") << -1;
    QTest::newRow("syntax error") << QByteArray("print(\"it\"s\")") << -1;
    QTest::newRow("exit code 3") << QByteArray("import sys\nsys.exit(3)") << -1;
    // The process ends with code 0 but without completing the run. An exit code of 0 alone must
    // therefore not be taken for success.
    QTest::newRow("ending the process is no pass") << QByteArray("import os\nos._exit(0)") << -1;
}

void TestScriptCheck::results() {
    QFETCH(QByteArray, script);
    QFETCH(int, result);
    const script_check::Outcome out = script_check::run(check_, programDir(), script);
    QCOMPARE(out.result, result);
    // These flags separate a script that failed by itself from a run that was stopped or could not
    // take place. They must be false even where the result is -1.
    QVERIFY(!out.stopped);
    QVERIFY(!out.helperMissing);
    QVERIFY(!out.runtimeMissing);
    QVERIFY(out.elapsedMs >= 0);
}

void TestScriptCheck::stoppedWhileRunning_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("result");
    // Longer than any fixed limit would let it: it runs until it is stopped.
    QTest::newRow("endless loop: stopped, no error until then")
        << QByteArray("while True: pass\n") << true << 0;
    QTest::newRow("typing for a while: stopped, no error until then")
        << QByteArray("import time\nfor i in range(600):\n    time.sleep(0.1)\n") << true << 0;
    // The division fails at once, so the sleep after it is never reached and the test ends without
    // being stopped.
    QTest::newRow("an error before the stop: failed")
        << QByteArray("import time\n1/0\ntime.sleep(60)\n") << false << -1;
}

void TestScriptCheck::stoppedWhileRunning() {
    QFETCH(QByteArray, script);
    QFETCH(bool, stopped);
    QFETCH(int, result);
    script_check::Test test(check_, programDir());
    QList<script_check::Outcome> outcomes;
    connect(&test, &script_check::Test::finished, this,
            [&](const script_check::Outcome& o) { outcomes << o; });
    test.start(script);
    QVERIFY(test.running());
    if (stopped) {
        // Long enough to show that a running script is left alone: no outcome may arrive and the
        // time must keep counting.
        QTest::qWait(1500);
        QVERIFY(outcomes.isEmpty());
        QVERIFY(test.running());
        QVERIFY(test.elapsedMs() >= 1500);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1, 20000);
    }
    // In the failed row the test is already over, and stopping it again must not produce a second
    // outcome.
    test.stop();
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].stopped, stopped);
    QCOMPARE(outcomes[0].result, result);
    if (stopped) QVERIFY(outcomes[0].elapsedMs >= 1500);
    QVERIFY(!test.running());
    // Leaves time for a surplus signal to arrive before the outcomes are counted again.
    QTest::qWait(100);
    QCOMPARE(outcomes.size(), 1); // once per test
    // The helper is gone: the next test runs normally.
    test.start("print(2)");
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, 20000);
    QCOMPARE(outcomes[1].result, 0);
    QVERIFY(!outcomes[1].stopped);
}

void TestScriptCheck::withoutCheckFunction() {
    // Without a function to call, the result is -2, distinct from the -1 of a failed script.
    QCOMPARE(script_check::run(nullptr, programDir(), "print(1)").result, -2);
}

void TestScriptCheck::withoutHelper() {
    QTemporaryDir empty;
    const script_check::Outcome out = script_check::run(check_, empty.path(), "print(1)");
    // The result is -1 as for a script error, so a caller has to look at helperMissing to tell the
    // two apart.
    QCOMPARE(out.result, -1);
    QVERIFY(!out.stopped);
    QVERIFY(out.helperMissing);
}

void TestScriptCheck::withoutPythonRuntime() {
    // A program folder whose runtime lacks the calls the engine makes: the test says that no
    // runtime was found, which is no failure of the script.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Helper and engine are both copied, so the runtime is the only thing wrong with this folder
    // and helperMissing must stay false.
    for (const QString& file :
         {script_check::helperFileName(programDir()), script_check::engineFileName(programDir())})
        QVERIFY(QFile::copy(file, folder.filePath(QFileInfo(file).fileName())));
    // Copied under the file name of the Python library, so that a runtime is found there but lacks
    // the needed calls.
    QVERIFY(QFile::copy(QStringLiteral(VORNIK_RUNTIME_LACKING_CALLS),
                        folder.filePath(QStringLiteral("libpython3.11.so.1.0"))));
    const script_check::Outcome out = script_check::run(check_, folder.path(), "print(1)");
    QCOMPARE(out.result, -1);
    QVERIFY(out.runtimeMissing);
    QVERIFY(!out.helperMissing);
    QVERIFY(!out.stopped);
}

QTEST_GUILESS_MAIN(TestScriptCheck)
#include "tst_script_check.moc"
