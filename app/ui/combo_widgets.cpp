/*
 * Draws the selectors and notes where a row of their popup is pressed. A press reaches QComboView
 * through setSelection, which stores the row and its zone instead of selecting anything; the
 * record is kept for the activation that follows and is cleared at the next opening. The delegate
 * tells special rows by their item data, not by their position, so rows can be inserted or moved
 * freely. installComboView joins the view and the delegate to a combo box.
 */
#include "combo_widgets.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

bool QComboBoxEx::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // The wheel would activate rows while the popup's press record still holds an old click.
    case QEvent::Wheel:
        // Accepted and reported as handled, so the event neither reaches QComboBox nor travels on
        // to the parent widget.
        event->accept();
        return true;
    default:
        return QComboBox::event(event);
    }
}

void QComboBoxEx::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style's label would draw the current row's icon beside the text; only this copy of the
    // option loses it, the item keeps its own.
    option.currentIcon = QIcon();
    option.iconSize = QSize(-1, -1);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void QComboView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
}

void QComboView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags) {
    const QPoint point = rect.topLeft();
    const QModelIndex index = indexAt(point);
    // In a view 200 wide, a press on row 3 gives 0x8003 from x = 172 on, 0x10003 from 143 to 171
    // and plain 3 further left. A miss stays -1 even inside a zone, since or-ing a bit into -1
    // changes nothing. Callers must test for -1 before masking: -1 & rowMask would give row
    // 0x7FFF.
    record_ = index.isValid() ? index.row() : -1;
    const int width = this->width();
    if (point.x() >= width - 28)
        record_ |= deleteZone;
    else if (point.x() >= width - 57)
        record_ |= editZone;
    // A cleared record is 0, which is also what a plain press on row 0 stores; this flag tells the
    // two apart.
    fresh_ = true;
    // The selection stays as it is: the current row follows the mouse as in any popup.
}

QStyleOptionViewItem QComboView::viewOptions() const {
    QStyleOptionViewItem option = QListView::viewOptions();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    option.decorationPosition = QStyleOptionViewItem::Right;
    // The decoration sits at the right edge, the side where setSelection looks for the zones; a
    // change of its size may call for new zone limits there.
    option.decorationSize = QSize(44, 22);
    return option;
}

void QComboView::showEvent(QShowEvent* event) {
    // A click of an earlier opening must not decide what this opening activates.
    clearPressRecord();
    QListView::showEvent(event);
}

bool ComboBoxDelegate::isSeparator(const QModelIndex& index) {
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRectF r = option.rect;
    // This test comes first, so a row flagged as in use is drawn with its text even if it is also
    // marked as a separator. The gradient goes down before the base class paints, which puts the
    // text and icon on top of it.
    if (index.data(inUseRole).toInt() == 1) {
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0.0, QColor(80, 80, 80, 0));
        gradient.setColorAt(0.1, QColor(80, 80, 80, 40));
        gradient.setColorAt(1.0, QColor(80, 80, 80, 0));
        painter->fillRect(option.rect, gradient);
        QItemDelegate::paint(painter, option, index);
    } else if (isSeparator(index)) {
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0.0, QColor(206, 247, 243));
        gradient.setColorAt(0.5, QColor(0, 255, 240, 80));
        gradient.setColorAt(1.0, QColor(206, 247, 243));
        painter->fillRect(option.rect, gradient);
    } else {
        QItemDelegate::paint(painter, option, index);
    }
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Zero width keeps a separator from widening the list; its 3 pixels are the height of the
    // painted line. Other rows get 10 pixels more than their content needs.
    if (isSeparator(index)) return QSize(0, 3);
    return QItemDelegate::sizeHint(option, index) + QSize(0, 10);
}

QComboView* installComboView(QComboBox* combo) {
    auto* view = new QComboView;
    view->setStyleSheet(QStringLiteral("QListView::item {     color: black;     padding: 8px; "
                                       "\t\tbackground-color: #e7e0e1;}QListView::item:selected "
                                       "{     background-color: #00fff0; }"));
    auto* delegate = new ComboBoxDelegate;
    view->setItemDelegate(delegate);
    delegate->setParent(view); // lives as long as the view
    view->setSpacing(4);
    combo->setView(view);
    return view;
}
