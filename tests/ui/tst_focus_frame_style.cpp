// The Windows program's style: a focus rectangle only once the keyboard has moved the focus;
// the plain Windows style beside it draws one either way.

#include "focus_frame_style.h"

#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QtTest>

#include <memory>

// Paints a focus rectangle on a white image and checks whether any pixel changed, once for each
// row of a table. The rows cross the two styles with focus gained by click or by keyboard. The
// plain Windows style is the control: it must draw in both cases, so a blank result under the
// program's style comes from that style and not from the option or the painter.
class TestFocusFrameStyle : public QObject {
    Q_OBJECT

private slots:
    void focusRectangle_data();
    void focusRectangle();
};

void TestFocusFrameStyle::focusRectangle_data() {
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("clicked, program style") << true << false << false;
    QTest::newRow("keyboard, program style") << true << true << true;
    QTest::newRow("clicked, plain Windows style") << false << false << true;
    QTest::newRow("keyboard, plain Windows style") << false << true << true;
}

void TestFocusFrameStyle::focusRectangle() {
    QFETCH(bool, proxied);
    QFETCH(bool, byKeyboard);
    QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
    QVERIFY(windows);
    std::unique_ptr<QStyle> style(proxied ? new FocusFrameStyle(windows) : windows);

    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // A cheap copy: painting detaches the other image, so this one stays white.
    const QImage blank = image;
    QStyleOptionFocusRect option;
    option.rect = QRect(2, 2, 36, 16);
    option.state = QStyle::State_HasFocus | QStyle::State_Enabled;
    if (byKeyboard) option.state |= QStyle::State_KeyboardFocusChange;
    option.backgroundColor = Qt::white;
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter);
    }
    QTEST(image != blank, "drawn");
}

QTEST_MAIN(TestFocusFrameStyle)
#include "tst_focus_frame_style.moc"
