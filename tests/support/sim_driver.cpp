/*
 * Turns the simulated desktop's C calls into Qt values and back. Lists are read by index from 0
 * until the call returns zero, and texts pass through local buffers that are copied into strings.
 * keyPress() and keyRelease() go the other way and feed one keyboard message each.
 */
#include "sim_driver.h"

#include <QStringList>
#include <vector>

namespace testing_support {

QVector<vsim_input> seen() {
    QVector<vsim_input> out;
    vsim_input in;
    for (size_t i = 0; vsim_seen_get(i, &in); ++i) out.push_back(in);
    return out;
}

QString describe(const vsim_input& in) {
    // Keyboard and mouse hooks mark injected input with different bits, so the device decides
    // which one to test.
    const bool injected = in.device == VSIM_KEYBOARD ? (in.flags & win::LLKHF_INJECTED)
                                                     : (in.flags & win::LLMHF_INJECTED);
    QString text;
    if (in.device == VSIM_KEYBOARD) {
        // Both key-up messages read as "up", so the text does not tell a system key release from a
        // plain one.
        const bool up = in.message == win::WM_KEYUP || in.message == win::WM_SYSKEYUP;
        text = QStringLiteral("key %1 vk=%2 scan=%3")
                   .arg(up ? QStringLiteral("up") : QStringLiteral("down"))
                   .arg(in.vk, 2, 16, QLatin1Char('0'))
                   .arg(in.scan, 2, 16, QLatin1Char('0'));
        if (in.flags & win::LLKHF_EXTENDED) text += QStringLiteral(" ext");
    } else {
        text = QStringLiteral("mouse %1 data=%2")
                   .arg(in.message, 3, 16, QLatin1Char('0'))
                   .arg(in.mouse_data, 0, 16);
    }
    if (injected) text += QStringLiteral(" inj");
    return text;
}

QStringList describeSeen() {
    QStringList out;
    for (const auto& in : seen()) out << describe(in);
    return out;
}

int keyPress(uint32_t vk, uint32_t scan, uint32_t time, uint32_t flags) {
    return vsim_key(win::WM_KEYDOWN, vk, scan, flags, time);
}

int keyRelease(uint32_t vk, uint32_t scan, uint32_t time, uint32_t flags) {
    // The up flag is added to the caller's flags, so an extended key stays extended on release.
    return vsim_key(win::WM_KEYUP, vk, scan, flags | win::LLKHF_UP, time);
}

QString clipboard() {
    // The first call only asks for the length; the extra byte leaves room for the terminating
    // zero.
    const size_t n = vsim_clipboard(nullptr, 0);
    std::vector<char> buffer(n + 1);
    vsim_clipboard(buffer.data(), buffer.size());
    return QString::fromUtf8(buffer.data());
}

QVector<ShellRequest> shellRequests() {
    QVector<ShellRequest> out;
    // Both buffers serve every request, since each round copies them into new strings.
    std::vector<char> verb(64), path(16384);
    for (size_t i = 0; vsim_shell_get(i, verb.data(), verb.size(), path.data(), path.size()); ++i)
        out.push_back({QString::fromUtf8(verb.data()), QString::fromUtf8(path.data())});
    return out;
}

} // namespace testing_support
