/*
 * Reads start-up choices from the argument list and the environment.
 */
#include "start_options.h"

#include "program_dir.h"

bool minimiseRequested(const QStringList& arguments) {
    // Entry 0 is the program itself, so the first real argument is entry 1.
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("/min");
}

bool quitRequested(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("--quit");
}

QString programDirectory(const QString& executablePath) {
    const QString override = qEnvironmentVariable("VORNIK_TEST_PROGRAM_DIR");
    // An unset and an empty variable both fall through to the executable's folder.
    if (!override.isEmpty()) return override;
    return programDirectoryOf(executablePath);
}
