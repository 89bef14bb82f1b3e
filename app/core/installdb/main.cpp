// Creates <program dir>/config/db.sqlite holding the built-in macros, unless it exists. An
// empty file counts as missing: a first open that failed leaves one behind, and it holds
// nothing of the user's.
//
// The file is built under a temporary name and renamed at the end, so an interrupted run
// never leaves a half-filled database that later builds would keep.

#include "builtin_macros.h"
#include "config_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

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
        ok = db.openFile(partial) && builtin_macros::addMissing(db);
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
