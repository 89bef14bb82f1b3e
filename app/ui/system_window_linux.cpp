#include "system_window.h"

#include "platform.h"

#include <QGuiApplication>
#include <QWidget>

namespace sys {

namespace {

bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

void setApplicationLook() {}

void useMessageFace(QWidget* label) {
    // The forms are laid out for the narrower Windows face: with Linux's wide default sans the
    // three lines of the first-run hint would wrap to four and overflow the label. The style
    // sheet still sets the size.
    QFont face = label->font();
    face.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    label->setFont(face);
}

void bringToFront(QWidget* window) {
    // A window manager takes Qt's activation only if it announces the protocol for it: the
    // desktop asks any window manager there is. Only an X window can be handed over.
    if (onX()) plat::desktop().bring_to_front(static_cast<plat::WindowHandle>(window->winId()));
}

// On X a window minimised and hidden before its window manager took it on keeps the iconic
// state and would come back iconified: here hiding alone goes to the tray.
void beforeHidingToTray(QWidget*) {}

RecordRequest recordRequest(const void*) {
    // The record's requests come through its socket.
    return RecordRequest::none;
}

bool serverPlacesWindows() {
    return onX();
}

bool serverOrigin(QWidget* window, QPoint* origin) {
    int x = 0, y = 0;
    if (!plat::desktop().window_origin(static_cast<plat::WindowHandle>(window->winId()), &x, &y))
        return false;
    *origin = QPoint(x, y);
    return true;
}

} // namespace sys
