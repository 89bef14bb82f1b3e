#pragma once
// The five built-in macros behind the mouse-button action kinds, and their steps. They belong
// to the program: the installed database carries them, and a restored configuration that
// lacks one gets it back.

class ConfigDatabase;

namespace builtin_macros {

// Adds every built-in macro that has no row of its name yet, with its steps table. False when
// a statement failed.
bool addMissing(ConfigDatabase& db);

} // namespace builtin_macros
