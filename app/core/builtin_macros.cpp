/*
 * Gives a database the mouse-button macros whose names it lacks. The row is inserted first because
 * its id forms the name of the steps table created next. The first failure ends the run with
 * nothing undone here, so a caller wanting all or nothing needs a transaction around it.
 */
#include "builtin_macros.h"

#include "action_kind.h"
#include "config_database.h"
#include "event_code.h"

namespace builtin_macros {

namespace {

// The mouse button each kind's label names; its macro presses and releases it.
struct BuiltinMacro {
    ActionKind kind;
    uint32_t press;
    uint32_t release() const { return press | codes::kReleased; }
};

const BuiltinMacro kMacros[] = {
    {ActionKind::LeftButton, codes::kLeftButton},
    {ActionKind::RightButton, codes::kRightButton},
    {ActionKind::MiddleButton, codes::kMiddleButton},
    {ActionKind::Forward, codes::kXButton2},
    {ActionKind::Back, codes::kXButton1},
};

} // namespace

bool addMissing(ConfigDatabase& db) {
    for (const BuiltinMacro& m : kMacros) {
        const QString name = builtinMacroName(static_cast<int>(m.kind));
        // A macro of this name is left as it is, its steps unread.
        if (db.macroIdByName(name)) continue;
        if (!db.insertMacro(name)) return false;
        const auto id = db.macroIdByName(name);
        if (!id) return false;
        if (!db.createStepsTable(*id) || !db.setMacroData(*id)) return false;
        if (!db.insertStep(*id, 1, m.press) || !db.insertStep(*id, 1, m.release())) return false;

        // Reads the steps back: press must come before release.
        const auto steps = db.selectSteps(*id);
        if (!steps || steps->size() != 2 || steps->at(0).code != m.press ||
            steps->at(1).code != m.release())
            return false;
    }
    return true;
}

} // namespace builtin_macros
