#pragma once
// Keeps Qt's idea of where the program's frameless windows are in step with the X server.
//
// Under a window manager that places a frameless window itself, Qt may never hear the final
// position (it keeps believing the window sits where it was before the manager placed it):
// popups would open away from their selector and dialogs centre on the wrong spot. After each
// show of a frameless top-level window its position counts as unsure, and before anything
// is placed relative to it (a press or key in it, its activation, the start of a drag) it is
// read from the server once and handed to Qt. A dialog or popup opening over a window reads
// that window's position every time: it may have moved (dragged, or moved by the window
// manager) without Qt having heard of it yet.
// Elsewhere (Windows, offscreen) nothing is done.

#include <QObject>

class QWidget;

class WindowPlacement : public QObject {
    Q_OBJECT

public:
    // Watches every window of the application as a child of parent.
    explicit WindowPlacement(QObject* parent);
    ~WindowPlacement() override;

    // Reads the position of the unsure top-level window of widget from the server; true when
    // Qt's idea is known to be right afterwards.
    static bool settle(QWidget* widget);
    // Reads the position of the top-level window of widget from the server, unsure or not;
    // true when Qt's idea is known to be right afterwards.
    static bool follow(QWidget* widget);
    // For a window just shown: waits (a bounded time) until it is on the screen, then
    // settles it, so that what opens over it at once finds it where it is.
    static void waitUntilPlaced(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
