/*
 * Finds event codes by asking the program's own naming functions for the text of every candidate
 * number, so no second table of names is kept here. code() splits its text at each plus sign,
 * gives the last part to keyCode() and reads the earlier ones as Ext or through modifierBit(). The
 * release functions add one bit to that result.
 */
#include "event_names.h"

#include "event_code.h"
#include "key_names.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testing_support {

namespace {

// Every number a key name can stand for: scan codes and the mouse press codes.
constexpr uint32_t kLastNumber = 0x3FF;

bool named(const QString& name, uint32_t number, bool extended) {
    const QString text = keyName(number, extended);
    return !text.isEmpty() && text.compare(name, Qt::CaseInsensitive) == 0;
}

uint32_t keyCode(const QString& name, bool onlyExtended) {
    // A name found in both tables gives the plain key unless Ext was asked for.
    if (!onlyExtended)
        for (uint32_t n = 1; n <= kLastNumber; ++n)
            if (named(name, n, false)) return n;
    // Mouse codes come back without the extended bit, even when their name is found in the
    // extended table.
    for (uint32_t n = 1; n <= kLastNumber; ++n)
        if (named(name, n, true)) return codes::is_mouse_code(n) ? n : n | codes::kExtended;
    qFatal("no key is named \"%s\"", qPrintable(name));
}

// The modifier bit of a name, from the suffix the display line gives it.
uint32_t modifierBit(const QString& name) {
    for (int bit = codes::kFirstModifierBit; bit <= codes::kLastModifierBit; ++bit) {
        // code("A") has no modifier part, so it does not call back into this function and the
        // recursion ends there.
        const QString line = eventText((1u << bit) | code("A"));
        if (line.section(QStringLiteral(" + "), -1).compare(name, Qt::CaseInsensitive) == 0)
            return 1u << bit;
    }
    return 0;
}

} // namespace

uint32_t code(const char* keys) {
    QStringList parts = QString::fromUtf8(keys).split(QLatin1Char('+'));
    // "LCtrl++" splits into "LCtrl" and two empty parts; one is dropped and the other becomes "+".
    if (parts.size() > 1 && parts.last().isEmpty()) { // the key named "+"
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    const QString key = parts.takeLast().trimmed();
    uint32_t modifiers = 0;
    bool extended = false;
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        if (name.compare(QLatin1String("Ext"), Qt::CaseInsensitive) == 0) {
            extended = true;
            continue;
        }
        const uint32_t bit = modifierBit(name);
        if (!bit) qFatal("no modifier is named \"%s\" in \"%s\"", qPrintable(name), keys);
        modifiers |= bit;
    }
    return keyCode(key, extended) | modifiers;
}

uint32_t release(const char* keys) {
    return code(keys) | codes::kReleased;
}

uint32_t release(uint32_t press) {
    return press | codes::kReleased;
}

uint32_t sysRelease(const char* keys) {
    return code(keys) | codes::kReleasedSys;
}

} // namespace testing_support
