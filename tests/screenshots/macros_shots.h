/*
 * Prepares widgets for screenshots from a running main window. filledPage() stores sample macros
 * in the window's database and returns the window itself, while recording() and editor() return
 * new dialogs with the window as parent. The caller may delete those dialogs after rendering, but
 * not the window.
 */
#pragma once
// The macros page with two macros of each kind, the recording dialog and the script editor,
// for the screenshot table.

#include "event_names.h"
#include "macro.h"
#include "modules.h"
#include "nuv.h"
#include "script.h"
#include "ui_main_dialog.h"
#include "ui_script_dialog.h"

#include <QListWidget>

namespace macros_shots {

inline QWidget* filledPage(Nuv& w) {
    ConfigDatabase& db = w.database();
    const QString keys = QStringLiteral("Copy and paste");
    // Skips the inserts once the macro is stored, so a second call on the same database adds no
    // duplicates.
    if (!db.macroIdByName(keys)) {
        db.insertMacro(keys);
        const qint64 id = db.macroIdByName(keys).value_or(-1);
        db.createStepsFor(id);
        using testing_support::code;
        using testing_support::release;
        // Each pair reaches insertStep() in this order: 1 goes with an input code, 0 with a plain
        // number such as 80.
        const uint32_t steps[][2] = {{1, code("LCtrl+C")},     {0, 80},
                                     {1, release("LCtrl+C")},  {0, 250},
                                     {1, code("LCtrl+V")},     {0, 60},
                                     {1, release("LCtrl+V")},  {0, 400},
                                     {1, codes::kLeftButton},  {1, release(codes::kLeftButton)},
                                     {1, codes::kWheelForward}};
        for (const auto& s : steps) db.insertStep(id, static_cast<int>(s[0]), s[1]);
        db.insertMacro(QStringLiteral("Wheel script"));
        db.setMacroScript(db.macroIdByName(QStringLiteral("Wheel script")).value_or(-1),
                          Script::presetText(0));
        w.loadMacroList(static_cast<int>(id));
    }
    w.on_macros_setup();
    return &w;
}

// The recorder of the build, so the dialog shows its ready state.
inline QWidget* recording(Nuv& w) {
    return new Macro(&recordCallback, nullptr, &w, testing_support::programDir());
}

inline QWidget* editor(Nuv& w) {
    auto* s = new Script(&w, Script::presetText(1), w.engineHost().checkScriptEntry(),
                         w.applicationDirectory());
    // Index 1 matches the presetText(1) passed above, so the selected entry and the script agree.
    s->form()->combo_preset->setCurrentIndex(1);
    return s;
}

} // namespace macros_shots
