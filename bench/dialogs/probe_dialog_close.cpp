// Closing the Settings dialog over the blurred main window, as the program does it: the main
// window from the program folder of this executable (or VORNIK_TEST_PROGRAM_DIR), Settings
// opened through on_settings and closed with its Cancel button and with Escape, 10 times
// each. For each way prints the median and the slowest round of two times, from the press:
// until the dialog is hidden, and until the main window has painted its last frame (nothing
// painted for 500 ms after it). Runs on Linux (an X display) and under Wine alike.

#include "nuv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 10;
constexpr qint64 kQuietMs = 500;

// Times the paints of the main window and the dialog's hiding against one clock.
class Watch : public QObject {
public:
    Watch(QWidget* window, QWidget* dialog) : window_(window), dialog_(dialog) {
        window->installEventFilter(this);
        dialog->installEventFilter(this);
        clock_.start();
    }
    qint64 now() const { return clock_.elapsed(); }
    qint64 lastPaint = -1;
    qint64 hidden = -1;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            const bool done = static_cast<QObject*>(window_)->event(event);
            lastPaint = now();
            return done;
        }
        if (watched == dialog_ && event->type() == QEvent::Hide) hidden = now();
        return false;
    }

private:
    QWidget* window_;
    QWidget* dialog_;
    QElapsedTimer clock_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// Lets events run until the main window has painted nothing for kQuietMs.
void settle(const Watch& watch) {
    const qint64 start = watch.now();
    while (watch.now() - std::max(start, watch.lastPaint) < kQuietMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets); // as vornik's main
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Nuv window;
    if (window.startFailure() != Nuv::startOk || !window.settingsDialog()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    window.setHintLevel(4);
    window.startShown({});
    QDialog* dialog = window.settingsDialog();
    auto* cancel = dialog->findChild<QAbstractButton*>(QStringLiteral("button_cancel"));
    if (!cancel) return 1;
    Watch watch(&window, dialog);
    settle(watch);

    struct Way {
        const char* name;
        void (*close)(QDialog*, QAbstractButton*);
    };
    const Way ways[] = {
        {"Cancel", [](QDialog*, QAbstractButton* button) { emit button->pressed(); }},
        {"Escape",
         [](QDialog* d, QAbstractButton*) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d, &press);
         }},
    };
    std::printf("Settings closing over the blurred main window, %d rounds each (ms from the "
                "press)\n",
                kRounds);
    for (const Way& way : ways) {
        std::vector<double> hidden, painted;
        for (int round = 0; round < kRounds; ++round) {
            qint64 pressed = -1;
            // Once the dialog is up and the blurred window behind it painted, close it.
            QTimer::singleShot(0, [&] {
                settle(watch);
                watch.hidden = -1;
                pressed = watch.now();
                way.close(dialog, cancel);
            });
            window.on_settings();
            settle(watch);
            if (pressed < 0 || watch.hidden < 0) {
                std::fprintf(stderr, "%s: the dialog did not close\n", way.name);
                return 1;
            }
            hidden.push_back(double(watch.hidden - pressed));
            painted.push_back(double(std::max(watch.lastPaint, watch.hidden) - pressed));
        }
        std::printf("%-7s hidden: median %6.1f, slowest %6.1f   window painted: median %6.1f, "
                    "slowest %6.1f\n",
                    way.name, median(hidden), *std::max_element(hidden.begin(), hidden.end()),
                    median(painted), *std::max_element(painted.begin(), painted.end()));
    }
    return 0;
}
