// Python scripts through the engine's exports: check_script, the script action, and stopping
// the engine while a script runs.
#include "worker_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace testing_support;
using namespace worker_tests;

namespace {

// Captures what the process writes to one of its standard streams while it lives.
class StreamCapture {
public:
    explicit StreamCapture(int fd) : fd_(fd) {
        file_.open();
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        ::dup2(file_.handle(), fd_);
    }
    ~StreamCapture() { restore(); }
    QByteArray text() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    int fd_;
    int saved_ = -1;
    QTemporaryFile file_;
};

} // namespace

class TestWorkerScripts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { vsim_reset(); }
    void cleanup();

    void checkScriptResult_data();
    void checkScriptResult();
    void checkScriptOfNothing();
    void eachCheckHasAFreshInterpreter();
    void outputGoesToStandardError();
    void scriptActionsDoNotShareVariables();
    void failingScriptActionLeavesTheWorkerRunning_data();
    void failingScriptActionLeavesTheWorkerRunning();
    void stopInterruptsARunningScript_data();
    void stopInterruptsARunningScript();
    void stopLeavesAScriptStuckInACallBehind();
    void interpreterIsImportedThroughFunctionsOnly();

private:
    Tables& newTables() {
        tables_.push_back(std::make_unique<Tables>());
        return *tables_.back();
    }
    // A Python string literal naming a file in the temporary folder.
    QByteArray pathOf(const QString& name) const {
        return "r'" + QDir(dir_.path()).filePath(name).toUtf8() + "'";
    }
    QByteArray touch(const QString& name) const {
        return "open(" + pathOf(name) + ", 'w').close()\n";
    }
    bool exists(const QString& name) const { return QFile::exists(dir_.filePath(name)); }

    EngineExports engine_;
    std::vector<std::unique_ptr<Tables>> tables_;
    QTemporaryDir dir_;
};

void TestWorkerScripts::initTestCase() {
    QVERIFY2(engine_.module.loaded(), qPrintable(engine_.module.error()));
    QVERIFY(engine_.resolve());
    QVERIFY(dir_.isValid());
}

void TestWorkerScripts::cleanup() {
    engine_.stop();
    tables_.clear();
    vsim_reset();
}

void TestWorkerScripts::checkScriptResult_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("result");
    QTest::newRow("print(1)") << QByteArray("print(1)") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("non-ASCII source") << QByteArray("s = 'Привет'\nassert len(s) == 6\n") << 0;
    QTest::newRow("1/0") << QByteArray("1/0") << -1;
    QTest::newRow("syntax error") << QByteArray("def f(:\n    pass\n") << -1;
    QTest::newRow("KeyboardInterrupt raised") << QByteArray("raise KeyboardInterrupt") << -1;
    QTest::newRow("sys.exit(0)") << QByteArray("import sys\nsys.exit(0)\n") << 0;
    QTest::newRow("sys.exit(3)") << QByteArray("import sys\nsys.exit(3)\n") << -1;
    QTest::newRow("sys.exit()") << QByteArray("import sys\nsys.exit()\n") << 0;
    QTest::newRow("sys.exit(None)") << QByteArray("import sys\nsys.exit(None)\n") << 0;
    QTest::newRow("sys.exit(message)") << QByteArray("import sys\nsys.exit('no')\n") << -1;
    QTest::newRow("sys.exit(huge)") << QByteArray("import sys\nsys.exit(2**100)\n") << -1;
    QTest::newRow("SystemExit(0) from a function")
        << QByteArray("def leave():\n    raise SystemExit(0)\nleave()\nprint('never')\n") << 0;
    QTest::newRow("exit after a failure was caught")
        << QByteArray("try:\n    1/0\nexcept ZeroDivisionError:\n    pass\nraise SystemExit\n")
        << 0;
}

void TestWorkerScripts::checkScriptResult() {
    QFETCH(QByteArray, script);
    QFETCH(int, result);
    QCOMPARE(engine_.checkScript(script.constData()), result);
}

void TestWorkerScripts::checkScriptOfNothing() {
    QCOMPARE(engine_.checkScript(nullptr), -1);
}

void TestWorkerScripts::eachCheckHasAFreshInterpreter() {
    QCOMPARE(engine_.checkScript("shared = 42\nimport sys\nsys.marker = 1\n"), 0);
    QCOMPARE(engine_.checkScript("shared"), -1);
    QCOMPARE(engine_.checkScript("import sys\nassert not hasattr(sys, 'marker')\n"), 0);
}

void TestWorkerScripts::outputGoesToStandardError() {
    StreamCapture out(STDOUT_FILENO);
    StreamCapture err(STDERR_FILENO);
    QCOMPARE(engine_.checkScript("print('printed-by-script')"), 0);
    QCOMPARE(engine_.checkScript("1/0"), -1);
    QCOMPARE(engine_.checkScript("import sys\nsys.exit('exit-message')\n"), -1);
    const QByteArray errText = err.text(), outText = out.text();
    QVERIFY2(errText.contains("printed-by-script"), errText.constData());
    QVERIFY2(errText.contains("ZeroDivisionError"), errText.constData());
    QVERIFY2(errText.contains("exit-message"), errText.constData());
    QVERIFY2(!outText.contains("printed-by-script"), outText.constData());
}

void TestWorkerScripts::scriptActionsDoNotShareVariables() {
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    Tables::setScript(t.binding(p, kF1.scan, ENGINE_ACTION_SCRIPT),
                      "shared = 'first'\n" + touch("first-ran"));
    Tables::setScript(t.binding(p, kF2.scan, ENGINE_ACTION_SCRIPT),
                      "try:\n    shared\n    r = 'shared'\nexcept NameError:\n    r = 'fresh'\n"
                      "open(" +
                          pathOf("second-") + " + r, 'w').close()\n");
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(tap(kF2));
    QTRY_VERIFY_WITH_TIMEOUT(exists("second-fresh") || exists("second-shared"), 20000);
    QVERIFY(exists("first-ran"));
    QVERIFY(exists("second-fresh"));
}

void TestWorkerScripts::failingScriptActionLeavesTheWorkerRunning_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("sys.exit(3)") << QByteArray("import sys\nsys.exit(3)\n");
    QTest::newRow("sys.exit(0)") << QByteArray("import sys\nsys.exit(0)\n");
    QTest::newRow("1/0") << QByteArray("1/0\n");
    QTest::newRow("syntax error") << QByteArray("def (\n");
}

void TestWorkerScripts::failingScriptActionLeavesTheWorkerRunning() {
    QFETCH(QByteArray, script);
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    Tables::setScript(t.binding(p, kF1.scan, ENGINE_ACTION_SCRIPT), script);
    bindMarker(t, p, kF2);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(tap(kF2));
    QVERIFY(vsim_wait_seen(2, 20000)); // this process is still alive, and so is the worker
    QCOMPARE(describeSeen(), markerLines());
}

void TestWorkerScripts::stopInterruptsARunningScript_data() {
    QTest::addColumn<QByteArray>("loop");
    QTest::newRow("while True: pass") << QByteArray("while True:\n    pass\n");
    QTest::newRow("catches the first interrupt")
        << QByteArray("try:\n    while True:\n        pass\nexcept KeyboardInterrupt:\n    pass\n"
                      "while True:\n    pass\n");
    QTest::newRow("short sleeps") << QByteArray("import time\nwhile True:\n    time.sleep(0.01)\n");
}

void TestWorkerScripts::stopInterruptsARunningScript() {
    QFETCH(QByteArray, loop);
    const QString started = QStringLiteral("started-%1").arg(QTest::currentDataTag());
    Tables& t = newTables();
    Tables::setScript(t.binding(t.profile(QString(), 1), kF1.scan, ENGINE_ACTION_SCRIPT),
                      touch(started) + loop);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QTRY_VERIFY_WITH_TIMEOUT(exists(started), 20000);

    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // The worker has ended and finalised its interpreter: a check can start one at once.
    QCOMPARE(engine_.checkScript("pass"), 0);
}

void TestWorkerScripts::stopLeavesAScriptStuckInACallBehind() {
    // A blocking call cannot be interrupted: the stop returns anyway and the stray worker
    // finishes on its own. The interrupt still ends the script once the call returns.
    Tables& first = newTables();
    Tables::setScript(first.binding(first.profile(QString(), 1), kF1.scan, ENGINE_ACTION_SCRIPT),
                      touch("stray-started") + "import time\ntime.sleep(8)\n" +
                          touch("stray-after-sleep"));
    engine_.start(first.head());
    QVERIFY(tap(kF1));
    QTRY_VERIFY_WITH_TIMEOUT(exists("stray-started"), 20000);
    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));

    // A new run shares nothing with the stray worker: its macros play at once.
    Tables& second = newTables();
    auto* p = second.profile(QString(), 1);
    bindMarker(second, p, kF1);
    Tables::setScript(second.binding(p, kF2.scan, ENGINE_ACTION_SCRIPT),
                      touch("stopped-run-script"));
    engine_.start(second.head());
    QVERIFY(tap(kF1));
    QVERIFY(vsim_wait_seen(2, 5000));
    // The stray still holds the interpreter: a check gives up rather than start a second one.
    QCOMPARE(engine_.checkScript("pass"), -1);
    // A script action waits for it, and the stop still ends that wait.
    QVERIFY(tap(kF2));
    timer.restart();
    engine_.stop();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));

    Tables& third = newTables();
    Tables::setScript(third.binding(third.profile(QString(), 1), kF3.scan, ENGINE_ACTION_SCRIPT),
                      touch("third-run-script"));
    engine_.start(third.head());
    QVERIFY(tap(kF3));
    QTRY_VERIFY_WITH_TIMEOUT(exists("third-run-script"), 30000); // once the stray has let go
    QVERIFY(!exists("stray-after-sleep"));  // interrupted as soon as its call returned
    QVERIFY(!exists("stopped-run-script")); // the stopped run's job never ran
    engine_.stop();
    QCOMPARE(engine_.checkScript("pass"), 0);
}

void TestWorkerScripts::interpreterIsImportedThroughFunctionsOnly() {
    // The Windows build imports the interpreter through a list of functions: the engine must
    // not use any of its data symbols (exception objects, None, ...).
    auto symbols = [](const QStringList& args) {
        QProcess nm;
        nm.start(QStringLiteral("nm"), args);
        nm.waitForFinished(30000);
        QMap<QString, QString> out; // name -> type letter
        for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n')) {
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            if (f.size() >= 2) out.insert(f.last().section('@', 0, 0), f[f.size() - 2]);
        }
        return out;
    };
    const auto python = symbols({"-D", "--defined-only", QStringLiteral(VORNIK_PYTHON_LIBRARY)});
    const auto engine =
        symbols({"-D", "--undefined-only", programDir() + QStringLiteral("/engine.so")});
    QVERIFY(!python.isEmpty() && !engine.isEmpty());
    QStringList used, data;
    for (auto it = engine.begin(); it != engine.end(); ++it) {
        if (!python.contains(it.key())) continue;
        used << it.key();
        if (python[it.key()] != QLatin1String("T")) data << it.key();
    }
    QVERIFY(used.contains("PyRun_StringFlags"));
    QVERIFY2(data.isEmpty(), qPrintable(data.join(' ')));
}

QTEST_GUILESS_MAIN(TestWorkerScripts)
#include "test_worker_scripts.moc"
