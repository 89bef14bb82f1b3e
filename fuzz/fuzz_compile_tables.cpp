// The compilation of a configuration database whose tables and rows hold anything: missing
// tables, wrong or missing columns, any column type, huge texts, negative and huge numbers.
// The tables that come out are sound: every text ends inside its array, every pause fits.
#include "config_database.h"
#include "engine_host.h"
#include "fuzz_require.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The array comes in by reference, so N is its declared length and the scan never leaves it. One
// zero unit anywhere is enough; an array filled to its last unit is the broken case.
template <size_t N> void requireEnds(const engine_char (&text)[N], const char* what) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] == 0) return;
    require(false, what);
}

// SQLite takes a declared type as a preference, not a rule, so a text or blob can still sit in an
// INTEGER column. The empty entry declares a column without a type. table() draws indexes 0 to 6
// by number, so a change in length must be made there too.
const char* const kTypes[] = {"INTEGER", "INT", "TEXT", "BLOB", "REAL", "", "NUMERIC"};

// Five draws in eight fall to the default branch; the long text, the plain name and the UTF-8 text
// get one each.
QString someText(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: // far longer than any array of the tables
        return QString(in.ConsumeIntegralInRange<int>(1, 40000),
                       QChar(in.ConsumeIntegralInRange<ushort>(1, 0xFFFF)));
    case 1:
        return QStringLiteral("game.exe");
    case 2:
        return QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(64)));
    default: {
        // UTF-16 units of any value, lone surrogates and NULs included.
        const std::string raw = in.ConsumeRandomLengthString(64);
        // Two bytes make one unit and an odd last byte is dropped: 5 bytes give 2 units. The
        // QString copies them, so raw may go out of scope.
        return QString(reinterpret_cast<const QChar*>(raw.data()), int(raw.size() / 2));
    }
    }
}

// Half of the draws (0 to 5) ignore the column and give a null, a number, a blob or a text; the
// other half go by the column's name. rowId lets a row refer to the table numbered like itself.
QVariant someValue(FuzzedDataProvider& in, const QString& column, qint64 rowId) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
        return QVariant();
    case 1:
        return QVariant(in.ConsumeIntegral<qint64>());
    case 2:
        return QVariant(in.ConsumeFloatingPoint<double>());
    case 3:
        return QVariant(QByteArray::fromStdString(in.ConsumeRandomLengthString(32)));
    case 4:
    case 5:
        return QVariant(someText(in));
    // Tables are made for the ids 1 to 3 only, so of the range -1 to 5 used here, -1, 0, 4 and 5
    // lead to a table that does not exist.
    default:
        // Mostly what the column would hold, so that the compile goes deep.
        if (column == QLatin1String("keymap"))
            return QStringLiteral("keymap_%1")
                .arg(in.ConsumeBool() ? rowId : in.ConsumeIntegralInRange<qint64>(-1, 5));
        if (column == QLatin1String("data"))
            return QStringLiteral("macro_data_%1")
                .arg(in.ConsumeBool() ? rowId : in.ConsumeIntegralInRange<qint64>(-1, 5));
        // Both columns draw from the same four names, m0 to m3, so a binding often finds its
        // macro, and up to six rows often repeat a name.
        if (column == QLatin1String("macro") || column == QLatin1String("name"))
            return QStringLiteral("m%1").arg(in.ConsumeIntegralInRange<int>(0, 3));
        if (column == QLatin1String("action"))
            return QVariant(in.ConsumeIntegralInRange<qint64>(-2, 12));
        if (column == QLatin1String("type"))
            return QVariant(in.ConsumeIntegralInRange<qint64>(-1, 2));
        // Up to 70000 goes a little past 16 bits (65535); the other half of the draws may not even
        // fit in 32 bits.
        if (column == QLatin1String("code"))
            return QVariant(in.ConsumeBool() ? in.ConsumeIntegralInRange<qint64>(0, 70000)
                                             : in.ConsumeIntegral<qint64>());
        return QVariant(someText(in));
    }
}

// One table: the right columns, or now and then some other set, each of any declared type.
void table(QSqlDatabase& db, FuzzedDataProvider& in, const QString& name, QStringList columns) {
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return; // missing
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        static const char* const kPool[] = {"code", "action", "macro",  "exe",    "txt", "type",
                                            "name", "data",   "script", "keymap", "x"};
        QStringList other;
        for (const char* c : kPool)
            if (in.ConsumeBool()) other << QLatin1String(c);
        columns = other;
    }
    // As INTEGER PRIMARY KEY the id is unique, and a repeated one replaces the earlier row.
    // Declared any other way it has no such constraint, and rows with equal ids pile up.
    QStringList declared{in.ConsumeBool() ? QStringLiteral("id INTEGER PRIMARY KEY NOT NULL")
                                          : QStringLiteral("id ") +
                                                kTypes[in.ConsumeIntegralInRange<int>(0, 6)]};
    for (const QString& c : columns)
        declared << c + QLatin1Char(' ') +
                        QLatin1String(kTypes[in.ConsumeIntegralInRange<int>(0, 6)]);
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("CREATE TABLE \"%1\"(%2)").arg(name, declared.join(QLatin1Char(',')))))
        return;
    const int rows = in.ConsumeIntegralInRange<int>(0, 6);
    for (int r = 0; r < rows; ++r) {
        const qint64 id = in.ConsumeBool() ? r + 1 : in.ConsumeIntegral<qint64>();
        QStringList marks;
        // One mark for the id and one for each column, hence <=: five columns need six marks.
        for (int i = 0; i <= columns.size(); ++i) marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO \"%1\"(id%2%3) VALUES(%4)")
                      .arg(name, columns.isEmpty() ? QString() : QStringLiteral(","),
                           columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // The marks are bound by position, so the id goes first and the values follow in the order
        // of columns.
        q.addBindValue(id);
        for (const QString& c : columns) q.addBindValue(someValue(in, c, id));
        // The result is not checked: a row the database refuses is simply absent, which is one
        // more input for the compile.
        q.exec();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    ConfigDatabase config;
    require(config.openFile(QStringLiteral(":memory:")), "in-memory database opens");
    // An in-memory database lives only in its own connection, so the tables have to be created
    // through this handle for the compile to see them.
    QSqlDatabase db = config.handle();

    table(db, in, QStringLiteral("profiles"), {"name", "exe", "type", "keymap"});
    table(db, in, QStringLiteral("macros"), {"name", "data", "script"});
    for (int id = 1; id <= 3; ++id) {
        table(db, in, ConfigDatabase::keymapTableName(id),
              {"code", "action", "macro", "exe", "txt"});
        table(db, in, ConfigDatabase::stepsTableName(id), {"type", "code"});
    }

    engine_profile* head = EngineHost::compileEngineTables(config);
    int profiles = 0;
    for (const engine_profile* p = head; p; p = p->next) {
        // A list linked back to itself would loop without end; the cap, far above the six rows a
        // table can get, turns that into a reported failure.
        require(++profiles < 100000, "profile list ends");
        require(p->fallback == 0 || p->fallback == 1, "fallback is 0 or 1");
        requireEnds(p->exe, "exe ends inside its array");
        requireEnds(p->keymap, "keymap name ends inside its array");
        for (const engine_binding* b = p->bindings; b; b = b->next) {
            requireEnds(b->file, "file ends inside its array");
            requireEnds(b->macro, "macro name ends inside its array");
            // The worker reads this array as UTF-16 units for a paste and as bytes for a script.
            // Two zero bytes at its very end stop both readings inside it.
            require(b->text[ENGINE_TEXT_BYTES - 1] == 0 && b->text[ENGINE_TEXT_BYTES - 2] == 0,
                    "text ends inside its array");
            for (const macro_step* s = b->steps; s; s = s->next)
                require(s->delay <= ConfigDatabase::kLongestPauseMs, "pause fits");
        }
    }
    EngineHost::freeEngineTables(head);
    return 0;
}
