#pragma once
// What the program's windows do differently on Windows and on Linux: the application's look,
// the message face, bringing a window to the front, leaving for the tray, the instance
// record's window messages, and a window server that places windows behind Qt's back. One
// implementation per system (system_window_win.cpp, system_window_linux.cpp), chosen by CMake.

class QPoint;
class QWidget;

namespace sys {

// Once, after the application is made and before its first window: the style and the face
// the forms are made for (Windows; Linux keeps its own).
void setApplicationLook();

// Gives a message text a face as narrow as the one the forms are laid out for.
void useMessageFace(QWidget* label);

// After Qt's raise and activation, hands window the foreground where Qt's activation alone
// may not get it.
void bringToFront(QWidget* window);

// Just before the main window hides to the tray: Windows minimises it first.
void beforeHidingToTray(QWidget* window);

// The request of the instance record a native message of the main window carries (Windows);
// none for any other message, and for every message elsewhere.
enum class RecordRequest { none, restore, quit };
RecordRequest recordRequest(const void* message);

// True where the window server may place the frameless windows elsewhere than Qt believes (X).
bool serverPlacesWindows();
// Where the window server has the top-level window (created by Qt); false when it cannot tell
// yet.
bool serverOrigin(QWidget* window, QPoint* origin);

} // namespace sys
