#pragma once
// The widget style with focus rectangles only after the keyboard has moved the focus, as the
// Linux style draws them: the Windows styles draw a dotted one on every clicked button.

#include <QProxyStyle>

class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of base; null means the platform's default style.
    explicit FocusFrameStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
