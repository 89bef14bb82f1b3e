#pragma once
// The action kinds of a button assignment: the values of a key map row's `action` column.

#include <QString>

enum class ActionKind : int {
    DefaultBehavior = 0,
    LeftButton = 1,
    RightButton = 2,
    MiddleButton = 3,
    Forward = 4,
    Back = 5,
    RunApplication = 6,
    OpenFolder = 7,
    Macro = 8,
    PasteText = 9,
};

// The translated label of a kind (context "Nuv"); empty for any value outside 0 to 9.
QString actionLabel(int kind);
inline QString actionLabel(ActionKind kind) {
    return actionLabel(static_cast<int>(kind));
}

// Kinds 1 to 5 play the built-in macros of the installed database.
QString builtinMacroName(int kind); // empty for any other kind

// Macros whose name begins with this prefix (case-sensitive) are built-in: never listed.
inline const char* builtinMacroPrefix() {
    return "const_macro_";
}
bool isBuiltinMacroName(const QString& name);
