/*
 * Drops the focus rectangle unless the option's state has State_KeyboardFocusChange; other
 * primitives, and calls without an option, go to the base style.
 */
#include "focus_frame_style.h"

#include <QStyleOption>

FocusFrameStyle::FocusFrameStyle(QStyle* base) : QProxyStyle(base) {}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect && option &&
        !(option->state & QStyle::State_KeyboardFocusChange))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
