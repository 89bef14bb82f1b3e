// Bad input with nothing lost, for the program's window: settings files, model files,
// pictures, translations and libraries as a user's machine can hold them. Each gives its
// documented behaviour, no crash and no hang.
#include "ui_main_dialog.h"
#include "ui_support.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QtTest>

namespace {

// What the program folder holds instead of the usual files.
enum class Folder {
    settingsJunk,     // binary junk as config/nuv.ini
    settingsOneLine,  // one 10 MB line, no line end
    settingsFolder,   // a folder named nuv.ini
    modelFewFields,   // "keyx=" lines with fewer than four fields
    modelNonNumbers,  // x, y and code that are not numbers
    modelManyKeys,    // thousands of "keyx=" lines
    modelLongLines,   // a name and a key of a megabyte each
    modelBinary,      // a model file of binary junk
    noModels,         // no model file at all
    noPictures,       // the model's pictures missing
    noTranslation,    // the language's translation file missing
    noDatabaseFolder, // no config folder
    noEngine,         // engine and recorder missing
};

QByteArray junk(int size) {
    QByteArray b(size, '\0');
    quint32 x = 0x2545F491u;
    for (char& c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return b;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Folder)

class TestBadInputWindow : public QObject {
    Q_OBJECT
private slots:
    void startsOn_data();
    void startsOn();
};

void TestBadInputWindow::startsOn_data() {
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<int>("startFailure");
    QTest::addColumn<int>("models");   // items of the model selector, -1: not looked at
    QTest::addColumn<int>("buttons");  // programmable buttons shown, -1: not looked at
    QTest::addColumn<int>("keyLines"); // role 259 of the selected model, -1: not looked at

    // Unreadable values fall back to the defaults; a name that matches no model selects the
    // first one.
    QTest::newRow("settings of binary junk")
        << Folder::settingsJunk << int(Nuv::startOk) << 1 << 7 << 7;
    QTest::newRow("settings of one 10 MB line")
        << Folder::settingsOneLine << int(Nuv::startOk) << 1 << 7 << 7;
    QTest::newRow("settings file is a folder")
        << Folder::settingsFolder << int(Nuv::startOk) << 1 << 7 << 7;
    // Missing fields and non-numbers count as 0 or empty; every "keyx=" line counts, at most
    // nine buttons show.
    QTest::newRow("model keys with missing fields")
        << Folder::modelFewFields << int(Nuv::startOk) << 1 << 3 << 3;
    QTest::newRow("model keys of non-numbers")
        << Folder::modelNonNumbers << int(Nuv::startOk) << 1 << 2 << 2;
    QTest::newRow("model with 5000 keys")
        << Folder::modelManyKeys << int(Nuv::startOk) << 1 << 9 << 5000;
    QTest::newRow("model with megabyte lines")
        << Folder::modelLongLines << int(Nuv::startOk) << 1 << 1 << 1;
    // Listed first (descending names) and chosen, since the saved name matches nothing: an
    // item under its file name without buttons.
    QTest::newRow("model of binary junk")
        << Folder::modelBinary << int(Nuv::startOk) << 2 << 0 << 0;
    // Start-up ends with -2 without any model, with -1 without the database folder.
    QTest::newRow("no model file") << Folder::noModels << int(Nuv::noModel) << -1 << -1 << -1;
    QTest::newRow("no config folder")
        << Folder::noDatabaseFolder << int(Nuv::noDatabase) << -1 << -1 << -1;
    // Pictures, the translation and the libraries are optional.
    QTest::newRow("model pictures missing")
        << Folder::noPictures << int(Nuv::startOk) << 1 << 7 << 7;
    QTest::newRow("translation file missing")
        << Folder::noTranslation << int(Nuv::startOk) << 1 << 7 << 7;
    QTest::newRow("engine and recorder missing")
        << Folder::noEngine << int(Nuv::startOk) << 1 << 7 << 7;
}

void TestBadInputWindow::startsOn() {
    QFETCH(Folder, folder);
    QFETCH(int, startFailure);
    QFETCH(int, models);
    QFETCH(int, buttons);
    QFETCH(int, keyLines);

    WindowFixture f;
    QVERIFY(f.prepare(folder != Folder::noEngine));
    const ui_support::ProgramFolder& p = f.folder;
    QByteArray settingsBefore;
    switch (folder) {
    case Folder::settingsJunk:
        QVERIFY(p.writeFile(QStringLiteral("config/nuv.ini"), junk(4096)));
        break;
    case Folder::settingsOneLine:
        QVERIFY(p.writeFile(QStringLiteral("config/nuv.ini"), QByteArray(10 * 1024 * 1024, 'e')));
        break;
    case Folder::settingsFolder:
        QVERIFY(QFile::remove(p.file(QStringLiteral("config/nuv.ini"))));
        QVERIFY(QDir().mkpath(p.file(QStringLiteral("config/nuv.ini"))));
        break;
    case Folder::modelFewFields:
        QVERIFY(p.writeModel(QStringLiteral("test.um"),
                             "name=Few\nkeyx=10\nkeyx=10,20\nkeyx=10,20,524\n"));
        break;
    case Folder::modelNonNumbers:
        QVERIFY(p.writeModel(QStringLiteral("test.um"),
                             "name=Words\nkeyx=left,top,code,Name\nkeyx=1e9,-5,0x20C,Hex\n"));
        break;
    case Folder::modelManyKeys: {
        QByteArray m = "name=Many\n";
        for (int i = 0; i < 5000; ++i) m += "keyx=" + QByteArray::number(i % 300) + ",10,524,K\n";
        QVERIFY(p.writeModel(QStringLiteral("test.um"), m));
        break;
    }
    case Folder::modelLongLines:
        QVERIFY(p.writeModel(QStringLiteral("test.um"), "name=" + QByteArray(1 << 20, 'n') +
                                                            "\nkeyx=1,2,524," +
                                                            QByteArray(1 << 20, 'k') + "\n"));
        break;
    case Folder::modelBinary:
        QVERIFY(p.writeModel(QStringLiteral("zz.um"), junk(8192)));
        break;
    case Folder::noModels:
        QVERIFY(QFile::remove(p.file(QStringLiteral("models/test.um"))));
        break;
    case Folder::noPictures:
        QVERIFY(!QFile::exists(p.file(QStringLiteral("models/test.png"))));
        break;
    case Folder::noTranslation:
        QVERIFY(p.writeSettings(QStringLiteral("rus")));
        QVERIFY(QDir(p.file(QStringLiteral("lang"))).entryList(QDir::Files).isEmpty());
        break;
    case Folder::noDatabaseFolder:
        QVERIFY(QDir(p.file(QStringLiteral("config"))).removeRecursively());
        break;
    case Folder::noEngine:
        break;
    }
    if (folder == Folder::settingsJunk || folder == Folder::settingsOneLine)
        settingsBefore = readAll(p.file(QStringLiteral("config/nuv.ini")));

    QCOMPARE(f.open() ? int(Nuv::startOk) : f.window->startFailure(), startFailure);
    if (startFailure != Nuv::startOk) return;

    Ui::MainDialog* ui = f.ui();
    QComboBox* combo = ui->combo_model;
    if (models >= 0) QCOMPARE(combo->count(), models);
    if (keyLines >= 0) QCOMPARE(combo->currentData(259).toInt(), keyLines);
    if (buttons >= 0) {
        int shown = 0;
        for (int n = 1; n <= 9; ++n)
            if (QPushButton* b = f.window->profilesPage().modelButton(n))
                shown += b->isHidden() ? 0 : 1;
        QCOMPARE(shown, buttons);
    }
    QVERIFY(!f.window->languageCode().isEmpty());
    QVERIFY(!f.window->modelName().isEmpty());

    // Hiding to the tray and coming back work whatever was missing.
    f.window->on_min();
    f.window->on_restore();
    // Reading the settings changes nothing in the file.
    if (!settingsBefore.isEmpty())
        QVERIFY(readAll(p.file(QStringLiteral("config/nuv.ini"))) == settingsBefore);
}

QTEST_MAIN(TestBadInputWindow)
#include "tst_bad_input_window.moc"
