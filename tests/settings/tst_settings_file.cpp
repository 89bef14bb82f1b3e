// The settings file as bytes on disk, and the autostart command line.

#include "autostart_command.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// Checks the settings file as bytes and the command line that autostart registers. init() runs
// before every test and every data row, making a new temporary folder whose config folder is
// empty, so file_ names a file that exists only after a test has written it. The reading tests
// start from given bytes, the writing tests from given values, and both save once more what was
// read, since values must be stable after one pass. The command line tests check text alone, and
// the launcher tests build small folder trees in the same temporary folder.
class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void reads_data();
    void reads();
    void missingFileGivesDefaults();
    void writesFourCrLfLinesWithoutBom();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void rewriteTruncates();
    void unwritableFileIsReported_data();
    void unwritableFileIsReported();
    void commandLine_data();
    void commandLine();
    void installedProgramStartsThroughItsLauncher_data();
    void installedProgramStartsThroughItsLauncher();

private:
    QString write(const QByteArray& bytes);
    QScopedPointer<QTemporaryDir> dir_;
    QString file_;
};

// Replacing dir_ deletes the previous folder with its contents. The config folder has to be made
// here, because writeSettingsFile() fails when the folder is missing.
void TestSettingsFile::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("config")));
    file_ = settingsFilePath(dir_->path());
}

// Returns the path, or an empty string if the file cannot be opened, for the caller to verify. The
// local QFile closes on return, so the bytes are in the file before a reader opens it.
QString TestSettingsFile::write(const QByteArray& bytes) {
    QFile f(file_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    f.write(bytes);
    return file_;
}

// Lines are language, model, hint level and a spare number, in this order. An absent or empty text
// line gives rus or default; an absent, empty or non-numeric number gives 0.
void TestSettingsFile::reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("spare");
    const QString def = QStringLiteral("default");
    const QString rus = QStringLiteral("rus");
    const QString eng = QStringLiteral("eng");

    QTest::newRow("as written") << QByteArray("eng\r\nM 7\r\n4\r\n9\r\n") << eng << "M 7" << 4 << 9;
    QTest::newRow("LF line ends") << QByteArray("eng\nM 7\n4\n9\n") << eng << "M 7" << 4 << 9;
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF"
                                       "eng\r\nM 7\r\n4\r\n9\r\n")
                         << eng << "M 7" << 4 << 9;
    QTest::newRow("no final line break") << QByteArray("eng\nM 7\n4\n9") << eng << "M 7" << 4 << 9;
    QTest::newRow("only the language") << QByteArray("eng\n") << eng << def << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << rus << def << 0 << 0;
    QTest::newRow("empty lines fall back")
        << QByteArray("\r\n\r\n\r\n\r\n") << rus << def << 0 << 0;
    // Numbers are read as decimal: four gives 0, and so does 0x10, rather than 16.
    QTest::newRow("non-numeric numbers")
        << QByteArray("eng\nM\nfour\n0x10\n") << eng << "M" << 0 << 0;
    QTest::newRow("larger level, negative spare")
        << QByteArray("rus\nM\n17\n-3\n") << rus << "M" << 17 << -3;
    // Numbers outside the range of an int are clamped: 99999999999 becomes 2147483647, and the
    // negative one becomes -2147483648.
    QTest::newRow("numbers beyond an int")
        << QByteArray("rus\nM\n99999999999\n-99999999999999999999\n") << rus << "M"
        << std::numeric_limits<int>::max() << std::numeric_limits<int>::min();
    QTest::newRow("blanks around numbers")
        << QByteArray("rus\nM\n 5 \n\t7\n") << rus << "M" << 5 << 7;
    QTest::newRow("unknown code kept") << QByteArray("deu\nM\n4\n0\n") << "deu"
                                       << "M" << 4 << 0;
    QTest::newRow("non-ASCII model") << QString::fromUtf8("rus\nМышь Ёж\n4\n0\n").toUtf8() << rus
                                     << QString::fromUtf8("Мышь Ёж") << 4 << 0;
    QTest::newRow("lines after the fourth ignored")
        << QByteArray("eng\nM\n4\n5\nextra\nmore\n") << eng << "M" << 4 << 5;
    // What a reader drops or folds: the values read are what a rewrite reads back.
    const QString feff(QChar(0xFEFF));
    QTest::newRow("UTF-16 BOM, then U+FEFF alone")
        << QByteArray("\xFE\xFF\xFE\xFF") << rus << def << 0 << 0;
    // The length 10 is given because the literal contains zero bytes, at which the constructor
    // would otherwise stop: two marks and three letters of 2 bytes each. The first mark tells the
    // encoding, the second is dropped.
    QTest::newRow("UTF-16 BOM, U+FEFF before the code")
        << QByteArray("\xFE\xFF\xFE\xFF\0e\0n\0g", 10) << eng << def << 0 << 0;
    QTest::newRow("little-endian BOM, U+FEFF before the code") << QByteArray("\xFF\xFE\xFF\xFE"
                                                                             "e\0n\0g\0",
                                                                             10)
                                                               << eng << def << 0 << 0;
    QTest::newRow("UTF-8 BOM three times") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
                                                         "eng\r\nM\r\n4\r\n0\r\n")
                                           << eng << "M" << 4 << 0;
    QTest::newRow("U+FEFF starting the model is kept")
        << QByteArray("eng\r\n\xEF\xBB\xBFM\r\n4\r\n0\r\n") << eng << feff + "M" << 4 << 0;
    // A CR is dropped wherever it stands, so e, CR, ng reads as eng, while the blank after M
    // stays.
    QTest::newRow("lone CRs dropped")
        << QByteArray("e\rng\r\nM \r\r\n4\r\n0\r\n") << eng << "M " << 4 << 0;
    QTest::newRow("blanks around values kept")
        << QByteArray(" eng \r\n\tM\t\r\n4\r\n0\r\n") << " eng "
        << "\tM\t" << 4 << 0;
    // The 10 bytes are a BOM, e, the lone surrogate D800, a line feed and M. The surrogate is no
    // character on its own and reads as a question mark; both number lines are absent and give 0.
    QTest::newRow("lone surrogate in UTF-16") << QByteArray("\xFE\xFF\0e\xD8\0\0\n\0M", 10) << "e?"
                                              << "M" << 0 << 0;
}

// Reading already turns bytes into values that survive a save. The row with only the language
// reads as eng, default, 0, 0; saved, that is four full lines, and these read as the same values.
void TestSettingsFile::reads() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!write(bytes).isEmpty());
    const SettingsValues v = readSettingsFile(file_);
    QTEST(v.language, "language");
    QTEST(v.model, "model");
    QTEST(v.hintLevel, "hint");
    QTEST(v.spare, "spare");
    // Written back, the same values read again.
    QVERIFY(writeSettingsFile(file_, v));
    const SettingsValues again = readSettingsFile(file_);
    QCOMPARE(again.language, v.language);
    QCOMPARE(again.model, v.model);
    QCOMPARE(again.hintLevel, v.hintLevel);
    QCOMPARE(again.spare, v.spare);
}

void TestSettingsFile::missingFileGivesDefaults() {
    const SettingsValues v = readSettingsFile(file_);
    QCOMPARE(v.language, QStringLiteral("rus"));
    QCOMPARE(v.model, QStringLiteral("default"));
    QCOMPARE(v.hintLevel, 1);
    QCOMPARE(v.spare, 0);
}

void TestSettingsFile::writesFourCrLfLinesWithoutBom() {
    SettingsValues v;
    v.language = QStringLiteral("eng");
    v.model = QString::fromUtf8("Мышь");
    v.hintLevel = 4;
    v.spare = 12;
    QVERIFY(writeSettingsFile(file_, v));
    QFile f(file_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QString::fromUtf8("eng\r\nМышь\r\n4\r\n12\r\n").toUtf8());
}

void TestSettingsFile::writtenValuesReadBack_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("spare");
    // What reads back: the values as the file can hold them.
    QTest::addColumn<QString>("languageBack");
    QTest::addColumn<QString>("modelBack");
    const QString feff(QChar(0xFEFF));
    // Together in this order the two halves form one character and survive; alone, each is written
    // as a question mark.
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const QString fancy = QString::fromUtf8("Ёжик «Про» 'X' \"Y\"");
    QTest::newRow("defaults") << "rus"
                              << "default" << 1 << 0 << "rus"
                              << "default";
    QTest::newRow("non-ASCII, blanks, quotes") << "eng" << fancy << 4 << -7 << "eng" << fancy;
    QTest::newRow("other code") << "deu"
                                << "m" << 2147483647 << 0 << "deu"
                                << "m";
    // Line breaks are taken out of a value: left in, the text after one would become the next line
    // and push the following values one line down.
    QTest::newRow("line breaks inside") << "e\r\nng"
                                        << "M\nx\r" << 4 << 0 << "eng"
                                        << "Mx";
    QTest::newRow("lone surrogates") << "e" + high << low + "M" << 4 << 0 << "e?"
                                     << "?M";
    QTest::newRow("a surrogate pair") << "eng" << high + low << 4 << 0 << "eng" << high + low;
    QTest::newRow("U+FEFF before the language")
        << feff + feff + "eng" << feff + "M" << 4 << 0 << "eng" << feff + "M";
    // An empty value cannot be told from a missing line, so it comes back as the default. The next
    // row ends there too, once U+FEFF and the line breaks are removed.
    QTest::newRow("empty") << ""
                           << "" << 4 << 0 << "rus"
                           << "default";
    QTest::newRow("nothing the file holds") << feff + "\r"
                                            << "\n"
                                            << 4 << 0 << "rus"
                                            << "default";
}

void TestSettingsFile::writtenValuesReadBack() {
    SettingsValues v;
    QFETCH(QString, language);
    QFETCH(QString, model);
    v.language = language;
    v.model = model;
    QFETCH(int, hint);
    QFETCH(int, spare);
    v.hintLevel = hint;
    v.spare = spare;
    QVERIFY(writeSettingsFile(file_, v));
    const SettingsValues r = readSettingsFile(file_);
    QTEST(r.language, "languageBack");
    QTEST(r.model, "modelBack");
    QCOMPARE(r.hintLevel, hint);
    QCOMPARE(r.spare, spare);
    QFile f(file_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    // open() fails on a QFile that is already open, so it is closed before it is used again below.
    f.close();
    // The next save of what was read writes the same bytes.
    QVERIFY(writeSettingsFile(file_, r));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
}

// The new content has 20 bytes against 55 before, so without truncation the end of the old text
// would remain behind it. A default SettingsValues holds rus, default, 1 and 0.
void TestSettingsFile::rewriteTruncates() {
    QVERIFY(!write(QByteArray("a very long first line\nand a long model name\n1\n0\nextra\n"))
                 .isEmpty());
    SettingsValues v;
    QVERIFY(writeSettingsFile(file_, v));
    QFile f(file_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("rus\r\ndefault\r\n1\r\n0\r\n"));
}

void TestSettingsFile::unwritableFileIsReported_data() {
    QTest::addColumn<QString>("relative");
    // A missing folder, and a name taken by a folder (root may write anywhere else).
    QTest::newRow("no config folder") << "missing/nuv.ini";
    QTest::newRow("name taken by a folder") << "config/nuv.ini";
}

void TestSettingsFile::unwritableFileIsReported() {
    QFETCH(QString, relative);
    const QString path = dir_->path() + QLatin1Char('/') + relative;
    // The config row needs a folder at the very path of the file; the other row must keep its
    // parent folder missing.
    if (relative.startsWith(QLatin1String("config"))) QVERIFY(QDir().mkpath(path));
    QVERIFY(!writeSettingsFile(path, SettingsValues{}));
    // Reading a folder as the file gives the defaults.
    QCOMPARE(readSettingsFile(path).hintLevel, 1);
}

void TestSettingsFile::commandLine_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("command");
    const int win = int(PathStyle::Windows), native = int(PathStyle::Native);
    QTest::newRow("windows") << "C:/Tools/vornik.exe" << win << "\"C:\\Tools\\vornik.exe\" /min";
    QTest::newRow("windows, blanks") << "C:/Program Files/Vantro Mouse/vornik.exe" << win
                                     << "\"C:\\Program Files\\Vantro Mouse\\vornik.exe\" /min";
    QTest::newRow("linux") << "/opt/vornik/vornik" << native << "\"/opt/vornik/vornik\" /min";
    QTest::newRow("linux, blanks")
        << "/home/a b/my apps/vornik" << native << "\"/home/a b/my apps/vornik\" /min";
    // In native style a double quote and a backslash inside the path each get a backslash in
    // front, so the quoted argument does not end early: a"b\c becomes a\"b\\c.
    QTest::newRow("linux, double quote and backslash")
        << "/home/a\"b\\c/vornik" << native << "\"/home/a\\\"b\\\\c/vornik\" /min";
    // Windows style turns each slash into a backslash and doubles none, so the path's own
    // backslash stays single.
    QTest::newRow("windows keeps its backslashes single")
        << "C:/a b\\c/vornik.exe" << win << "\"C:\\a b\\c\\vornik.exe\" /min";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/home/пётр/vornik") << native
                               << QString::fromUtf8("\"/home/пётр/vornik\" /min");
}

void TestSettingsFile::commandLine() {
    QFETCH(QString, path);
    QFETCH(int, style);
    QTEST(autostartCommandLine(path, PathStyle(style)), "command");
}

void TestSettingsFile::installedProgramStartsThroughItsLauncher_data() {
    QTest::addColumn<QString>("program");  // below the temporary root
    QTest::addColumn<QString>("launcher"); // what bin/vornik is: "link", "other file", ""
    QTest::addColumn<QString>("started");
    // From usr/lib/vornik, two folders up and into bin leads to usr/bin; the link there points
    // back to the program, so the launcher is what gets started.
    QTest::newRow("installed: the launcher") << "usr/lib/vornik/vornik"
                                             << "link"
                                             << "usr/bin/vornik";
    QTest::newRow("installed without a launcher: the program") << "usr/lib/vornik/vornik"
                                                               << ""
                                                               << "usr/lib/vornik/vornik";
    QTest::newRow("a launcher of another program: the program") << "usr/lib/vornik/vornik"
                                                                << "other file"
                                                                << "usr/lib/vornik/vornik";
    // Here the bin folder is build/bin, and its link does point to the program, yet the program
    // itself is started: a matching link is not enough, the folder layout counts as well.
    QTest::newRow("a build tree beside a bin folder: the program") << "build/lib/bin/vornik"
                                                                   << "link"
                                                                   << "build/lib/bin/vornik";
}

void TestSettingsFile::installedProgramStartsThroughItsLauncher() {
    QFETCH(QString, program);
    QFETCH(QString, launcher);
    const QDir root(dir_->path());
    QVERIFY(root.mkpath(QFileInfo(program).path()));
    QVERIFY(QFile(root.filePath(program)).open(QIODevice::WriteOnly));
    // The launcher sits where the installed layout puts it, whichever program is tested.
    const QString bin = QFileInfo(root.filePath(program)).absolutePath() + "/../../bin";
    QVERIFY(QDir().mkpath(bin));
    const QString launcherPath = QDir::cleanPath(bin + "/vornik");
    // The link is relative to its own folder, ../lib/vornik/vornik for the installed program, and
    // its target is the program under test.
    if (launcher == "link")
        QVERIFY(QFile::link(QDir(bin).relativeFilePath(root.filePath(program)), launcherPath));
    else if (launcher == "other file")
        QVERIFY(QFile(launcherPath).open(QIODevice::WriteOnly));
    QFETCH(QString, started);
    QCOMPARE(autostartProgram(root.filePath(program)), root.filePath(started));
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
