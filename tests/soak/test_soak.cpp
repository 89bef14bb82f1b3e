// A shorter run of the engine soak: mixed hardware events from several threads with
// foreground switches while the worker plays macros, pastes and runs scripts, then start/stop
// cycles cut mid-macro and mid-script. Afterwards no hook, no timer and no key or button is
// left, and the worker carried out every job. Leaks show in the sanitizer build.
#include "soak.h"

#include <QtTest>

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void nothingLeftBehind();
};

void TestSoak::nothingLeftBehind() {
    soak::Options o;
    o.events = 20000;
    o.cycles = 100;
    o.cutEvery = 10;
    const soak::Result r = soak::run(o);
    QVERIFY(r.engineLoaded);
    qInfo("withheld %d: %zu shell requests, %zu pastes, %zu macros, %zu scripts", r.pressesWithheld,
          r.shellRequests, r.pastes, r.macroKeys, r.scriptRuns);
    QVERIFY(r.eventsFed >= o.events);
    QVERIFY(r.pressesWithheld > 0);
    // One job per withheld press, each carried out before the stop. Which kinds ran depends
    // on the profile the worker found current at each job, so only the total is fixed.
    QCOMPARE(r.jobsCarriedOut, size_t(r.pressesWithheld));
    QCOMPARE(r.cyclesRun, o.cycles);
    QCOMPARE(r.cutMidMacro, o.cycles / o.cutEvery);
    QCOMPARE(r.cutMidScript, o.cycles / o.cutEvery);
    QCOMPARE(r.hooksLeft, 0);
    QCOMPARE(r.timersLeft, 0);
    QCOMPARE(r.keysLeftDown, std::vector<uint32_t>{});
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
