#pragma once
// The GUI's side of the input engine: loads the engine library from the program directory by
// name, resolves its entry points, compiles the configuration database into engine tables and
// owns those tables while the engine runs.

#include "engine.h"

#include <QLibrary>
#include <QString>

#include <optional>

class ConfigDatabase;

class EngineHost {
public:
    EngineHost() = default;
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;
    ~EngineHost(); // stops the engine, releases the tables, unloads the library

    // Loads programDir + "/engine.dll" ("/engine.so" on Linux) and resolves the five entry
    // points by name; each missing one stays null. Logs "engine library loaded" or
    // "engine library NOT loaded". A library without stop_engine keeps start_engine null too
    // (and says so in a second line): the tables of a running engine are never freed under
    // it. True when the library loaded.
    bool load(const QString& programDir);
    bool isLoaded() const { return library_.isLoaded(); }
    // Stops the engine and releases the tables first.
    void unload();

    // Hiding to the tray: stops a running engine, releases the old tables and, when
    // start_engine is resolved, compiles fresh tables and starts the engine with them (a null
    // head included). Without start_engine nothing is compiled. A database that another
    // program holds is not an empty one: when it was busy the tables are dropped, the engine
    // stays stopped and the result is false.
    bool restartEngine(const ConfigDatabase& db);
    // Coming back: stops the engine, then releases the tables.
    void stopEngine();

    // Builds the tables from the database; null when there is no profile. Free the result
    // with freeEngineTables.
    static engine_profile* compileEngineTables(const ConfigDatabase& db);
    // Frees every step, then its binding, then the profile, along the whole list.
    static void freeEngineTables(engine_profile* head);
    // Frees the current tables and sets them to null. Only while the engine is stopped.
    void releaseEngineTables();
    engine_profile* engineTables() const { return tables_; }

    // Each call is skipped when its entry point is missing.
    int32_t getRun() const; // 0 when missing
    std::optional<int32_t> setRun(const char* commandLine) const;
    std::optional<int32_t> checkScript(const char* script) const;

    start_engine_fn startEntry() const { return start_engine_; }
    stop_engine_fn stopEntry() const { return stop_engine_; }
    get_run_fn getRunEntry() const { return get_run_; }
    set_run_fn setRunEntry() const { return set_run_; }
    check_script_fn checkScriptEntry() const { return check_script_; }

    static QString libraryFileName(const QString& programDir);

private:
    QLibrary library_;
    start_engine_fn start_engine_ = nullptr;
    stop_engine_fn stop_engine_ = nullptr;
    get_run_fn get_run_ = nullptr;
    set_run_fn set_run_ = nullptr;
    check_script_fn check_script_ = nullptr;
    engine_profile* tables_ = nullptr;
};
