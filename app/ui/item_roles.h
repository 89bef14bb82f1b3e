#pragma once
// The item-data roles and entry ids of the main window's lists, and the fixed slots and rows
// around them: one place for the numbers the pages, the selectors and the tests share.

#include <Qt>

// combo_model: the values one model file holds (a role stays empty when the file lacks it).
constexpr int kModelNameRole = Qt::UserRole;
constexpr int kModelImageRole = Qt::UserRole + 1;
constexpr int kModelLogoRole = Qt::UserRole + 2;
constexpr int kModelKeyCountRole = Qt::UserRole + 3;
constexpr int kModelFirstKeyRole = Qt::UserRole + 4; // + the key's index in the file

// list_keys: every entry's id; an assigned button's row carries its key map values too.
constexpr int kEntryRole = Qt::UserRole; // a button number, or kKindEntry / kMacroEntry + n
constexpr int kAssignedKindRole = Qt::UserRole + 1;
constexpr int kAssignedExeRole = Qt::UserRole + 2;
constexpr int kAssignedMacroRole = Qt::UserRole + 3;
constexpr int kAssignedTextRole = Qt::UserRole + 4;

// Entry ids of list_keys below which the button numbers lie.
constexpr int kKindEntry = 1000;  // + action kind
constexpr int kMacroEntry = 2000; // + row of list_macros

// The selectors' delegate draws a row whose value here is 1 as the one in use.
constexpr int kInUseRole = Qt::UserRole + 1000;

// combo_profile: "Add profile" and the separator come before the first profile.
constexpr int kFirstProfileRow = 2;
