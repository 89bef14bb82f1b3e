#include "window_placement.h"

#include "system_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {

const char* const unsureProperty = "vornik_position_unsure";

bool watchedWindow(const QWidget* w) {
    return w && w->isWindow() && (w->windowFlags() & Qt::FramelessWindowHint) &&
           w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
}

} // namespace

WindowPlacement::WindowPlacement(QObject* parent) : QObject(parent) {
    if (sys::serverPlacesWindows()) qApp->installEventFilter(this);
}

WindowPlacement::~WindowPlacement() {
    qApp->removeEventFilter(this);
}

bool WindowPlacement::settle(QWidget* widget) {
    QWidget* const window = widget ? widget->window() : nullptr;
    if (!window || !window->property(unsureProperty).toBool()) return true;
    return follow(window);
}

bool WindowPlacement::follow(QWidget* widget) {
    QWidget* const window = widget ? widget->window() : nullptr;
    if (!window) return true;
    QPoint origin;
    // Not mapped yet: still unsure, asked again at the next occasion.
    if (!window->testAttribute(Qt::WA_WState_Created) || !sys::serverOrigin(window, &origin))
        return false;
    window->setProperty(unsureProperty, false);
    const QRect believed = window->geometry();
    QWindow* const handle = window->windowHandle();
    if (believed.topLeft() == origin && (!handle || handle->position() == origin)) return true;
    // Qt sends the unchanged position to the server; the window does not move.
    const bool moved = window->testAttribute(Qt::WA_Moved);
    window->setGeometry(QRect(origin, believed.size()));
    // The widget may have been right while its native window was not (a move asked for and
    // not yet confirmed): what opens over it reads the native one.
    if (handle && handle->position() != origin) handle->setPosition(origin);
    // Only following the server, not a move of the user's: a dialog still centres on its
    // parent the next time it is shown.
    if (window->parentWidget()) window->setAttribute(Qt::WA_Moved, moved);
    return true;
}

void WindowPlacement::waitUntilPlaced(QWidget* window) {
    if (!sys::serverPlacesWindows() || !window || !window->isVisible() || !window->windowHandle())
        return;
    // A window manager places a window before it maps it: exposed means placed.
    constexpr int placedWithinMs = 2000;
    QElapsedTimer clock;
    clock.start();
    while (!window->windowHandle()->isExposed() && clock.elapsed() < placedWithinMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!window->windowHandle()->isExposed()) QThread::msleep(5);
    }
    settle(window);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        if (watchedWindow(widget)) {
            widget->setProperty(unsureProperty, true);
        }
        // A window opening over another places itself by it (a dialog centres on it, a
        // popup lies under its selector): the other one first.
        if (widget->isWindow() && widget->parentWidget()) {
            if (watchedWindow(widget->parentWidget()->window())) follow(widget->parentWidget());
            // Shown again after its parent was, a dialog would map at its old place in the
            // stack, under the parent, where no window manager lifts it.
            if (watchedWindow(widget)) widget->raise();
        }
        break;
    case QEvent::WindowActivate:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        settle(widget);
        break;
    default:
        break;
    }
    return false;
}
