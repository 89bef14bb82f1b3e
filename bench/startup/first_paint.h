#pragma once
// Reports the first paint of a window and ends the process there: the time since the driver
// started the process (VORNIK_BENCH_T0, CLOCK_MONOTONIC nanoseconds) and the peak resident
// memory so far, as one line "<ms> <KiB>" on standard output.

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            // Let the paint itself run, then report.
            window_->removeEventFilter(this);
            const bool done = static_cast<QObject*>(window_)->event(event);
            report();
            return done;
        }
        return false;
    }

private:
    static long long nowNs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    static long peakKiB() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    static void report() {
        const long long t0 = std::atoll(qgetenv("VORNIK_BENCH_T0").constData());
        std::printf("%.2f %ld\n", (nowNs() - t0) / 1e6, peakKiB());
        std::fflush(stdout);
        std::_Exit(0);
    }

    QWidget* window_;
};
