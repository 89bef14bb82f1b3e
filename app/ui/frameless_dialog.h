#pragma once
// The look every dialog of the program shares: frameless and translucent, a painted rounded
// background, corners cut by a window mask, moved by dragging its `label_title`, and a close
// button that acts as the dialog's cancel.
//
// A subclass builds its form, connects its close button with connectCloseButton and calls
// finishFrameless() last in its constructor.

#include <QAbstractButton>
#include <QDialog>
#include <QPoint>

// Moves a frameless window while its title is dragged with the left button; the window's
// event filter hands it the title's events.
class TitleDrag {
public:
    void follow(QWidget* window, QEvent* event);

private:
    QPoint offset_;
};

class FramelessDialog : public QDialog {
    Q_OBJECT

public:
    explicit FramelessDialog(QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint);
    ~FramelessDialog() override;

    // The window mask of a W x H window: the rectangle with each corner's radius x radius
    // square cut to a quarter of a 2 radius x 2 radius ellipse.
    static QRegion roundedMask(const QSize& size, int radius = 5);

protected:
    // Applies the mask and finds `label_title` for dragging. Last step of construction.
    void finishFrameless();

    // The close button acts exactly like the subclass's cancel slot.
    template <typename Dialog>
    void connectCloseButton(QAbstractButton* close, void (Dialog::*cancel)()) {
        connect(close, &QAbstractButton::pressed, static_cast<Dialog*>(this), cancel);
    }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* title_ = nullptr;
    TitleDrag drag_;
};
