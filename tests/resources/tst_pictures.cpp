// The pictures compiled in under ":/bg/img/": every one the program's sources name is there,
// and each fits the widget that shows it and reads against the colours around it.

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QImage picture(const QString& name) {
    return QImage(QStringLiteral(":/bg/img/") + name);
}

// Relative luminance of a colour, 0 (black) to 1 (white).
double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Colour of the picture's pixel painted over an opaque background.
QRgb over(QRgb px, QRgb bg) {
    const int a = qAlpha(px);
    auto mix = [a](int f, int b) { return (f * a + b * (255 - a)) / 255; };
    return qRgb(mix(qRed(px), qRed(bg)), mix(qGreen(px), qGreen(bg)), mix(qBlue(px), qBlue(bg)));
}

// The drawn part of a picture: pixels that are at least half opaque.
QVector<QRgb> inked(const QImage& img) {
    QVector<QRgb> out;
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) >= 128) out.append(argb.pixel(x, y));
    return out;
}

// Share of a picture's drawn pixels that stand out from a background colour by at least the
// given contrast.
double shareAbove(const QImage& img, QRgb bg, double minimum) {
    const QVector<QRgb> ink = inked(img);
    if (ink.isEmpty()) return 0.0;
    int above = 0;
    for (QRgb px : ink) above += contrast(luminance(over(px, bg)), luminance(bg)) >= minimum;
    return double(above) / ink.size();
}

// Every picture that the program's own sources name, read from its forms and code. A name
// that ends in "0" without ".png" is the prefix of the nine button numbers.
QStringList namedBySources() {
    QSet<QString> names;
    const QString root = QStringLiteral(VORNIK_APP_SOURCE_DIR);
    const QRegularExpression ref(QStringLiteral(R"(:/?bg/img/([A-Za-z0-9_.-]*))"));
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(root + QStringLiteral("/resources/"))) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto m = ref.globalMatch(text);
        while (m.hasNext()) {
            const QString name = m.next().captured(1);
            if (name.endsWith(QStringLiteral(".png"))) {
                names.insert(name);
            } else if (name == QStringLiteral("0")) {
                for (int n = 1; n <= 9; ++n) names.insert(QStringLiteral("0%1.png").arg(n));
            }
        }
    }
    QStringList sorted = names.values();
    sorted.sort();
    return sorted;
}

const QRgb mainWindowField = qRgb(0xe7, 0xe0, 0xe1); // combo boxes of the main window
const QRgb dialogBackground = qRgb(143, 163, 161);   // the dialogs' painted background
const QRgb comboPopupRow = qRgb(0xe7, 0xe0, 0xe1);
const QRgb currentChoiceRow = qRgb(0x00, 0xff, 0xf0); // selected list row

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void namedBySourcesArePresent();
    void fitsItsWidget_data();
    void fitsItsWidget();
    void readsOnItsBackground_data();
    void readsOnItsBackground();
    void backgroundIsLightUnderTheTexts_data();
    void backgroundIsLightUnderTheTexts();
    void buttonNumbersDifferFromEachOther();
    void profileRowIconKeepsEditAndDeleteApart();
};

void TestPictures::namedBySourcesArePresent() {
    const QStringList names = namedBySources();
    if (names.isEmpty()) QSKIP("the program's sources name no pictures yet");
    QStringList missing;
    for (const QString& name : names)
        if (picture(name).isNull()) missing << name;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(' ')));
}

// The box each picture is shown in; a picture must fill its box (and never be cut or scaled
// down), except where "at most" says the box only bounds it.
void TestPictures::fitsItsWidget_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("atMost");

    QTest::newRow("window background") << "bg.png" << QSize(800, 600) << false;
    QTest::newRow("drop-down arrow") << "comboind.png" << QSize(12, 12) << false;
    QTest::newRow("drop-down arrow, disabled") << "comboind_dis.png" << QSize(12, 12) << false;
    QTest::newRow("profile row icon") << "moddel.png" << QSize(44, 22) << false;
    QTest::newRow("check box on") << "checked.png" << QSize(16, 16) << false;
    QTest::newRow("check box off") << "unchecked.png" << QSize(16, 16) << false;
    QTest::newRow("switch on") << "eq_on.png" << QSize(32, 16) << false;
    QTest::newRow("switch off") << "eq_off.png" << QSize(32, 16) << false;
    QTest::newRow("navigation home") << "main.png" << QSize(32, 32) << false;
    QTest::newRow("navigation buttons") << "buttons.png" << QSize(32, 32) << false;
    QTest::newRow("navigation macros") << "macros.png" << QSize(32, 32) << false;
    for (const char* icon :
         {"add.png", "del.png", "keymap.png", "script.png", "select.png", "deselect.png"})
        QTest::newRow(icon) << icon << QSize(22, 22) << false;
    for (int n = 1; n <= 9; ++n) {
        const QByteArray name = QStringLiteral("0%1.png").arg(n).toLatin1();
        QTest::newRow(name.constData()) << QString::fromLatin1(name) << QSize(22, 22) << false;
    }
    // Push buttons without an icon size show 16 x 16; the dialogs' close buttons are 20 x 20.
    for (const char* icon : {"close.png", "close_w.png", "imp.png", "exp.png", "settings.png"})
        QTest::newRow(icon) << icon << QSize(20, 20) << true;
}

void TestPictures::fitsItsWidget() {
    QFETCH(QString, name);
    QFETCH(QSize, box);
    QFETCH(bool, atMost);
    const QImage img = picture(name);
    QVERIFY2(!img.isNull(), qPrintable(name));
    if (atMost) {
        QVERIFY2(
            img.width() <= box.width() && img.height() <= box.height(),
            qPrintable(QStringLiteral("%1 is %2x%3").arg(name).arg(img.width()).arg(img.height())));
        QVERIFY(img.width() >= 12 && img.height() >= 12);
    } else {
        QCOMPARE(img.size(), box);
    }
    QVERIFY2(!inked(img).isEmpty(), "nothing is drawn");
}

// Each symbol against the colour it is shown on: a good part of it (a quarter of its drawn
// pixels) must stand out by 3:1, the usual floor for symbols. The dialogs' background is a
// middle tone on which even their white labels reach only 2.4:1, so there the floor is 2.2.
void TestPictures::readsOnItsBackground_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<double>("minimum");

    const QRgb mainWindow = QImage(QStringLiteral(":/bg/img/bg.png")).pixel(780, 22);
    QTest::newRow("close on the main window") << "close.png" << mainWindow << 3.0;
    QTest::newRow("close on a dialog") << "close_w.png" << dialogBackground << 2.2;
    QTest::newRow("check box on a dialog") << "checked.png" << dialogBackground << 2.2;
    QTest::newRow("empty check box on a dialog") << "unchecked.png" << dialogBackground << 2.2;
    QTest::newRow("arrow on a field") << "comboind.png" << mainWindowField << 3.0;
    QTest::newRow("edit and delete on a popup row") << "moddel.png" << comboPopupRow << 3.0;
    QTest::newRow("current choice on a selected row") << "select.png" << currentChoiceRow << 3.0;
    QTest::newRow("other choice on a list") << "deselect.png" << mainWindow << 3.0;
    QTest::newRow("home on the main window") << "main.png" << mainWindow << 3.0;
    QTest::newRow("settings on the main window") << "settings.png" << mainWindow << 3.0;
}

void TestPictures::readsOnItsBackground() {
    QFETCH(QString, name);
    QFETCH(QRgb, background);
    QFETCH(double, minimum);
    const double share = shareAbove(picture(name), background, minimum);
    QVERIFY2(share >= 0.25,
             qPrintable(QStringLiteral("%1: only %2 of it stands out").arg(name).arg(share)));
}

// Where the main window writes black text straight onto its background.
void TestPictures::backgroundIsLightUnderTheTexts_data() {
    QTest::addColumn<QRect>("area");
    QTest::newRow("title") << QRect(10, 0, 400, 44);
    QTest::newRow("device caption") << QRect(20, 55, 100, 31);
    QTest::newRow("device selector") << QRect(120, 50, 200, 40);
    QTest::newRow("profile caption") << QRect(460, 55, 90, 31);
    QTest::newRow("page captions") << QRect(290, 557, 220, 30);
    QTest::newRow("settings") << QRect(675, 540, 110, 40);
    QTest::newRow("backup buttons") << QRect(575, 390, 195, 91);
    QTest::newRow("macro captions") << QRect(20, 100, 760, 27);
}

void TestPictures::backgroundIsLightUnderTheTexts() {
    QFETCH(QRect, area);
    const QImage bg = picture(QStringLiteral("bg.png")).convertToFormat(QImage::Format_ARGB32);
    double darkest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QVERIFY(qAlpha(bg.pixel(x, y)) == 255);
            darkest = std::min(darkest, luminance(bg.pixel(x, y)));
        }
    // 7:1 against black, the contrast for small text.
    QVERIFY2(contrast(darkest, 0.0) >= 7.0, qPrintable(QString::number(contrast(darkest, 0.0))));
}

void TestPictures::buttonNumbersDifferFromEachOther() {
    QSet<QByteArray> seen;
    for (int n = 1; n <= 9; ++n) {
        const QImage img =
            picture(QStringLiteral("0%1.png").arg(n)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!img.isNull());
        const QByteArray bits(reinterpret_cast<const char*>(img.constBits()),
                              int(img.sizeInBytes()));
        QVERIFY2(!seen.contains(bits),
                 qPrintable(QStringLiteral("0%1.png repeats another").arg(n)));
        seen.insert(bits);
    }
}

// The popup row's icon sits at the row's right end: its right half is the delete zone, its
// left half the edit zone, so each half holds one symbol and nothing crosses the middle.
void TestPictures::profileRowIconKeepsEditAndDeleteApart() {
    const QImage img = picture(QStringLiteral("moddel.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.width(), 44);
    auto columnInked = [&img](int x) {
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 32) return true;
        return false;
    };
    QVERIFY(!columnInked(21) && !columnInked(22));
    int left = 0, right = 0;
    for (int x = 0; x < 21; ++x) left += columnInked(x);
    for (int x = 23; x < 44; ++x) right += columnInked(x);
    QVERIFY(left >= 8);
    QVERIFY(right >= 8);
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
