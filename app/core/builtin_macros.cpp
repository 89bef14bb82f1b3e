#include "builtin_macros.h"

#include "action_kind.h"
#include "config_database.h"

namespace builtin_macros {

namespace {

struct BuiltinMacro {
    int kind;
    uint32_t press;
    uint32_t release;
};

// The mouse button each kind's label names: its press, then its release.
const BuiltinMacro kMacros[] = {
    {1, 0x201, 0x1000201}, // left button
    {2, 0x204, 0x1000204}, // right button
    {3, 0x207, 0x1000207}, // middle button
    {4, 0x20D, 0x100020D}, // forward: X button 2
    {5, 0x20C, 0x100020C}, // back: X button 1
};

} // namespace

bool addMissing(ConfigDatabase& db) {
    for (const BuiltinMacro& m : kMacros) {
        const QString name = builtinMacroName(m.kind);
        if (db.macroIdByName(name)) continue;
        if (!db.insertMacro(name)) return false;
        const auto id = db.macroIdByName(name);
        if (!id) return false;
        if (!db.createStepsTable(*id) || !db.setMacroData(*id)) return false;
        if (!db.insertStep(*id, 1, m.press) || !db.insertStep(*id, 1, m.release)) return false;

        const auto steps = db.selectSteps(*id);
        if (!steps || steps->size() != 2 || steps->at(0).code != m.press ||
            steps->at(1).code != m.release)
            return false;
    }
    return true;
}

} // namespace builtin_macros
