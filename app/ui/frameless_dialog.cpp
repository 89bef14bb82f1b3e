/*
 * Gives dialogs their painted background, rounded mask and title dragging. The constructor puts an
 * event filter on the whole application, so eventFilter sees the events of every object in the GUI
 * thread and picks out those of the title found by finishFrameless; until then title_ is null and
 * nothing is dragged. The title still receives its events.
 */
#include "frameless_dialog.h"

#include "window_placement.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

void TitleDrag::follow(QWidget* window, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove) return;
    auto* e = static_cast<QMouseEvent*>(event);
    // buttons() holds the buttons kept down, so one test serves both presses and moves; button()
    // is empty during a move.
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (type == QEvent::MouseButtonPress) {
        WindowPlacement::settle(window);
        // Taken after settle(), so the offset matches the geometry the window has by then.
        offset_ = e->globalPos() - window->geometry().topLeft();
    } else {
        window->move(e->globalPos() - offset_);
    }
}

FramelessDialog::FramelessDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent) {
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    qApp->installEventFilter(this);
}

FramelessDialog::~FramelessDialog() {
    qApp->removeEventFilter(this);
}

QRegion FramelessDialog::roundedMask(const QSize& size, int radius) {
    const int w = size.width(), h = size.height(), d = 2 * radius;
    QRegion region(0, 0, w, h);
    auto corner = [&](int sx, int sy, int ex, int ey) {
        return QRegion(sx, sy, radius, radius).subtracted(QRegion(ex, ey, d, d, QRegion::Ellipse));
    };
    region -= corner(0, 0, 0, 0);
    // For width 100 and radius 5 the square covers x 95 to 99 and the ellipse starts at 90, so
    // only its right part rounds the corner.
    region -= corner(w - radius, 0, w - d, 0);
    region -= corner(w - radius, h - radius, w - d, h - d);
    region -= corner(0, h - radius, 0, h - d);
    return region;
}

void FramelessDialog::finishFrameless() {
    title_ = findChild<QWidget*>(QStringLiteral("label_title"));
    // The mask is cut once, for the current size; a later resize would need a new one.
    setMask(roundedMask(size()));
}

bool FramelessDialog::eventFilter(QObject* watched, QEvent* event) {
    if (title_ && watched == title_) drag_.follow(this, event);
    return QDialog::eventFilter(watched, event);
}

void FramelessDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(204, 204, 204));
    painter.setBrush(QColor(143, 163, 161, 240));
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5, Qt::AbsoluteSize);
}
