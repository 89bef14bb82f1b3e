/*
 * Works from parent to child: a profile, its keymap, then for each button a macro, its steps and
 * the binding. Ids are looked up by name after each insert, so the numbers in the names keep one
 * run's rows apart.
 */
#include "bench_database.h"

bool fillBenchDatabase(ConfigDatabase& db, const BenchDatabaseSize& size) {
    QSqlDatabase handle = db.handle();
    if (!handle.transaction()) return false;
    for (int p = 1; p <= size.profiles; ++p) {
        const QString profileName = QStringLiteral("profile %1").arg(p);
        if (!db.insertProfile(profileName,
                              size.programs ? QStringLiteral("app%1.exe").arg(p) : QString()))
            return false;
        const auto profile = db.profileIdByName(profileName);
        if (!profile) return false;
        db.createKeymapFor(*profile);
        for (int b = 1; b <= size.buttons; ++b) {
            const QString name = QStringLiteral("macro %1.%2").arg(p).arg(b);
            if (!db.insertMacro(name)) return false;
            const auto id = db.macroIdByName(name);
            if (!id) return false;
            db.createStepsFor(*id);
            for (int s = 0; s < size.steps; ++s) {
                // Steps cycle in threes: s = 0 presses 0x1E, s = 1 releases it (0x100001E), s = 2
                // pauses for 15. A count of 4 therefore ends on a press.
                const bool pause = s % 3 == 2;
                if (!db.insertStep(*id, pause ? 0 : 1,
                                   pause ? 15u : (0x1Eu | (s % 3 ? 0x1000000u : 0u))))
                    return false;
            }
            // b counts from 1, so the first code is 0x20D; the macro is passed by name, not by id.
            if (!db.setKeymapRow(*profile, b, 0x20Cu + b, 8, name)) return false;
        }
    }
    return handle.commit();
}
