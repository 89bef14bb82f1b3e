// The Russian translation is complete: lupdate run over today's code and forms finds no text
// without a finished translation, and the compiled file the program loads translates.

#include "translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One message element of a .ts file. The type is empty for a finished translation, since the
// attribute is then absent.
struct Entry {
    QString context, source, translation, type;
};

// Every message of a .ts file, with its translation's type attribute.
QVector<Entry> readTs(const QString& fileName, QString* error) {
    // On failure the entries read so far are still returned, so the caller must look at error
    // before using them.
    QVector<Entry> entries;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + fileName;
        return entries;
    }
    QXmlStreamReader xml(&f);
    QString context;
    Entry current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // A message is stored at its end tag, once its source and translation have been read.
            if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                entries.push_back(current);
            continue;
        }
        // The name stands once per context, ahead of its messages, so it is kept until the next
        // one replaces it.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting afresh keeps a message without a translation element from inheriting the
            // previous one's text.
            current = Entry{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes must be taken first, because readElementText() moves the reader on to
            // the end tag.
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural forms sit in child elements, which the default mode would report as an error.
            current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // A parse error also makes atEnd() true, so a broken file leaves the loop and is noticed here.
    if (xml.hasError()) *error = xml.errorString();
    return entries;
}

QString describe(const Entry& e) {
    return e.context + QStringLiteral(": \"") + e.source + QStringLiteral("\"");
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void everySourceTextIsTranslated();
    // Qt Test calls this first and then runs compiledFileTranslates() once for each row.
    void compiledFileTranslates_data();
    void compiledFileTranslates();
    void unknownLanguageShowsSourceTexts();
};

void TestTranslations::everySourceTextIsTranslated() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ts = dir.filePath(QStringLiteral("nuv_rus.ts"));
    // lupdate rewrites the file it is given, so it works on a copy.
    QVERIFY(QFile::copy(QStringLiteral(VORNIK_TS_FILE), ts));
    // The copy takes over the permissions of its source, which may be read-only.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

    // The committed translations merged with the texts the code and forms hold now.
    QStringList args = QStringLiteral(VORNIK_LUPDATE_OPTIONS).split(QLatin1Char(';'));
    // The build passes semicolon-separated lists; each item becomes one argument, so a path with
    // spaces stays whole.
    args += QStringLiteral(VORNIK_TRANSLATED_SOURCES).split(QLatin1Char(';'));
    args << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VORNIK_LUPDATE), args);
    // Also false when the program could not be started at all.
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAllStandardError().constData());

    QString error;
    const QVector<Entry> entries = readTs(ts, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // With no entries the loop below would find nothing missing and the test would pass without
    // checking anything.
    QVERIFY(!entries.isEmpty());

    QStringList missing;
    for (const Entry& e : entries) {
        // Texts that are no longer in the sources need no translation.
        if (e.type == QLatin1String("vanished") || e.type == QLatin1String("obsolete")) continue;
        // Both tests are needed: lupdate can fill in a guess from a similar text and mark it
        // unfinished, and an entry without that mark can still be blank.
        if (e.type == QLatin1String("unfinished") || e.translation.trimmed().isEmpty())
            missing << describe(e);
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not translated (run the target update-translations and "
                                       "translate):\n  ") +
                        missing.join(QStringLiteral("\n  "))));
}

// Context and source must match the program's texts exactly, or the lookup falls back to the
// source text.
void TestTranslations::compiledFileTranslates_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("russian");
    QTest::newRow("settings title") << "SettingsDialog"
                                    << "Settings"
                                    << "Настройки";
    QTest::newRow("action kind") << "Nuv"
                                 << "Paste text"
                                 << "Вставить текст";
    QTest::newRow("profile form") << "ProfileDialog"
                                  << "Create profile"
                                  << "Создать профиль";
}

void TestTranslations::compiledFileTranslates() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    // A failed check returns early; the translator's destructor then removes it from the
    // application, so the next row does not inherit it.
    QTranslator translator;
    QVERIFY(
        switchTranslation(translator, QStringLiteral(VORNIK_PROGRAM_DIR), QStringLiteral("rus")));
    // QTEST compares with the current row's "russian" column, which is why that column is not
    // fetched above.
    QTEST(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
          "russian");
    // Back to the source texts.
    QVERIFY(
        !switchTranslation(translator, QStringLiteral(VORNIK_PROGRAM_DIR), QStringLiteral("eng")));
    // Getting the source text back shows that the Russian translator no longer answers, not merely
    // that the switch returned false.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
             source);
}

// Russian is loaded first so that the first refused code has a translation to drop; otherwise
// source texts would show whatever the switch did.
void TestTranslations::unknownLanguageShowsSourceTexts() {
    QTranslator translator;
    QVERIFY(
        switchTranslation(translator, QStringLiteral(VORNIK_PROGRAM_DIR), QStringLiteral("rus")));
    // The last code is a path, not a language, and must be refused like an unknown one.
    for (const char* code : {"deu", "", "../lang/nuv_rus"}) {
        QVERIFY2(
            !switchTranslation(translator, QStringLiteral(VORNIK_PROGRAM_DIR), QLatin1String(code)),
            code);
        QCOMPARE(QCoreApplication::translate("SettingsDialog", "Settings"),
                 QStringLiteral("Settings"));
    }
}

// Only a core application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
