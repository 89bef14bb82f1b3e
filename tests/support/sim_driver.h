#pragma once
// Small C++ helpers over the simulated desktop's C interface.

#include "sim.h"
#include "winvalues.h"

#include <QString>
#include <QVector>
#include <cstdint>

namespace testing_support {

QVector<vsim_input> seen();
// Each seen input as text, "key down vk=41 scan=1E inj t=100", for readable comparisons.
QString describe(const vsim_input& input);
QStringList describeSeen();

// A hardware key press or release by scan code; vk 0 takes the layout's key for scan.
int keyPress(uint32_t vk, uint32_t scan, uint32_t time = 0, uint32_t flags = 0);
int keyRelease(uint32_t vk, uint32_t scan, uint32_t time = 0, uint32_t flags = 0);

QString clipboard();
struct ShellRequest {
    QString verb, path;
};
QVector<ShellRequest> shellRequests();

// Resets the desktop when constructed and when destroyed.
struct SimReset {
    SimReset() { vsim_reset(); }
    ~SimReset() { vsim_reset(); }
};

} // namespace testing_support
