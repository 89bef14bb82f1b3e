#pragma once
// The recorder's reports as a test collects them: they arrive on the desktop's own thread.

#include "capta.h"
#include "event_code.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <mutex>
#include <vector>

namespace testing_support {

struct Reports {
    std::mutex lock;
    std::vector<uint32_t> values;
    static void CAPTA_CALL receive(uint32_t report, void* context) {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard<std::mutex> g(self->lock);
        self->values.push_back(report);
    }
    std::vector<uint32_t> get() {
        std::lock_guard<std::mutex> g(lock);
        return values;
    }
    bool waitFor(uint32_t value, int timeoutMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        do {
            for (uint32_t v : get())
                if (v == value) return true;
            QTest::qSleep(5);
        } while (timer.elapsed() < timeoutMs);
        return false;
    }
};

// The event reports in order, the delays left out.
inline std::vector<uint32_t> eventsOnly(const std::vector<uint32_t>& values) {
    std::vector<uint32_t> events;
    for (uint32_t v : values)
        if (!(v & codes::kDelay)) events.push_back(v);
    return events;
}

// The milliseconds of the last delay reported before the first report of code; 0 when none.
inline uint32_t delayBefore(const std::vector<uint32_t>& values, uint32_t code) {
    uint32_t delay = 0;
    for (uint32_t v : values) {
        if (v == code) break;
        if (v & codes::kDelay) delay = v & 0xFFFF;
    }
    return delay;
}

inline QString hex(const std::vector<uint32_t>& values) {
    QStringList out;
    for (uint32_t v : values) out << QString::number(v, 16);
    return out.join(' ');
}

} // namespace testing_support
