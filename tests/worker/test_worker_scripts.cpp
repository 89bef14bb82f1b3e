// Python scripts through the engine's exports: check_script, the script action, and stopping
// the engine while a script runs.
#include "worker_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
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
    void eachScriptStartsOnACleanSlate_data();
    void eachScriptStartsOnACleanSlate();
    void exitAfterBuiltinsWereRebound();
    void compiledModulesImport_data();
    void compiledModulesImport();
    void daemonThreadLeftBehindWakesSafely();
    void ordinaryThreadLeftBehindBlocksNothing_data();
    void ordinaryThreadLeftBehindBlocksNothing();
    void checkInAProcessOfItsOwn_data();
    void checkInAProcessOfItsOwn();
    void outputGoesToStandardError();
    void scriptActionsDoNotShareVariables();
    void failingScriptActionLeavesTheWorkerRunning_data();
    void failingScriptActionLeavesTheWorkerRunning();
    void stopInterruptsARunningScript_data();
    void stopInterruptsARunningScript();
    void stopLeavesAScriptStuckInACallBehind();
    void engineLibraryDoesNotLinkTheRuntime();
    void withoutARuntimeOnlyScriptsFail();
    void forkedCopyEndsWithItsScript_data();
    void forkedCopyEndsWithItsScript();
    void globalsOfEachRunAreFreed();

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
    QByteArray contents(const QString& name) const {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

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

void TestWorkerScripts::eachScriptStartsOnACleanSlate_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("variable") << QByteArray("shared = 42\n") << QByteArray("shared\n");
    QTest::newRow("function") << QByteArray("def helper():\n    return 1\n")
                              << QByteArray("helper()\n");
    QTest::newRow("import binds no name in the next script")
        << QByteArray("import json\n") << QByteArray("json.dumps(1)\n");
}

void TestWorkerScripts::eachScriptStartsOnACleanSlate() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    // Without the first script the second fails: what it needs must not survive it.
    engine_.checkScript(first.constData());
    QCOMPARE(engine_.checkScript(second.constData()), -1);
    // Each script is a program of its own: __main__, with nothing but the usual names.
    QCOMPARE(engine_.checkScript("import __main__, sys\n"
                                 "assert __name__ == '__main__'\n"
                                 "assert sys.modules['__main__'] is __main__\n"
                                 "assert vars(__main__) is globals()\n"
                                 "assert not [n for n in globals() if not n.startswith('__')"
                                 " and n not in ('__main__', 'sys')]\n"),
             0);
}

void TestWorkerScripts::exitAfterBuiltinsWereRebound() {
    // The builtins module outlives a script; the runner keeps the exit type it started with, so
    // an exit is still an end and never reaches the interpreter's own handling (which would
    // end the process).
    QCOMPARE(engine_.checkScript("import builtins, sys\nsys.saved = builtins.SystemExit\n"
                                 "builtins.SystemExit = ValueError\nbuiltins.int = str\n"),
             0);
    QCOMPARE(engine_.checkScript("import sys\nsys.exit(0)\n"), 0);
    QCOMPARE(engine_.checkScript("import sys\nsys.exit(5)\n"), -1);
    QCOMPARE(engine_.checkScript("import builtins, sys\nbuiltins.SystemExit = sys.saved\n"
                                 "builtins.int = type(0)\ndel sys.saved\n"),
             0);
}

void TestWorkerScripts::compiledModulesImport_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("ctypes") << QByteArray("import ctypes\nassert ctypes.c_int(7).value == 7\n");
    QTest::newRow("sqlite3") << QByteArray(
        "import sqlite3\nassert sqlite3.connect(':memory:').execute('select 2').fetchone()"
        " == (2,)\n");
    QTest::newRow("ssl") << QByteArray("import ssl\nssl.create_default_context()\n");
    QTest::newRow("decimal") << QByteArray("import decimal\nimport _decimal\n");
    // Debian's python3-numpy: an installed package found through site.
    QTest::newRow("numpy") << QByteArray("import numpy\nassert int(numpy.arange(4).sum()) == 6\n");
}

void TestWorkerScripts::compiledModulesImport() {
    QFETCH(QByteArray, script);
    // Twice: the second check meets the module already imported.
    QCOMPARE(engine_.checkScript(script.constData()), 0);
    QCOMPARE(engine_.checkScript(script.constData()), 0);

    const QString ran = QStringLiteral("imported-%1").arg(QTest::currentDataTag());
    Tables& t = newTables();
    Tables::setScript(t.binding(t.profile(QString(), 1), kF1.scan, ENGINE_ACTION_SCRIPT),
                      script + touch(ran));
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QTRY_VERIFY_WITH_TIMEOUT(exists(ran), 20000);
}

void TestWorkerScripts::daemonThreadLeftBehindWakesSafely() {
    // The thread wakes while, or after, other scripts run: in the same living interpreter.
    QCOMPARE(engine_.checkScript("import threading, time\n"
                                 "def later():\n"
                                 "    time.sleep(0.3)\n"
                                 "    total = sum(i * i for i in range(100000))\n"
                                 "    open(" +
                                 pathOf("daemon-woke") +
                                 ", 'w').write(str(total))\n"
                                 "threading.Thread(target=later, daemon=True).start()\n"),
             0);
    QCOMPARE(engine_.checkScript("squares = [i * i for i in range(200000)]\n"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(contents("daemon-woke"), QByteArray("333328333350000"), 10000);
    QCOMPARE(engine_.checkScript("import gc\ngc.collect()\n"), 0);
}

void TestWorkerScripts::ordinaryThreadLeftBehindBlocksNothing_data() {
    QTest::addColumn<QByteArray>("loop");
    QTest::newRow("sleeping") << QByteArray("        time.sleep(0.01)\n");
    QTest::newRow("busy") << QByteArray("        sum(range(1000))\n");
}

void TestWorkerScripts::ordinaryThreadLeftBehindBlocksNothing() {
    QFETCH(QByteArray, loop);
    const QString flag = QStringLiteral("release-%1").arg(QTest::currentDataTag());
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    // A thread that outlives its script and the engine's stop, until the test lets it go.
    Tables::setScript(t.binding(p, kF1.scan, ENGINE_ACTION_SCRIPT),
                      "import os, threading, time\n"
                      "def loop():\n"
                      "    while not os.path.exists(" +
                          pathOf(flag) + "):\n" + loop +
                          "threading.Thread(target=loop, name='left-behind').start()\n");
    bindMarker(t, p, kF2);
    engine_.start(t.head());
    QVERIFY(tap(kF1));
    QVERIFY(tap(kF2));
    QVERIFY(vsim_wait_seen(2, 20000)); // the job after the script ran
    QCOMPARE(describeSeen(), markerLines());

    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(engine_.checkScript("pass"), 0);
    const char* alive = "import threading\n"
                        "assert 'left-behind' in [t.name for t in threading.enumerate()]\n";
    QCOMPARE(engine_.checkScript(alive), 0);

    QVERIFY(QFile(dir_.filePath(flag)).open(QIODevice::WriteOnly));
    QTRY_COMPARE(engine_.checkScript(alive), -1);
}

void TestWorkerScripts::checkInAProcessOfItsOwn_data() {
    QTest::addColumn<QString>("variable"); // set in the process's environment, unless empty
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QByteArray>("results");
    const QStringList twice{"pass", "pass"};
    // No standard library where PYTHONHOME points: the start fails ("init_fs_encoding").
    QTest::newRow("PYTHONHOME elsewhere")
        << "PYTHONHOME"
        << "/nonexistent" << twice << QByteArray("-1\n-1\nalive\n");
    // A package named like a part of the standard library, first on the path.
    QTest::newRow("PYTHONPATH with a broken encodings")
        << "PYTHONPATH"
        << "broken" << twice << QByteArray("-1\n-1\nalive\n");
    // A path that leads nowhere is merely skipped.
    QTest::newRow("PYTHONPATH elsewhere") << "PYTHONPATH"
                                          << "/nonexistent" << twice << QByteArray("0\n0\nalive\n");
    // Threads that never end neither hold up the checks nor the end of the process.
    const QString thread = QStringLiteral("import sys, threading, time\n"
                                          "def loop():\n    while True:\n        %1\n"
                                          "threading.Thread(target=loop%2).start()\n");
    QTest::newRow("busy thread at exit")
        << QString() << QString() << QStringList{thread.arg("pass", ""), "pass"}
        << QByteArray("0\n0\nalive\n");
    QTest::newRow("writing daemon thread at exit")
        << QString() << QString()
        << QStringList{thread.arg("sys.stderr.write('.')", ", daemon=True"), "pass"}
        << QByteArray("0\n0\nalive\n");
}

void TestWorkerScripts::checkInAProcessOfItsOwn() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QStringList, scripts);
    QFETCH(QByteArray, results);
    if (value == QLatin1String("broken")) {
        value = dir_.filePath(QStringLiteral("broken-path"));
        QVERIFY(QDir().mkpath(value + QStringLiteral("/encodings")));
        QFile init(value + QStringLiteral("/encodings/__init__.py"));
        QVERIFY(init.open(QIODevice::WriteOnly));
        init.write("raise ImportError('not the standard library')\n");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!variable.isEmpty()) env.insert(variable, value);
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(VORNIK_SCRIPT_CHECK_CHILD), scripts);
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill();
    QVERIFY(ended);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), results);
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
                      "import sys, time\nsys.stray = 'sleeping'\n" + touch("stray-started") +
                          "try:\n    time.sleep(2)\nexcept KeyboardInterrupt:\n"
                          "    sys.stray = 'interrupted'\n    raise\n" +
                          touch("stray-after-sleep"));
    engine_.start(first.head());
    QVERIFY(tap(kF1));
    QTRY_VERIFY_WITH_TIMEOUT(exists("stray-started"), 20000);
    QElapsedTimer timer;
    timer.start();
    engine_.stop();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));

    // Nothing waits for the stray: a new run's macros and scripts and a check run at once,
    // beside it in the same interpreter.
    QCOMPARE(engine_.checkScript("import sys\nassert sys.stray == 'sleeping'\n"), 0);
    Tables& second = newTables();
    auto* p = second.profile(QString(), 1);
    bindMarker(second, p, kF1);
    Tables::setScript(second.binding(p, kF2.scan, ENGINE_ACTION_SCRIPT),
                      touch("second-run-script"));
    engine_.start(second.head());
    QVERIFY(tap(kF1));
    QVERIFY(vsim_wait_seen(2, 5000));
    QVERIFY(tap(kF2));
    QTRY_VERIFY_WITH_TIMEOUT(exists("second-run-script"), 20000);
    engine_.stop();

    QTRY_COMPARE_WITH_TIMEOUT(
        engine_.checkScript("import sys\nassert sys.stray == 'interrupted'\n"), 0, 20000);
    QVERIFY(!exists("stray-after-sleep")); // interrupted as soon as its call returned
    QCOMPARE(engine_.checkScript("import sys\ndel sys.stray\n"), 0);
}

void TestWorkerScripts::engineLibraryDoesNotLinkTheRuntime() {
    // The runtime is loaded by the first script: the engine library neither needs it to load
    // nor refers to any of its symbols, functions or data.
    auto output = [](const QStringList& args) {
        QProcess tool;
        tool.start(args.first(), args.mid(1));
        tool.waitForFinished(30000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    };
    const QString engine = programDir() + QStringLiteral("/engine.so");
    const QString dynamic = output({"readelf", "-d", engine});
    QVERIFY2(dynamic.contains("NEEDED"), qPrintable(dynamic));
    QVERIFY2(!dynamic.contains("libpython"), qPrintable(dynamic));
    const QString undefined = output({"nm", "-D", "--undefined-only", engine});
    QVERIFY2(undefined.contains("dlopen") || undefined.contains("pthread"), qPrintable(undefined));
    QRegularExpression python(QStringLiteral("\\b_?Py[A-Za-z_]+"));
    QVERIFY2(!python.match(undefined).hasMatch(), qPrintable(python.match(undefined).captured()));
    // The runtime is there and works all the same.
    QCOMPARE(engine_.checkScript("import sys\nassert sys.version_info[:2] == (3, 11)\n"), 0);
}

void TestWorkerScripts::withoutARuntimeOnlyScriptsFail() {
    // A copy of the child in a folder of its own, beside a library that has the runtime's
    // name but not its calls: the engine takes it, as the first it finds, for no runtime.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString child = folder.filePath(QStringLiteral("script_check_child"));
    const QString runtime = folder.filePath(QStringLiteral("libpython3.11.so.1.0"));
    QVERIFY(QFile::copy(QStringLiteral(VORNIK_SCRIPT_CHECK_CHILD), child));
    QVERIFY(QFile::copy(QStringLiteral(VORNIK_RUNTIME_LACKING_CALLS), runtime));
    QProcess run;
    run.setStandardErrorFile(QProcess::nullDevice());
    // After the library is gone the system's runtime could be found, but the first outcome
    // stands for the life of the process.
    run.start(child, {"pass", "--remove=" + runtime, "pass", "--engine"});
    const bool ended = run.waitForFinished(60000);
    if (!ended) run.kill();
    QVERIFY(ended);
    QCOMPARE(run.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.mid(0, 4), QStringList({"-2", "removed", "-2", "macro after script played"}));
    QVERIFY2(lines.value(4).startsWith("stopped in "), qPrintable(lines.join('|')));
    const int stopMs = lines.value(4).section(' ', 2, 2).toInt();
    QVERIFY2(stopMs < 1000, qPrintable(lines.value(4)));
    QCOMPARE(lines.value(5), QStringLiteral("alive"));
}

void TestWorkerScripts::forkedCopyEndsWithItsScript_data() {
    QTest::addColumn<bool>("action"); // a script action, else check_script
    QTest::newRow("script action") << true;
    QTest::newRow("check") << false;
}

void TestWorkerScripts::forkedCopyEndsWithItsScript() {
    QFETCH(bool, action);
    const QString pidFile = QStringLiteral("forked-%1").arg(QTest::currentDataTag());
    // The copy goes on with its script for a moment, then its script ends: in this process
    // that would be the engine's worker (or this test) running on in a second copy.
    const QByteArray script = "import os, time\n"
                              "pid = os.fork()\n"
                              "if pid == 0:\n"
                              "    time.sleep(0.2)\n"
                              "else:\n"
                              "    open(" +
                              pathOf(pidFile) + ", 'w').write(str(pid))\n";
    Tables& t = newTables();
    auto* p = t.profile(QString(), 1);
    Tables::setScript(t.binding(p, kF1.scan, ENGINE_ACTION_SCRIPT), script);
    bindMarker(t, p, kF2);
    if (action) {
        engine_.start(t.head());
        QVERIFY(tap(kF1));
    } else {
        QCOMPARE(engine_.checkScript(script.constData()), 0);
        engine_.start(t.head());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!contents(pidFile).isEmpty(), 20000);
    const pid_t pid = contents(pidFile).toInt();
    QVERIFY(pid > 0);
    QVERIFY(tap(kF2));
    QVERIFY(vsim_wait_seen(2, 20000));

    int status = 0;
    QElapsedTimer timer;
    timer.start();
    pid_t ended = 0;
    while (ended == 0 && timer.elapsed() < 10000) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) QTest::qWait(20);
    }
    if (ended == 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    QVERIFY2(ended == pid, "the forked copy is still running");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(describeSeen(), markerLines()); // the marker played once, in this process
    engine_.stop();
    QCOMPARE(engine_.checkScript("pass"), 0);
}

void TestWorkerScripts::globalsOfEachRunAreFreed() {
    // A large global that a function of the script refers to: without the collector it
    // would stay, run after run.
    auto residentMiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1.0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
        return -1.0;
    };
    const char* script = "data = b'x' * (100 * 2**20)\n"
                         "def size():\n"
                         "    return len(data)\n"
                         "assert size() == 100 * 2**20\n";
    QCOMPARE(engine_.checkScript(script), 0);
    const double first = residentMiB();
    QVERIFY(first > 0);
    for (int run = 0; run < 9; ++run) QCOMPARE(engine_.checkScript(script), 0);
    // 900 MiB more if nothing were freed; a sanitizer's quarantine may hold some hundreds.
    const double growth = residentMiB() - first;
    QVERIFY2(growth < 450, qPrintable(QStringLiteral("%1 MiB more").arg(growth)));
}

QTEST_GUILESS_MAIN(TestWorkerScripts)
#include "test_worker_scripts.moc"
