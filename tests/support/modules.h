#pragma once
// Loads the project's shared libraries from the program directory by name, the way the GUI
// does, and resolves their exports.

#include <QLibrary>
#include <QString>

namespace testing_support {

// The program directory of the build (VORNIK_BIN_DIR, else the one this build wrote).
QString programDir();

class Module {
public:
    explicit Module(const QString& baseName); // "engine", "capta"
    bool loaded() const { return library_.isLoaded(); }
    QString error() const { return library_.errorString(); }
    template <typename Fn> Fn resolve(const char* name) {
        return reinterpret_cast<Fn>(library_.resolve(name));
    }

private:
    QLibrary library_;
};

} // namespace testing_support
