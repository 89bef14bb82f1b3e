// The main window's list rules: refused names, the row shown after a delete, the model file a
// saved name selects.

#include "page_rules.h"

#include <QtTest>

// Needed for NameCheck to be used as a column type in the data tables.
Q_DECLARE_METATYPE(NameCheck)

namespace {

// The profile selector as shown in Russian: "Add profile", the separator, then the profiles.
const QStringList kProfileRows{QStringLiteral("Добавить профиль"), QString(),
                               QStringLiteral("Игры"), QStringLiteral("Работа"),
                               QStringLiteral("Музыка")};

} // namespace

class TestPageRules : public QObject {
    Q_OBJECT

private slots:
    void profileNames_data();
    void profileNames();
    void macroNames_data();
    void macroNames();
    void rowAfterDelete_data();
    void rowAfterDelete();
    void modelForSavedName_data();
    void modelForSavedName();
};

void TestPageRules::profileNames_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("name");
    // The row being renamed, which may keep its own name, or -1 for a new profile, where no row is
    // exempt.
    QTest::addColumn<int>("renamedRow");
    QTest::addColumn<NameCheck>("expected");

    const QStringList& r = kProfileRows;
    QTest::newRow("new profile, a free name") << r << "Кино" << -1 << NameCheck::Accepted;
    // The separator's text is empty too, so the empty name has to be recognised before the list is
    // searched; otherwise it would be reported as Taken.
    QTest::newRow("new profile, empty name") << r << "" << -1 << NameCheck::Empty;
    QTest::newRow("new profile, an existing name") << r << "Работа" << -1 << NameCheck::Taken;
    // The comparison covers the whole selector, not only the profiles, so the text of the "add"
    // entry is refused as well.
    QTest::newRow("new profile, the text of row 0")
        << r << "Добавить профиль" << -1 << NameCheck::Taken;
    QTest::newRow("new profile, names differ in case") << r << "игры" << -1 << NameCheck::Accepted;
    // mid(0, 2) keeps just the "add" entry and the separator, the state before any profile exists.
    QTest::newRow("new profile, no profile yet")
        << QStringList(r.mid(0, 2)) << "Игры" << -1 << NameCheck::Accepted;
    QTest::newRow("rename keeping its own name") << r << "Работа" << 3 << NameCheck::Accepted;
    QTest::newRow("rename to a free name") << r << "Кино" << 3 << NameCheck::Accepted;
    QTest::newRow("rename onto another profile") << r << "Игры" << 3 << NameCheck::Taken;
    QTest::newRow("rename onto the text of row 0")
        << r << "Добавить профиль" << 3 << NameCheck::Taken;
    QTest::newRow("rename to an empty name") << r << "" << 3 << NameCheck::Empty;
    // The extra "Работа" becomes row 5. Only row 3 itself is exempt, so the match in row 5 still
    // refuses the name; looking at the first match alone would wrongly accept it.
    QTest::newRow("rename onto a name shown twice, the other one last")
        << (QStringList(r) << QStringLiteral("Работа")) << "Работа" << 3 << NameCheck::Taken;
}

void TestPageRules::profileNames() {
    QFETCH(QStringList, rows);
    QFETCH(QString, name);
    QFETCH(int, renamedRow);
    QFETCH(NameCheck, expected);
    QCOMPARE(checkName(rows, name, renamedRow), expected);
}

void TestPageRules::macroNames_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameCheck>("expected");

    // The macro list has no leading entries, so its first macro is row 0.
    const QStringList listed{QStringLiteral("copy"), QStringLiteral("paste")};
    QTest::newRow("a free name") << listed << "cut" << NameCheck::Accepted;
    QTest::newRow("empty name") << listed << "" << NameCheck::Empty;
    QTest::newRow("a listed name") << listed << "paste" << NameCheck::Taken;
    QTest::newRow("the first macro") << QStringList() << "copy" << NameCheck::Accepted;
    // Built-in macros are never listed, so their names may be given again.
    QTest::newRow("a hidden built-in name") << listed << "const_macro_mlb" << NameCheck::Accepted;
}

void TestPageRules::macroNames() {
    QFETCH(QStringList, listed);
    QFETCH(QString, name);
    QFETCH(NameCheck, expected);
    // The renamed row is left out here, so every listed name counts as taken.
    QCOMPARE(checkName(listed, name), expected);
}

void TestPageRules::rowAfterDelete_data() {
    QTest::addColumn<int>("row");
    // The number of rows before the delete, including the leading ones that are not profiles. The
    // expected row uses the same numbering, from before the delete, and -1 means nothing is left
    // to show.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("expected");

    QTest::newRow("profile: the only one") << 2 << 3 << 2 << -1;
    // Rows 2 and 3 are profiles. Deleting row 2 leaves no profile above it, so the choice falls on
    // row 3, not on the separator in row 1.
    QTest::newRow("profile: the first of two, the one below") << 2 << 4 << 2 << 3;
    QTest::newRow("profile: the last of two, the one above") << 3 << 4 << 2 << 2;
    // With neighbours on both sides the upper one wins: deleting row 4 of the profiles 2 to 5
    // gives 3.
    QTest::newRow("profile: one in the middle, the one above") << 4 << 6 << 2 << 3;
    QTest::newRow("macro: the only one") << 0 << 1 << 0 << -1;
    QTest::newRow("macro: the first, the one below") << 0 << 3 << 0 << 1;
    QTest::newRow("macro: the last, the one above") << 2 << 3 << 0 << 1;
}

void TestPageRules::rowAfterDelete() {
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(int, firstRow);
    QFETCH(int, expected);
    // The leading :: is required: inside the class the plain name means the test slot, which hides
    // the function under test.
    QCOMPARE(::rowAfterDelete(row, count, firstRow), expected);
}

void TestPageRules::modelForSavedName_data() {
    QTest::addColumn<QVector<QStringList>>("fileNames");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("expected");

    // The result is an index into this list. The third file has no names but still takes up index
    // 2, which is why "M4" is expected at 3.
    const QVector<QStringList> files{{QStringLiteral("M1")},
                                     {QStringLiteral("M2 old"), QStringLiteral("M2")},
                                     {},
                                     {QStringLiteral("M4")}};
    QTest::newRow("its only name") << files << "M4" << 3;
    QTest::newRow("its last name") << files << "M2" << 1;
    // Every name of a file counts, not only the last one, so "M2 old" leads to the same index 1 as
    // "M2".
    QTest::newRow("an earlier name of the file") << files << "M2 old" << 1;
    // Index 0 serves as the fallback, so the result does not tell a missing name from a match in
    // the first file.
    QTest::newRow("no file has it: the first") << files << "gone" << 0;
    QTest::newRow("nothing saved: the first") << files << "" << 0;
    // Files 0 and 2 both carry "M", and the higher index is expected.
    QTest::newRow("two files share it: the later one")
        << QVector<QStringList>{{QStringLiteral("M")}, {QStringLiteral("X")}, {QStringLiteral("M")}}
        << "M" << 2;
    // "m4" does not match "M4", so the fallback 0 is expected and not 3.
    QTest::newRow("names differ in case: the first") << files << "m4" << 0;
}

void TestPageRules::modelForSavedName() {
    QFETCH(QVector<QStringList>, fileNames);
    QFETCH(QString, saved);
    QFETCH(int, expected);
    QCOMPARE(modelRowFor(fileNames, saved), expected);
}

// No application object is created, as the rules are plain functions that need no event loop.
QTEST_APPLESS_MAIN(TestPageRules)
#include "tst_page_rules.moc"
