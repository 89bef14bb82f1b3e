// Creates <program dir>/config/db.sqlite holding the built-in macros, unless it exists. An
// empty file counts as missing: a first open that failed leaves one behind, and it holds
// nothing of the user's.
//
// The file is built under a temporary name and renamed at the end, so an interrupted run
// never leaves a half-filled database that later builds would keep.

#include "action_kind.h"
#include "config_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

bool fill(ConfigDatabase& db) {
    for (const BuiltinMacro& m : kMacros) {
        const QString name = builtinMacroName(m.kind);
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

int fail(const char* what, const QString& path) {
    std::fprintf(stderr, "vornik_installdb: %s: %s\n", what, qUtf8Printable(path));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vornik_installdb <program directory>\n");
        return 2;
    }
    const QString configDir = args.at(1) + QStringLiteral("/config");
    const QString target = configDir + QStringLiteral("/db.sqlite");
    const QFileInfo existing(target);
    const bool empty = existing.isFile() && existing.size() == 0;
    if (existing.exists() && !empty) return 0;

    if (!QDir().mkpath(configDir)) return fail("cannot create", configDir);
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    bool ok;
    {
        ConfigDatabase db;
        ok = db.openFile(partial) && fill(db);
    }
    if (!ok) {
        QFile::remove(partial);
        return fail("cannot build", partial);
    }
    // The rename never overwrites.
    if (empty && !QFile::remove(target)) {
        QFile::remove(partial);
        return fail("cannot replace", target);
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return fail("cannot create", target);
    }
    return 0;
}
