/*
 * Turns an action kind's number into its translated label or built-in macro name by indexing a
 * table, after a range check that answers an empty string for other numbers.
 */
#include "action_kind.h"

#include <QCoreApplication>

namespace {
// Indexed by kind, so the order must follow ActionKind. The strings are just marked here;
// actionLabel translates them at call time.
const char* const kLabels[] = {
    QT_TRANSLATE_NOOP("Nuv", "Default behavior"),
    QT_TRANSLATE_NOOP("Nuv", "Left button"),
    QT_TRANSLATE_NOOP("Nuv", "Right button"),
    QT_TRANSLATE_NOOP("Nuv", "Middle button"),
    QT_TRANSLATE_NOOP("Nuv", "Forward"),
    QT_TRANSLATE_NOOP("Nuv", "Back"),
    QT_TRANSLATE_NOOP("Nuv", "Run application"),
    QT_TRANSLATE_NOOP("Nuv", "Open folder"),
    QT_TRANSLATE_NOOP("Nuv", "Macro"),
    QT_TRANSLATE_NOOP("Nuv", "Paste text"),
};

const char* const kBuiltinMacros[] = {"const_macro_mlb", "const_macro_mrb", "const_macro_mmb",
                                      "const_macro_mfb", "const_macro_mbb"};
} // namespace

QString actionLabel(int kind) {
    if (kind < 0 || kind > static_cast<int>(ActionKind::PasteText)) return QString();
    return QCoreApplication::translate("Nuv", kLabels[kind]);
}

QString builtinMacroName(int kind) {
    if (kind < static_cast<int>(ActionKind::LeftButton) ||
        kind > static_cast<int>(ActionKind::Back))
        return QString();
    // The table starts at kind 1, hence the shift: kind 4 (Forward) reads index 3,
    // "const_macro_mfb".
    return QLatin1String(kBuiltinMacros[kind - 1]);
}

bool isBuiltinMacroName(const QString& name) {
    return name.startsWith(QLatin1String(builtinMacroPrefix()), Qt::CaseSensitive);
}
