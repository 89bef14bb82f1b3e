// The X desktop without a usable display: hooks cannot be installed, nothing else breaks,
// and the autostart entry (which needs no display) works.
#include "capta.h"
#include "engine.h"
#include "modules.h"
#include "tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing_support;

// These tests load the engine and capta modules, look up their exported functions by name and
// judge them by return value, and for autostart also by the file left on disk. The process
// environment is the shared state: initTestCase() requires an empty DISPLAY, and init() points
// XDG_CONFIG_HOME at a fresh temporary folder, so the autostart tests do not see each other's
// entries.
class TestX11NoDisplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void hooksCannotBeInstalled();
    void autostartEntryIsWrittenAndDeleted_data();
    void autostartEntryIsWrittenAndDeleted();
    void autostartWithoutXdgConfigHomeUsesHome();

private:
    QString entryPath(const QString& configHome) const {
        return configHome + QStringLiteral("/autostart/pellox_mouse.desktop");
    }
    Module engine_{QStringLiteral("engine")};
    Module capta_{QStringLiteral("capta")};
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes its
    // folder together with any entry left there.
    std::unique_ptr<QTemporaryDir> config_;
};

void TestX11NoDisplay::initTestCase() {
    QVERIFY(qgetenv("DISPLAY").isEmpty());
    QVERIFY2(engine_.loaded(), qPrintable(engine_.error()));
    QVERIFY2(capta_.loaded(), qPrintable(capta_.error()));
}

// QtTest runs this before each data row as well as each test function. It also sets
// XDG_CONFIG_HOME again after the test that unsets it.
void TestX11NoDisplay::init() {
    config_ = std::make_unique<QTemporaryDir>();
    QVERIFY(config_->isValid());
    qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
}

void TestX11NoDisplay::hooksCannotBeInstalled() {
    auto start = engine_.resolve<start_engine_fn>("start_engine");
    auto stop = engine_.resolve<stop_engine_fn>("stop_engine");
    auto setHook = capta_.resolve<set_hook_fn>("set_hook");
    auto removeHook = capta_.resolve<remove_hook_fn>("remove_hook");
    QVERIFY(start && stop && setHook && removeHook);

    Tables tables;
    engine_profile* p = tables.profile(QString(), 1);
    tables.step(tables.binding(p, 0x20D, ENGINE_ACTION_MACRO), 0x1E);
    // The table holds a profile with a bound macro, and the start must still report 0. stop() is
    // called after that failed start on purpose: it has to cope with nothing running.
    QCOMPARE(start(tables.head()), 0);
    stop();
    QCOMPARE(setHook(1, nullptr, nullptr), 0);
    removeHook();
    // And again: a failed start leaves nothing behind.
    QCOMPARE(start(tables.head()), 0);
    stop();
}

// The quotes stay in Exec only where the path needs them: "/opt/my apps/vornik" has a blank and
// keeps them, while the non-ASCII path loses them.
void TestX11NoDisplay::autostartEntryIsWrittenAndDeleted_data() {
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<QString>("execLine");
    QTest::newRow("blank in the path")
        << QByteArray("\"/opt/my apps/vornik\" /min") << "Exec=\"/opt/my apps/vornik\" /min";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\"/home/Ёж/vornik\" /min").toUtf8()
                               << QString::fromUtf8("Exec=/home/Ёж/vornik /min");
    QTest::newRow("empty") << QByteArray("") << "Exec=";
}

void TestX11NoDisplay::autostartEntryIsWrittenAndDeleted() {
    QFETCH(QByteArray, commandLine);
    QFETCH(QString, execLine);
    auto getRun = engine_.resolve<get_run_fn>("get_run");
    auto setRun = engine_.resolve<set_run_fn>("set_run");
    QVERIFY(getRun && setRun);

    // The order matters: no entry (0), deletion refused (-1), written (0), found (1), deleted (0),
    // gone again (0 and -1). It relies on the empty folder from init().
    QCOMPARE(getRun(), 0);
    QCOMPARE(setRun(nullptr), -1); // nothing to delete
    QCOMPARE(setRun(commandLine.constData()), 0);
    QCOMPARE(getRun(), 1);
    QFile entry(entryPath(config_->path()));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    entry.close();
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    // The list is searched for a whole line, so an Exec line with anything extra before or after
    // the command does not match.
    QVERIFY2(lines.contains(execLine), qPrintable(lines.join('\n')));

    QCOMPARE(setRun(nullptr), 0);
    QVERIFY(!entry.exists());
    QCOMPARE(getRun(), 0);
    QCOMPARE(setRun(nullptr), -1);
}

// The results are collected first and compared only after HOME is restored. A failing QCOMPARE
// returns from the function at once, which would leave HOME pointing at a folder that is then
// removed.
void TestX11NoDisplay::autostartWithoutXdgConfigHomeUsesHome() {
    auto getRun = engine_.resolve<get_run_fn>("get_run");
    auto setRun = engine_.resolve<set_run_fn>("set_run");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    const int written = setRun("\"/usr/bin/vornik\" /min");
    const bool exists = QFile::exists(entryPath(home.path() + "/.config"));
    const int read = getRun();
    const int deleted = setRun(nullptr);
    qputenv("HOME", savedHome);
    QCOMPARE(written, 0);
    QVERIFY(exists);
    QCOMPARE(read, 1);
    QCOMPARE(deleted, 0);
}

QTEST_GUILESS_MAIN(TestX11NoDisplay)
#include "test_x11_nodisplay.moc"
