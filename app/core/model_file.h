#pragma once
// Model files: "models/*.um", one per mouse model, naming its pictures and its programmable
// buttons. Read once at start-up into the model selector.

#include <QString>
#include <QStringList>

#include <cstdint>

struct ModelFile {
    QString fileName;    // with extension
    bool opened = false; // false: the file could not be read; everything below is empty
    bool hasName = false;
    bool hasImage = false;
    bool hasLogo = false;
    QString name;      // "name=": the last one
    QStringList names; // every "name=" value in file order (each one can match the saved name)
    QString image;     // "image=", relative to the program directory, beginning with "/"
    QString logo;      // "logo=", likewise
    QStringList keys;  // each "keyx=" value, in file order
};

// The buttons a model can have, numbered 1 to kModelButtonSlots; a profile's key map holds at
// most one row for each.
constexpr int kModelButtonSlots = 9;

// One "keyx=" value: x, y, code, name. A non-number counts as 0; fields after the fourth
// are ignored and missing ones are 0 or empty.
struct ModelKey {
    int x = 0;
    int y = 0;
    uint32_t code = 0;
    QString name;
};

// The "*.um" plain files of a folder, by name, case-insensitively, in descending order.
QStringList modelFileNames(const QString& modelsDir);

// Reads lines up to the first empty line or the end; keys are matched case-sensitively by
// the start of the line and nothing is trimmed.
ModelFile readModelFile(const QString& modelsDir, const QString& fileName);

ModelKey parseModelKey(const QString& value);

// The style that shapes a model button after its code: wheel forward rounds the top,
// wheel backward the bottom, the middle button keeps the base corners, others are round.
QString buttonShapeSuffix(uint32_t code);

// A path for a style sheet's url(): quoted, so an apostrophe, blank or parenthesis in the
// program directory cannot end the url early.
QString styleUrl(const QString& path);
