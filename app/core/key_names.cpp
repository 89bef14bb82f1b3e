/*
 * Turns numeric event codes and delays into the lines shown for macro steps. eventText() splits a
 * code into its key number and flag bits, has keyName() find the number in one of two constant
 * tables, then adds a leading word and the modifier suffixes. The tables are separate because the
 * same number can mean different keys: 29 is LCONTROL in the plain one and RCONTROL in the
 * extended one. Nothing here keeps state between calls.
 */
#include "key_names.h"

#include "event_code.h"

#include <QCoreApplication>

#include <iterator>

namespace {

struct Name {
    uint16_t number;
    const char* name;
};

// Scan codes of a standard keyboard, without the extended prefix.
constexpr Name kPlain[] = {
    {1, "ESCAPE"},      {2, "1"},         {3, "2"},          {4, "3"},
    {5, "4"},           {6, "5"},         {7, "6"},          {8, "7"},
    {9, "8"},           {10, "9"},        {11, "0"},         {12, "-"},
    {13, "+"},          {14, "BACK"},     {15, "TAB"},       {16, "Q"},
    {17, "W"},          {18, "E"},        {19, "R"},         {20, "T"},
    {21, "Y"},          {22, "U"},        {23, "I"},         {24, "O"},
    {25, "P"},          {26, "OEM_4"},    {27, "OEM_6"},     {28, "RETURN"},
    {29, "LCONTROL"},   {30, "A"},        {31, "S"},         {32, "D"},
    {33, "F"},          {34, "G"},        {35, "H"},         {36, "J"},
    {37, "K"},          {38, "L"},        {39, "OEM_1"},     {40, "OEM_3"},
    {41, "`"},          {42, "LSHIFT"},   {43, "OEM_5"},     {44, "Z"},
    {45, "X"},          {46, "C"},        {47, "V"},         {48, "B"},
    {49, "N"},          {50, "M"},        {51, "OEM_COMMA"}, {52, "OEM_PERIOD"},
    {53, "OEM_2"},      {54, "RSHIFT"},   {55, "MULTIPLY"},  {56, "LMENU"},
    {57, "SPACE"},      {58, "CAPITAL"},  {59, "F1"},        {60, "F2"},
    {61, "F3"},         {62, "F4"},       {63, "F5"},        {64, "F6"},
    {65, "F7"},         {66, "F8"},       {67, "F9"},        {68, "F10"},
    {69, "NUMLOCK"},    {70, "SCROLL"},   {71, "HOME"},      {72, "UP"},
    {73, "PRIOR"},      {74, "SUBTRACT"}, {75, "LEFT"},      {76, "CLEAR"},
    {77, "RIGHT"},      {78, "ADD"},      {79, "END"},       {80, "DOWN"},
    {81, "NEXT"},       {82, "INSERT"},   {83, "DELETE"},    {84, "SNAPSHOT"},
    {87, "F11"},        {88, "F12"},      {89, "CLEAR"},     {90, "OEM_WSCTRL"},
    {91, "OEM_FINISH"}, {92, "OEM_JUMP"}, {93, "EREOF"},     {94, "OEM_BACKTAB"},
    {95, "OEM_AUTO"},   {98, "ZOOM"},     {99, "HELP"},      {100, "F13"},
    {101, "F14"},       {102, "F15"},     {103, "F16"},      {104, "F17"},
    {105, "F18"},       {106, "F19"},     {107, "F20"},      {108, "F21"},
    {109, "F22"},       {110, "F23"},     {111, "OEM_PA3"},  {113, "OEM_RESET"},
    {115, "ABNT_C1"},   {118, "F24"},     {123, "OEM_PA1"},  {124, "TAB"},
    {126, "ABNT_C2"},   {127, "OEM_PA2"},
};

// Keys reported with the extended prefix, and the mouse press codes.
constexpr Name kExtended[] = {
    {16, "MEDIA_PREV_TRACK"},
    {25, "MEDIA_NEXT_TRACK"},
    {28, "RETURN"},
    {29, "RCONTROL"},
    {32, "VOLUME_MUTE"},
    {33, "CALC"},
    {34, "MEDIA_PLAY_PAUSE"},
    {36, "MEDIA_STOP"},
    {46, "VOLUME_DOWN"},
    {48, "VOLUME_UP"},
    {50, "BROWSER_HOME"},
    {53, "DIVIDE"},
    {55, "SNAPSHOT"},
    {56, "RMENU"},
    {70, "CANCEL"},
    {71, "HOME"},
    {72, "UP"},
    {73, "PRIOR"},
    {75, "LEFT"},
    {77, "RIGHT"},
    {79, "END"},
    {80, "DOWN"},
    {81, "NEXT"},
    {82, "INSERT"},
    {83, "DELETE"},
    {91, "LWIN"},
    {92, "RWIN"},
    {93, "APPS"},
    {94, "POWER"},
    {95, "SLEEP"},
    {101, "BROWSER_SEARCH"},
    {102, "BROWSER_FAVORITES"},
    {103, "BROWSER_REFRESH"},
    {104, "BROWSER_STOP"},
    {105, "BROWSER_FORWARD"},
    {106, "BROWSER_BACK"},
    {107, "MY COMP"},
    {108, "LAUNCH_MAIL"},
    {109, "LAUNCH_MEDIA_SELECT"},
    {codes::kLeftButton, "LBMOUSE"},
    {codes::kRightButton, "RBMOUSE"},
    {codes::kMiddleButton, "WHEEL"},
    {codes::kXButton1, "DOWNBMOUSE"},
    {codes::kXButton2, "UPBMOUSE"},
    {codes::kWheelForward, "WHEELUP"},
    {codes::kWheelBackward, "WHEELDOWN"},
};

// Adding or removing a table entry stops the build until the count here is changed as well.
static_assert(std::size(kPlain) == 114, "plain table");
static_assert(std::size(kExtended) == 46, "extended table");

// bit is a position, not a mask: eventText() shifts 1 by it, so 16 tests 0x10000.
struct Suffix {
    int bit;
    const char* text;
};

// Ctrl, Alt, Windows, Shift; left before right.
constexpr Suffix kSuffixes[] = {
    {16, " + LCTRL"}, {17, " + RCTRL"}, {20, " + LALT"},   {21, " + RALT"},
    {22, " + LWIN"},  {23, " + RWIN"},  {18, " + LSHIFT"}, {19, " + RSHIFT"},
};

// Linear search in which the first match wins; null tells the caller that the number has no entry.
// The table size is deduced from the argument, so both tables share this code.
template <size_t N> const char* lookup(const Name (&table)[N], uint32_t number) {
    for (const Name& n : table)
        if (n.number == number) return n.name;
    return nullptr;
}

// Marked texts are translated in the main window's context.
QString translated(const char* text) {
    // Gives back the source text itself when no translation is installed.
    return QCoreApplication::translate("Nuv", text);
}

} // namespace

// The two tables treat an unknown number differently, and eventText() relies on it: 85 is in
// neither, so it gives an empty text as a plain key but "scancode 85" as an extended one.
QString keyName(uint32_t number, bool extended) {
    if (!extended) {
        const char* name = lookup(kPlain, number);
        return name ? QString::fromLatin1(name) : QString();
    }
    if (const char* name = lookup(kExtended, number)) return QString::fromLatin1(name);
    // The macro only marks the literal for the translation tools, which cannot see through
    // translated(); its context must stay the same as the one used there.
    return translated(QT_TRANSLATE_NOOP("Nuv", "scancode ")) + QString::number(number);
}

QString eventText(uint32_t code) {
    // Flag bits have to be stripped first, as both the table lookups and the wheel comparisons
    // below need the bare number.
    const uint32_t n = code & codes::kMouseMask;
    QString name;
    if (code & codes::kExtended) {
        name = keyName(n, true);
    } else {
        name = keyName(n, false);
        // Mouse codes are listed only in the extended table, so one that comes without the
        // extended flag is found here. A number in neither table ends up as "scancode <n>", so the
        // name is never empty.
        if (name.isEmpty()) name = keyName(n, true);
    }
    QString line;
    // Release is tested first and therefore wins over the wheel check; whatever is neither a
    // release nor a wheel code reads as a press.
    if (code & codes::kReleaseBits)
        line = translated(QT_TRANSLATE_NOOP("Nuv", "Release, "));
    else if (n == codes::kWheelForward || n == codes::kWheelBackward)
        line = translated(QT_TRANSLATE_NOOP("Nuv", "Scroll, "));
    else
        line = translated(QT_TRANSLATE_NOOP("Nuv", "Press, "));
    line += name;
    // Suffixes follow the table's order, not the bit order: with bits 18 and 20 both set the line
    // ends in " + LALT + LSHIFT".
    for (const Suffix& s : kSuffixes)
        if (code & (1u << s.bit)) line += QLatin1String(s.text);
    return line;
}

// The number is put between two separately translated pieces and is written without digit
// grouping, so 1500 untranslated gives "Delay, 1500ms".
QString delayText(uint32_t milliseconds) {
    return translated(QT_TRANSLATE_NOOP("Nuv", "Delay, ")) + QString::number(milliseconds) +
           translated(QT_TRANSLATE_NOOP("Nuv", "ms"));
}
