#pragma once

#include <QString>
#include <QStringList>

// The command line: only the first argument counts, and only when it is exactly "/min".
// arguments as QCoreApplication::arguments() gives them (the program first).
bool minimiseRequested(const QStringList& arguments);
// "--quit" as the first argument: ask a running instance to quit, then end.
bool quitRequested(const QStringList& arguments);

// The program directory: the executable's folder, or, for tests and screenshots only, the
// folder named by the environment variable VORNIK_TEST_PROGRAM_DIR.
QString programDirectory(const QString& executablePath);
