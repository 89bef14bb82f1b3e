// The device models the build puts into the program folder: each model file reads as the
// program reads it, names pictures that exist, and puts its buttons over the drawn mouse.

#include "modules.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTextStream>
#include <QtTest>

namespace {

// One model file, read line by line up to the first empty line.
struct Model {
    QString name, image, logo;
    QStringList keys;
};

Model readModel(const QString& path) {
    Model m;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return m;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty()) break;
        if (line.startsWith(QLatin1String("name=")))
            m.name = line.mid(5);
        else if (line.startsWith(QLatin1String("image=")))
            m.image = line.mid(6);
        else if (line.startsWith(QLatin1String("logo=")))
            m.logo = line.mid(5);
        else if (line.startsWith(QLatin1String("keyx=")))
            m.keys << line.mid(5);
    }
    return m;
}

QString modelsDir() {
    return testing_support::programDir() + QStringLiteral("/models");
}

QStringList modelFiles() {
    return QDir(modelsDir()).entryList({QStringLiteral("*.um")}, QDir::Files, QDir::Name);
}

bool isPressCode(quint32 code) {
    if (code & 0xFF000000u) return false; // release bits, delay mark
    if (code & 0x0000FE00u) {             // a mouse code: one of the named presses
        static const QSet<quint32> mouse = {513, 516, 519, 524, 525, 642, 658, 646, 662};
        return mouse.contains(code);
    }
    return (code & 0xFF) != 0 && (code & 0xFF00) == 0; // a key's scan code
}

} // namespace

class TestShippedModels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void modelsHaveTheirOwnNames();
    void modelFileParses_data();
    void modelFileParses();
    void buttonsSitOnTheDrawnMouse_data();
    void buttonsSitOnTheDrawnMouse();
};

void TestShippedModels::initTestCase() {
    QVERIFY2(modelFiles().size() >= 2, qPrintable(modelsDir()));
}

void TestShippedModels::modelsHaveTheirOwnNames() {
    QSet<QString> names;
    for (const QString& file : modelFiles()) {
        const QString name = readModel(modelsDir() + '/' + file).name;
        QVERIFY2(!name.isEmpty(), qPrintable(file));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
    }
}

void TestShippedModels::modelFileParses_data() {
    QTest::addColumn<QString>("file");
    for (const QString& file : modelFiles()) QTest::newRow(qPrintable(file)) << file;
}

void TestShippedModels::modelFileParses() {
    QFETCH(QString, file);
    const Model m = readModel(modelsDir() + '/' + file);
    const QString bin = testing_support::programDir();

    // Pictures: paths from the program folder, starting with "/"; the model picture fills
    // the 240 x 360 picture widget, the lettering the 80 x 360 label inside its padding.
    QVERIFY(m.image.startsWith('/'));
    QVERIFY(m.logo.startsWith('/'));
    const QImage image(bin + m.image), logo(bin + m.logo);
    QVERIFY2(!image.isNull(), qPrintable(bin + m.image));
    QVERIFY2(!logo.isNull(), qPrintable(bin + m.logo));
    QCOMPARE(image.size(), QSize(240, 360));
    QVERIFY(logo.width() <= 80 && logo.height() <= 360);
    QVERIFY(logo.width() >= 60 && logo.height() >= 300);

    // Buttons: at most nine are shown; each line has x, y, a press code and a name.
    QVERIFY(!m.keys.isEmpty());
    QVERIFY(m.keys.size() <= 9);
    QSet<quint32> codes;
    for (const QString& key : m.keys) {
        const QStringList f = key.split(',');
        QCOMPARE(f.size(), 4);
        bool okX = false, okY = false, okCode = false;
        f[0].toInt(&okX);
        f[1].toInt(&okY);
        const quint32 code = f[2].toUInt(&okCode);
        QVERIFY2(okX && okY && okCode, qPrintable(key));
        QVERIFY2(isPressCode(code), qPrintable(key));
        QVERIFY2(!codes.contains(code), qPrintable(key));
        codes.insert(code);
        QVERIFY(!f[3].trimmed().isEmpty());
    }
}

void TestShippedModels::buttonsSitOnTheDrawnMouse_data() {
    modelFileParses_data();
}

// Each 30 x 30 button lies inside the picture, on drawn (opaque) pixels at its centre, and
// no two buttons overlap.
void TestShippedModels::buttonsSitOnTheDrawnMouse() {
    QFETCH(QString, file);
    const Model m = readModel(modelsDir() + '/' + file);
    const QImage image =
        QImage(testing_support::programDir() + m.image).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    QVector<QRect> boxes;
    for (const QString& key : m.keys) {
        const QStringList f = key.split(',');
        const QRect box(f[0].toInt(), f[1].toInt(), 30, 30);
        QVERIFY2(image.rect().contains(box), qPrintable(key));
        int opaque = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                opaque += qAlpha(image.pixel(box.center() + QPoint(dx, dy))) > 200;
        QVERIFY2(opaque == 49, qPrintable(key + QStringLiteral(": off the mouse")));
        for (const QRect& other : boxes) QVERIFY2(!other.intersects(box), qPrintable(key));
        boxes << box;
    }
}

QTEST_GUILESS_MAIN(TestShippedModels)
#include "tst_shipped_models.moc"
