/*
 * Turns the configuration database into linked C lists of profiles, bindings and macro steps, and
 * runs a dynamically loaded engine library on them. A restart stops the engine, frees the old
 * lists, compiles new ones and passes their head to start_engine. The host owns the lists in
 * tables_ for as long as the engine runs, so stopping comes before freeing, and both come before
 * the library is unloaded. Library functions are called through pointers that are null while
 * nothing is loaded or a symbol is missing.
 */
#include "engine_host.h"

#include "action_kind.h"
#include "config_database.h"
#include "system.h"

#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Zeroed memory gives null next pointers and empty strings, so a record is a valid list end at
// once. No constructor runs, so T must be plain data, and the memory goes back through std::free.
// Null when memory runs out; the callers then keep the shorter list built so far.
template <typename T> T* zeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Copies at most capacity - 1 units into a zero-filled array, so the last unit stays NUL.
template <size_t N> void copyUnits(engine_char (&out)[N], const QString& text) {
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), N - 1);
    std::memcpy(out, text.utf16(), n * sizeof(engine_char));
}

// Stops at the first NUL or at capacity, so an array filled to its last unit is not read past its
// end. The result is a copy that does not depend on the record.
QString fromUnits(const engine_char* units, size_t capacity) {
    size_t n = 0;
    while (n < capacity && units[n]) ++n;
    return QString(reinterpret_cast<const QChar*>(units), static_cast<int>(n));
}

void setPasteText(engine_binding& b, const QString& text) {
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), ENGINE_PASTE_UNITS);
    std::memcpy(b.text, text.utf16(), n * sizeof(engine_char));
}

// Shares b.text with the paste text, but as UTF-8 bytes instead of UTF-16 units; b.action tells
// which one is there. The limit counts bytes, so a script of two-byte letters is cut after half as
// many characters.
void setScript(engine_binding& b, const QString& script) {
    const QByteArray utf8 = script.toUtf8();
    const size_t n = std::min<size_t>(static_cast<size_t>(utf8.size()), ENGINE_SCRIPT_BYTES);
    std::memcpy(b.text, utf8.constData(), n);
}

engine_binding* makeBinding(const EngineBindingRow& row) {
    auto* b = zeroed<engine_binding>();
    if (!b) return nullptr;
    b->code = row.code;
    b->action = ENGINE_ACTION_MACRO;
    // Kinds above the last fit the row but name no action: they take the default branch.
    const int kind = row.action <= static_cast<uint32_t>(ActionKind::PasteText)
                         ? static_cast<int>(row.action)
                         : -1;
    switch (static_cast<ActionKind>(kind)) {
    case ActionKind::LeftButton:
    case ActionKind::RightButton:
    case ActionKind::MiddleButton:
    case ActionKind::Forward:
    case ActionKind::Back:
        copyUnits(b->macro, builtinMacroName(row.action));
        break;
    case ActionKind::RunApplication:
        b->action = ENGINE_ACTION_RUN;
        copyUnits(b->file, row.exe);
        break;
    case ActionKind::OpenFolder:
        b->action = ENGINE_ACTION_EXPLORE;
        copyUnits(b->file, row.exe);
        break;
    case ActionKind::Macro:
        copyUnits(b->macro, row.macro);
        break;
    case ActionKind::PasteText:
        b->action = ENGINE_ACTION_PASTE;
        setPasteText(*b, row.txt);
        break;
    default:
        break; // a macro binding without a macro: captures its trigger, does nothing
    }
    return b;
}

// Gives a macro binding its script or its steps, by the macro's (possibly cut) name. Only the
// macro's own steps table is read; a data name naming any other counts as missing.
void attachMacro(const ConfigDatabase& db, engine_binding& b) {
    const auto macro = db.selectEngineMacro(fromUnits(b.macro, ENGINE_MACRO_LEN));
    if (!macro) return;
    // A script wins over recorded steps: when both exist, the steps table is not read.
    if (!macro->script.isEmpty()) {
        b.action = ENGINE_ACTION_SCRIPT;
        setScript(b, macro->script);
        return;
    }
    if (!ConfigDatabase::isOwnSteps(macro->id, macro->data)) return;
    macro_step** tail = &b.steps;
    for (const StepRow& row : db.selectEngineSteps(macro->id)) {
        auto* step = zeroed<macro_step>();
        if (!step) break;
        // The other field stays 0 from the allocation: a row (1, 30) gives code 30 and delay 0, a
        // row (0, 250) gives code 0 and delay 250.
        if (row.type != 0)
            step->code = row.code;
        else
            step->delay = row.code;
        *tail = step;
        tail = &step->next;
    }
}

} // namespace

EngineHost::~EngineHost() {
    unload();
}

QString EngineHost::libraryFileName(const QString& programDir) {
    return programDir + QLatin1Char('/') + sys::libraryFile(QStringLiteral("engine"));
}

bool EngineHost::load(const QString& programDir) {
    // Stops a running engine and clears the old pointers first, so a failed load leaves them all
    // null.
    unload();
    library_.setFileName(libraryFileName(programDir));
    if (!library_.load()) {
        qDebug("engine library NOT loaded");
        return false;
    }
    start_engine_ = reinterpret_cast<start_engine_fn>(library_.resolve("start_engine"));
    stop_engine_ = reinterpret_cast<stop_engine_fn>(library_.resolve("stop_engine"));
    get_run_ = reinterpret_cast<get_run_fn>(library_.resolve("get_run"));
    set_run_ = reinterpret_cast<set_run_fn>(library_.resolve("set_run"));
    check_script_ = reinterpret_cast<check_script_fn>(library_.resolve("check_script"));
    qDebug("engine library loaded");
    // Without stop_engine a running engine could never be stopped before its tables are
    // freed: such an engine is never started.
    if (start_engine_ && !stop_engine_) {
        start_engine_ = nullptr;
        qDebug("engine library has no stop_engine: the engine is never started");
    }
    return true;
}

void EngineHost::unload() {
    // Must come first: it needs stop_engine_, which is cleared next, and the library's code, which
    // is unloaded last.
    stopEngine();
    start_engine_ = nullptr;
    stop_engine_ = nullptr;
    get_run_ = nullptr;
    set_run_ = nullptr;
    check_script_ = nullptr;
    if (library_.isLoaded()) library_.unload();
}

bool EngineHost::restartEngine(const ConfigDatabase& db) {
    stopEngine();
    // With nothing to start, a restart counts as done; false is kept for a busy database.
    if (!start_engine_) return true;
    tables_ = compileEngineTables(db);
    // A read that failed on a lock looks like an empty result, so the lists may be incomplete.
    // They are dropped and the engine stays stopped until a later restart succeeds.
    if (db.isBusy()) {
        releaseEngineTables();
        return false;
    }
    start_engine_(tables_);
    return true;
}

void EngineHost::stopEngine() {
    // Runs on every restart and unload, even when no engine was started before.
    if (stop_engine_) stop_engine_();
    releaseEngineTables();
}

engine_profile* EngineHost::compileEngineTables(const ConfigDatabase& db) {
    engine_profile* head = nullptr;
    engine_profile** tail = &head;
    QVector<qint64> ids; // of each record in list order
    for (const EngineProfileRow& row : db.selectEngineProfiles()) {
        auto* p = zeroed<engine_profile>();
        if (!p) break;
        copyUnits(p->exe, row.exe);
        copyUnits(p->keymap, row.keymap);
        p->fallback = row.type > 0 ? 1 : 0;
        *tail = p;
        tail = &p->next;
        ids.push_back(row.id);
    }

    int index = 0;
    // The index advances in the loop header, so a profile skipped by continue still keeps the
    // later records in step with ids.
    for (engine_profile* p = head; p; p = p->next, ++index) {
        // Only the profile's own key map table; a stored name naming any other counts as
        // missing, so a foreign file cannot hand one profile another's bindings.
        const qint64 id = ids[index];
        if (!ConfigDatabase::isOwnKeymap(id, fromUnits(p->keymap, ENGINE_KEYMAP_LEN))) continue;
        engine_binding** bindingTail = &p->bindings;
        for (const EngineBindingRow& row : db.selectEngineBindings(id)) {
            engine_binding* b = makeBinding(row);
            if (!b) break;
            *bindingTail = b;
            bindingTail = &b->next;
        }
        // Built-in button names are looked up here too, so a stored macro of the same name
        // supplies its script or steps.
        for (engine_binding* b = p->bindings; b; b = b->next)
            if (b->action == ENGINE_ACTION_MACRO && b->macro[0]) attachMacro(db, *b);
    }
    return head;
}

// Reads each next pointer before freeing its record. A null head is fine.
void EngineHost::freeEngineTables(engine_profile* head) {
    while (head) {
        engine_profile* nextProfile = head->next;
        engine_binding* b = head->bindings;
        while (b) {
            engine_binding* nextBinding = b->next;
            macro_step* s = b->steps;
            while (s) {
                macro_step* nextStep = s->next;
                std::free(s);
                s = nextStep;
            }
            std::free(b);
            b = nextBinding;
        }
        std::free(head);
        head = nextProfile;
    }
}

void EngineHost::releaseEngineTables() {
    freeEngineTables(tables_);
    // Makes a second release harmless, such as the destructor's after a stop.
    tables_ = nullptr;
}

int32_t EngineHost::getRun() const {
    // A missing function reads as 0 here, while setRun and checkScript report it as an empty
    // optional.
    return get_run_ ? get_run_() : 0;
}

std::optional<int32_t> EngineHost::setRun(const char* commandLine) const {
    if (!set_run_) return std::nullopt;
    return set_run_(commandLine);
}

std::optional<int32_t> EngineHost::checkScript(const char* script) const {
    if (!check_script_) return std::nullopt;
    return check_script_(script);
}
