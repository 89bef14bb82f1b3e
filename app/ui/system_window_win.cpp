#include "system_window.h"

#include "focus_frame_style.h"
#include "instance_record.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include <windows.h>

namespace sys {

void setApplicationLook() {
    QApplication::setStyle(new FocusFrameStyle);
    // Qt asks for "MS Shell Dlg 2", which Wine answers with a serif that overflows the forms;
    // they are laid out for the dialog faces every Windows has. Sizes come from the style sheets.
    const QStringList families = QFontDatabase().families();
    for (const QString& face : {QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")}) {
        if (families.contains(face, Qt::CaseInsensitive)) {
            QFont font = QApplication::font();
            font.setFamily(face);
            QApplication::setFont(font);
            break;
        }
    }
}

// The forms are laid out for this system's face.
void useMessageFace(QWidget*) {}

void bringToFront(QWidget* window) {
    SetForegroundWindow(reinterpret_cast<HWND>(window->winId()));
}

void beforeHidingToTray(QWidget* window) {
    window->setWindowState(Qt::WindowMinimized);
}

RecordRequest recordRequest(const void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == InstanceRecord::restoreMessage) return RecordRequest::restore;
    if (msg->message == InstanceRecord::quitMessage) return RecordRequest::quit;
    return RecordRequest::none;
}

bool serverPlacesWindows() {
    return false;
}

bool serverOrigin(QWidget* window, QPoint* origin) {
    // Nothing places a window behind Qt's back: its idea is the system's.
    *origin = window->geometry().topLeft();
    return true;
}

} // namespace sys
