// The macros page through its widgets: the list, the lines of the selected macro, adding and
// deleting.

#include "../core/log_capture.h"
#include "event_names.h"
#include "macros_fixture.h"

#include <QIcon>

using macros_test::Window;
using testing_support::code;
using testing_support::release;

namespace {

// Compares the rendered images, as QIcon offers no comparison by content. A resource that cannot
// be found gives a null image and counts as different, so a wrong path cannot pass by matching an
// empty icon.
bool sameIcon(const QIcon& a, const QString& resource) {
    const QImage expected = QIcon(resource).pixmap(16, 16).toImage();
    return !expected.isNull() && a.pixmap(16, 16).toImage() == expected;
}

} // namespace

class TestMacrosPage : public QObject {
    Q_OBJECT
private slots:
    void listIgnoresLetterCase();
    void builtInMacrosStoredNotListed();
    void duplicateNames_data();
    void duplicateNames();
    void namesStoredAsTyped();
    void buttonsFollowTheCurrentRow();
    void deletionSelectsTheNext_data();
    void deletionSelectsTheNext();
    void deletionCanBeDeclined();
    void stepsTableCreatedLazily();
    void droppedStepsTableRecreatedOnce();
    void foreignStoredNameNeverRead();
    void stepLines();
    void scriptLines();
};

// Sorting by character code would put Beta and Gamma ahead of alpha. The expected order holds only
// if letter case is ignored.
void TestMacrosPage::listIgnoresLetterCase() {
    Window w;
    for (const char* name : {"Beta", "alpha", "Gamma", "beta2"}) {
        w.addMacro(QLatin1String(name));
        QCOMPARE(w.current(), QLatin1String(name)); // the new macro is selected
    }
    QCOMPARE(w.names(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                     QStringLiteral("beta2"), QStringLiteral("Gamma")}));
}

void TestMacrosPage::builtInMacrosStoredNotListed() {
    Window w;
    // A fresh window may already hold built-in macros, so the test counts from what is there
    // instead of from zero.
    const int before = w.rowsNamed(QStringLiteral("const_macro_x"));
    w.addMacro(QStringLiteral("const_macro_x"));
    w.addMacro(QStringLiteral("const_macro_x"));
    // The same name was added twice without a complaint, and both rows are stored. The refusal of
    // duplicates does not extend to names with the hidden prefix.
    QVERIFY(w.notice.isEmpty());
    QCOMPARE(w.rowsNamed(QStringLiteral("const_macro_x")), before + 2);
    QVERIFY(w.names().isEmpty()); // the installed built-ins are hidden too
    // Only the exact prefix hides a macro.
    w.addMacro(QStringLiteral("Const_macro_y"));
    QCOMPARE(w.names(), QStringList{QStringLiteral("Const_macro_y")});
}

// Names are duplicates only when they match letter for letter. This is stricter than the order of
// the list, which ignores case, so "Macro" and "macro" can stand side by side.
void TestMacrosPage::duplicateNames_data() {
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << "Macro" << true;
    QTest::newRow("other letter case") << "macro" << false;
    QTest::newRow("upper case") << "MACRO" << false;
}

void TestMacrosPage::duplicateNames() {
    QFETCH(QString, second);
    QFETCH(bool, refused);
    Window w;
    w.addMacro(QStringLiteral("Macro"));
    w.addMacro(second);
    QCOMPARE(w.notice,
             refused ? QStringLiteral("Ignore add operation | Macro name exists!") : QString());
    // One row is right in each case: when refused it is the first macro's row, otherwise the new
    // one's own. A count of 2 would mean that a duplicate got through.
    QCOMPARE(w.rowsNamed(second), 1);
    QCOMPARE(w.names().size(), refused ? 1 : 2);
}

void TestMacrosPage::namesStoredAsTyped() {
    Window w;
    // The quotes, the semicolon and the comment mark would each break a statement that pasted the
    // name into its text. The name has to come back unchanged.
    const QString name = QStringLiteral("it's \"quoted\"; DROP TABLE macros; --");
    w.addMacro(name);
    QCOMPARE(w.names(), QStringList{name});
    QCOMPARE(w.rowsNamed(name), 1);
    // The look-up for duplicates must cope with the same characters, so adding the name again has
    // to be refused and not fail in some other way.
    w.addMacro(name);
    QCOMPARE(w.notice, QStringLiteral("Ignore add operation | Macro name exists!"));
}

void TestMacrosPage::buttonsFollowTheCurrentRow() {
    Window w;
    auto enabled = [&] {
        return QVector<bool>{w.form()->button_del_macro->isEnabled(),
                             w.form()->button_rec_macro->isEnabled(),
                             w.form()->button_script_macro->isEnabled()};
    };
    QCOMPARE(enabled(), QVector<bool>(3, false));
    QVERIFY(w.form()->button_add_macro->isEnabled());
    w.addMacro(QStringLiteral("one"));
    QCOMPARE(enabled(), QVector<bool>(3, true));
    // Clears the current row while the macro stays in the list. The buttons must therefore depend
    // on the selection and not on the number of macros.
    w.list()->setCurrentRow(-1);
    QCOMPARE(enabled(), QVector<bool>(3, false));
}

// After a deletion the row above becomes current: b gives a, and c gives b. Only when the first
// row goes is there none above, and the macro that moves up to the top is taken.
void TestMacrosPage::deletionSelectsTheNext_data() {
    QTest::addColumn<QStringList>("macros");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("selected"); // empty: the list is empty
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("first of three") << three << "a"
                                    << "b";
    QTest::newRow("middle of three") << three << "b"
                                     << "a";
    QTest::newRow("last of three") << three << "c"
                                   << "b";
    QTest::newRow("first of two") << QStringList{"a", "b"} << "a"
                                  << "b";
    QTest::newRow("the only one") << QStringList{"a"} << "a"
                                  << "";
}

void TestMacrosPage::deletionSelectsTheNext() {
    QFETCH(QStringList, macros);
    QFETCH(QString, deleted);
    QFETCH(QString, selected);
    Window w;
    for (const QString& m : macros) w.addMacro(m);
    w.select(deleted);
    // Fetched before the deletion, because afterwards the name leads to no row, while the id is
    // still needed to ask for the steps table.
    const qint64 id = w.idOf(deleted);
    // Makes sure the table exists beforehand, otherwise finding it gone later would prove nothing.
    QVERIFY(w.tableExists(ConfigDatabase::stepsTableName(id)));

    w.answerQuestion(true);
    QVERIFY(ui_support::press(w.nuv.get(), "button_del_macro"));
    QCOMPARE(w.question, QStringLiteral("Delete macro '%1' ?").arg(deleted));
    QCOMPARE(w.rowsNamed(deleted), 0);
    QVERIFY(!w.tableExists(ConfigDatabase::stepsTableName(id)));
    QCOMPARE(w.current(), selected);
    QCOMPARE(w.names().size(), macros.size() - 1);
    // An empty expected name stands for an empty list, in which case all three buttons must be
    // disabled.
    QCOMPARE(w.form()->button_del_macro->isEnabled(), !selected.isEmpty());
    QCOMPARE(w.form()->button_rec_macro->isEnabled(), !selected.isEmpty());
    QCOMPARE(w.form()->button_script_macro->isEnabled(), !selected.isEmpty());
}

void TestMacrosPage::deletionCanBeDeclined() {
    Window w;
    w.addMacro(QStringLiteral("a"));
    w.addMacro(QStringLiteral("b"));
    w.answerQuestion(false);
    QVERIFY(ui_support::press(w.nuv.get(), "button_del_macro"));
    QCOMPARE(w.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // b was added last and is therefore the current macro, the one the question was about.
    QCOMPARE(w.current(), QStringLiteral("b"));
    QVERIFY(w.tableExists(ConfigDatabase::stepsTableName(w.idOf(QStringLiteral("b")))));
}

void TestMacrosPage::stepsTableCreatedLazily() {
    Window w;
    // Written past the page, with an empty data field, so the macro begins without a steps table.
    w.sql(QStringLiteral("INSERT INTO macros(name,data,script) VALUES('hand','','')"));
    const qint64 id = w.idOf(QStringLiteral("hand"));
    const QString table = ConfigDatabase::stepsTableName(id);
    QVERIFY(!w.tableExists(table));
    // Loading the list with this id makes the macro current, and that is the moment its table is
    // created. The table's name must then be found in the stored row and also in the page's copy.
    w.nuv->loadMacroList(static_cast<int>(id));
    QVERIFY(w.tableExists(table));
    QCOMPARE(w.storedData(id), table);
    QCOMPARE(w.nuv->macrosPage().currentMacro()->data, table);
    QCOMPARE(w.nuv->macrosPage().currentMacro()->id, id);
    QVERIFY(w.shownLines().isEmpty());
}

void TestMacrosPage::droppedStepsTableRecreatedOnce() {
    Window w;
    w.addMacro(QStringLiteral("m"));
    const qint64 id = w.idOf(QStringLiteral("m"));
    QVERIFY(w.db().insertStep(id, 1, code("A")));
    // The row still names the table, so the page finds out only when it tries to read the steps.
    w.sql(QStringLiteral("DROP TABLE macro_data_%1").arg(id));
    LogCapture log;
    w.nuv->loadMacroList(static_cast<int>(id));
    QVERIFY(w.tableExists(ConfigDatabase::stepsTableName(id)));
    QVERIFY(w.shownLines().isEmpty());
    // Exactly one message: the first read fails, and the table is made anew. A second message
    // would mean that reading failed again after that.
    QCOMPARE(log.texts().count(QStringLiteral("failed to select macro data")), 1);
}

void TestMacrosPage::foreignStoredNameNeverRead() {
    Window w;
    w.addMacro(QStringLiteral("other"));
    const qint64 other = w.idOf(QStringLiteral("other"));
    // This step is the bait. If it appeared under "mine", the page would have trusted the stored
    // table name.
    QVERIFY(w.db().insertStep(other, 1, 0x1E));
    // A restored file may name any table in the row, another macro's included.
    w.sql(QStringLiteral("INSERT INTO macros(name,data,script) VALUES('mine','macro_data_%1','')")
              .arg(other));
    const qint64 mine = w.idOf(QStringLiteral("mine"));
    w.nuv->loadMacroList(static_cast<int>(mine));
    QCOMPARE(w.current(), QStringLiteral("mine"));
    QVERIFY(w.shownLines().isEmpty());
    // Loading replaced the foreign name with the one that belongs to the macro's own id, so later
    // reads and the deletion below concern its own table.
    QCOMPARE(w.storedData(mine), ConfigDatabase::stepsTableName(mine));
    // Deleting it leaves the other macro's steps alone.
    w.answerQuestion(true);
    QVERIFY(ui_support::press(w.nuv.get(), "button_del_macro"));
    w.select(QStringLiteral("other"));
    // Had the deletion followed the name first stored in the row, this table would be gone and the
    // list empty.
    QCOMPARE(w.shownLines(), QStringList{QStringLiteral("Press, A")});
}

void TestMacrosPage::stepLines() {
    Window w;
    w.addMacro(QStringLiteral("steps"));
    const qint64 id = w.idOf(QStringLiteral("steps"));
    QVERIFY(w.db().insertStep(id, 1, code("LCtrl+C")));
    QVERIFY(w.db().insertStep(id, 0, 250));
    QVERIFY(w.db().insertStep(id, 1, release("A")));
    QVERIFY(w.db().insertStep(id, 1, codes::kWheelForward));
    // 65535 is the longest pause the recorder's reports are tested with, and it must be shown in
    // full.
    QVERIFY(w.db().insertStep(id, 0, 65535));
    w.nuv->loadMacroList(static_cast<int>(id));
    // The word in front depends on the code: Press, Release, or Scroll for a wheel step, which has
    // no release. Modifiers follow the key they belong to.
    QCOMPARE(w.shownLines(),
             (QStringList{QStringLiteral("Press, C + LCTRL"), QStringLiteral("Delay, 250ms"),
                          QStringLiteral("Release, A"), QStringLiteral("Scroll, WHEELUP"),
                          QStringLiteral("Delay, 65535ms")}));
    QVERIFY(sameIcon(w.list()->currentItem()->icon(), QStringLiteral(":/bg/img/keymap.png")));
}

void TestMacrosPage::scriptLines() {
    Window w;
    w.addMacro(QStringLiteral("script"));
    const qint64 id = w.idOf(QStringLiteral("script"));
    QVERIFY(w.db().insertStep(id, 1, code("A"))); // never shown beside a script
    // Mixes both kinds of line end with tabs. CRLF and LF each end one line, a tab is shown as
    // three spaces wherever it stands, and the final line feed leaves an empty fifth line.
    const QString script = QStringLiteral("if x:\r\n\tprint('a\tb')\r\n\r\nlast\n");
    QVERIFY(w.db().setMacroScript(id, script));
    w.nuv->loadMacroList(static_cast<int>(id));
    QCOMPARE(w.shownLines(),
             (QStringList{QStringLiteral("if x:"), QStringLiteral("   print('a   b')"), QString(),
                          QStringLiteral("last"), QString()}));
    // Only the shown lines are converted. The page keeps the script as it was stored, with its
    // tabs and line ends, so nothing is altered by looking at it.
    QCOMPARE(w.nuv->macrosPage().currentMacro()->script, script);
    QVERIFY(sameIcon(w.list()->currentItem()->icon(), QStringLiteral(":/bg/img/script.png")));
}

QTEST_MAIN(TestMacrosPage)
#include "tst_macros_page.moc"
