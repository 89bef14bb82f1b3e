#pragma once
// The data folder: where the program keeps the files it writes, "config/db.sqlite",
// "config/db.bak" and "config/nuv.ini" below it. Models, translations, pictures and the
// libraries always come from the program folder.
//
// Where the user may write into the program folder (the build tree, a folder unpacked by
// hand), the data folder is the program folder itself. An installed program folder is
// read-only: then the data folder is "vornik" in the user's data home (sys::userDataHome),
// seeded at the first start with a copy of the installed database.

#include <QString>

// The data folder that belongs to programDir (no trailing separator).
QString dataDirectoryFor(const QString& programDir);

// Makes dataDir ready to open: nothing to do when it is the program folder; otherwise its
// "config" folder is made and, while it holds no database (or an empty one, which holds
// nothing of the user's), the installed programDir + "/config/db.sqlite" is copied there,
// writable by the user. A copy that fails leaves no file behind. False when the folder cannot
// be made or the copy fails: the program then has no database to open.
bool prepareDataDirectory(const QString& programDir, const QString& dataDir);
