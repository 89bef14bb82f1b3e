/*
 * Checks the conversions between UTF-8 and UTF-16 against Qt's own. In the malformed rows a bad
 * sequence becomes a single U+FFFD and the text around it survives. A null pointer gives an empty
 * string.
 */
#include "utf.h"

#include <QtTest>

class TestUtf : public QObject {
    Q_OBJECT
private slots:
    void toUtf16_data();
    void toUtf16();
    void roundTrip();
};

void TestUtf::toUtf16_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("C:\\Games\\game.exe")
                           << QStringLiteral("C:\\Games\\game.exe");
    QTest::newRow("cyrillic") << QByteArray("\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0")
                              << QString::fromUtf8("\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0");
    // Four bytes become two UTF-16 units, a surrogate pair.
    QTest::newRow("astral") << QByteArray("\xf0\x9f\x98\x80")
                            << QString::fromUtf8("\xf0\x9f\x98\x80");
    // The z shows that decoding picks up again right after the bad byte. As it is no hex digit, it
    // also ends the \xFFFD escape.
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << QStringLiteral("a\xFFFDz");
    QTest::newRow("cut sequence") << QByteArray("a\xd0z") << QStringLiteral("a\xFFFDz");
    // Two bytes, but one replacement sign, not two.
    QTest::newRow("overlong") << QByteArray("\xc0\xafz") << QStringLiteral("\xFFFDz");
    QTest::newRow("surrogate encoded") << QByteArray("\xed\xa0\x80z") << QStringLiteral("\xFFFDz");
    QTest::newRow("truncated at end") << QByteArray("ab\xe2\x82") << QStringLiteral("ab\xFFFD");
}

void TestUtf::toUtf16() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, expected);
    const std::u16string out = utf::to_utf16(utf8.constData());
    QCOMPARE(QString::fromUtf16(out.data(), int(out.size())), expected);
}

void TestUtf::roundTrip() {
    const QString text =
        QString::fromUtf8("run \xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3 \xf0\x9f\x98\x80 /min");
    const std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    QCOMPARE(QByteArray::fromStdString(utf::to_utf8(wide)), text.toUtf8());
    // The cast gives the null the type of a char pointer.
    QVERIFY(utf::to_utf16(static_cast<const char*>(nullptr)).empty());
}

QTEST_APPLESS_MAIN(TestUtf)
#include "test_utf.moc"
