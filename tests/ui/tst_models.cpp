// Model files and the model buttons: reading, order, roles, the nine reusable buttons, their
// shapes, and pictures under a program folder whose path needs quoting.

#include "model_file.h"
#include "window_fixture.h"

#include <QImage>
#include <QtTest>

namespace {

// Writes small model files into a program folder made for the test and checks what becomes of
// them, first through readModelFile and parseModelKey alone, then through a whole window. There
// the lines of a file become roles of an item in the model selector, and the chosen item's roles
// become the numbered buttons of ProfilesPage. Files must be in place before the window opens, as
// it reads them while starting; a later change of model goes through on_choose_model().
QByteArray keyLines(int count) {
    QByteArray out;
    // Line i puts its button at 10i, 5i and names it from 1 on, so i = 6 gives
    // "keyx=60,30,516,Button 7". The code is "51" with i appended as text, not 510 + i: i = 10
    // gives 5110.
    for (int i = 0; i < count; ++i)
        out += QByteArray("keyx=") + QByteArray::number(10 * i) + ',' + QByteArray::number(5 * i) +
               ",51" + QByteArray::number(i) + ",Button " + QByteArray::number(i + 1) + '\n';
    return out;
}

// The header lines come first and no empty line follows them, since an empty line would end the
// reading before the keys. The two picture paths are only text here; no picture is written.
QByteArray model(const char* name, int keys) {
    return QByteArray("name=") + name + "\nimage=/models/m.png\nlogo=/models/l.png\n" +
           keyLines(keys);
}

// The folder with the given model files only (the fixture's own model removed).
bool prepareWith(WindowFixture& f, const QVector<QPair<QString, QByteArray>>& files) {
    if (!f.prepare()) return false;
    // Without this the fixture's model would take a row of its own in the selector and shift the
    // indexes the tests expect.
    QFile::remove(f.folder.file(QStringLiteral("models/test.um")));
    for (const auto& file : files)
        if (!f.folder.writeModel(file.first, file.second)) return false;
    // The window is not open yet, so a caller can still add things to the folder before f.open().
    return true;
}

// Asks isHidden() and not isVisible(), because a button on a page or window that is not shown is
// invisible without having been hidden itself. A number whose button was never made gives null and
// is skipped.
int visibleButtons(const Nuv& w) {
    int n = 0;
    for (int i = 1; i <= 9; ++i)
        if (w.profilesPage().modelButton(i) && !w.profilesPage().modelButton(i)->isHidden()) ++n;
    return n;
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT

private slots:
    void readsLinesUntilEmptyLine_data();
    void readsLinesUntilEmptyLine();
    void keyFields_data();
    void keyFields();
    void shapeByCode_data();
    void shapeByCode();

    void filesListedDescendingIgnoringCase();
    void rolesOfAnItem();
    void savedModelNameSelects_data();
    void savedModelNameSelects();
    void twelveKeysGiveNineButtons();
    void switchingModelsReusesButtons();
    void buttonAttributes();
    void noModelEndsStart();
    void picturesUnderQuotedPath();
};

void TestModels::readsLinesUntilEmptyLine_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("keys");
    // The picture and the key stand after the empty line, so neither may be read.
    QTest::newRow("empty second line")
        << QByteArray("name=A\n\nimage=/i.png\nkeyx=1,2,3,x\n") << "A"
        << "" << 0;
    // Both characters of the line break must go: a CR left behind would become part of the name
    // and of the picture's path.
    QTest::newRow("CR LF ends") << QByteArray("name=A\r\nimage=/i.png\r\nkeyx=1,2,3,x\r\n") << "A"
                                << "/i.png" << 1;
    QTest::newRow("later name wins") << QByteArray("name=A\nname=B\nimage=/1\nimage=/2\n") << "B"
                                     << "/2" << 0;
    // Two lines look like names and two like keys, but only the lower-case ones count, which
    // leaves "Real" and one key.
    QTest::newRow("case-sensitive keys, unknown lines ignored")
        << QByteArray("# comment\nName=X\nname=Real\nKEYX=1,1,1,a\nkeyx=1,1,1,b\n") << "Real"
        << "" << 1;
    QTest::newRow("nothing trimmed") << QByteArray("name= Spaced \n") << " Spaced "
                                     << "" << 0;
    // The last line counts even when the file ends without a break.
    QTest::newRow("no final line break") << QByteArray("name=A\nkeyx=1,2,3,x") << "A"
                                         << "" << 1;
}

void TestModels::readsLinesUntilEmptyLine() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, image);
    QFETCH(int, keys);
    ui_support::ProgramFolder folder;
    QVERIFY(folder.writeModel(QStringLiteral("a.um"), content));
    const ModelFile m =
        readModelFile(folder.file(QStringLiteral("models")), QStringLiteral("a.um"));
    // Checked first, so that a file that could not be opened is not mistaken for one without
    // content.
    QVERIFY(m.opened);
    QCOMPARE(m.name, name);
    QCOMPARE(m.image, image);
    QCOMPARE(m.keys.size(), keys);
}

void TestModels::keyFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "77,70,513,Left button" << 77 << 70 << 513u << "Left button";
    // A field that is no number becomes 0 and leaves its neighbours alone; the line is not
    // rejected.
    QTest::newRow("non-number x") << "ab,70,513,L" << 0 << 70 << 513u << "L";
    QTest::newRow("non-number code") << "1,2,x1,L" << 1 << 2 << 0u << "L";
    QTest::newRow("negative y") << "1,-4,5,L" << 1 << -4 << 5u << "L";
    // The name ends at the fourth comma, so a name cannot hold a comma itself.
    QTest::newRow("extra fields ignored") << "1,2,3,Name,more,fields" << 1 << 2 << 3u << "Name";
    // Empty fields must keep their places: were they dropped, 642 would be read as x and not as
    // the code.
    QTest::newRow("empty fields kept") << ",,642," << 0 << 0 << 642u << "";
    // 4294967295 is the largest 32-bit unsigned number; reading the code as a signed int would
    // fail on it.
    QTest::newRow("large code") << "0,0,4294967295,Max" << 0 << 0 << 4294967295u << "Max";
}

void TestModels::keyFields() {
    QFETCH(QString, value);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(uint, code);
    QFETCH(QString, name);
    const ModelKey k = parseModelKey(value);
    QCOMPARE(k.x, x);
    QCOMPARE(k.y, y);
    QCOMPARE(k.code, code);
    QCOMPARE(k.name, name);
}

void TestModels::shapeByCode_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("suffix");
    // This code gets no suffix, so its button keeps the base style as it is.
    QTest::newRow("middle") << 519u << "";
    QTest::newRow("wheel forward")
        << 642u
        << "QPushButton {border-top-left-radius: 15px;border-top-right-radius: "
           "15px;border-bottom-left-radius: 5px;border-bottom-right-radius: 5px;}";
    QTest::newRow("wheel backward")
        << 658u
        << "QPushButton {border-top-left-radius: 5px;border-top-right-radius: "
           "5px;border-bottom-left-radius: 15px;border-bottom-right-radius: 15px;}";
    QTest::newRow("left") << 513u << "QPushButton {border-radius: 15px;}";
}

void TestModels::shapeByCode() {
    QFETCH(uint, code);
    QFETCH(QString, suffix);
    QPushButton button;
    // One button takes both base styles in turn. The second pass passes only if the sheet is
    // replaced as a whole, with nothing of the first left in it.
    for (const QString& base : {ProfilesPage::unassignedStyle, ProfilesPage::assignedStyle}) {
        ProfilesPage::applyButtonShape(&button, base, code);
        QCOMPARE(button.styleSheet(), base + suffix);
    }
}

void TestModels::filesListedDescendingIgnoringCase() {
    WindowFixture f;
    // The mixed case tells the two orders apart: by character code "B" comes before "a", so
    // descending would give c, a, B; ignoring case it gives c, B, a.
    QVERIFY(prepareWith(f, {{"a.um", model("a", 1)},
                            {"B.um", model("B", 1)},
                            {"c.um", model("c", 1)},
                            {"notes.txt", "name=txt\n"}}));
    // The names d, e and f sort ahead of the real files in descending order, so an entry taken in
    // by mistake would show at the head of the list.
    QDir(f.folder.file(QStringLiteral("models"))).mkdir(QStringLiteral("d.um")); // not a file
    // Symbolic links are not plain files, whether they lead to a model or nowhere.
    QVERIFY(QFile::link(f.folder.file(QStringLiteral("models/a.um")),
                        f.folder.file(QStringLiteral("models/e.um"))));
    // The target is never created, so this link is a dangling one.
    QVERIFY(QFile::link(f.folder.file(QStringLiteral("models/gone.um")),
                        f.folder.file(QStringLiteral("models/f.um"))));
    QVERIFY(f.open());
    QComboBox* combo = f.ui()->combo_model;
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    QCOMPARE(texts, (QStringList{"c", "B", "a"}));
}

void TestModels::rolesOfAnItem() {
    WindowFixture f;
    QVERIFY(prepareWith(f, {{"m.um", model("Seven", 7)}, {"nameless.um", "image=/x.png\n"}}));
    QVERIFY(f.open());
    QComboBox* combo = f.ui()->combo_model;
    QCOMPARE(combo->count(), 2);
    // Without a name line the item shows its file name, while the name role checked below stays
    // unset.
    QCOMPARE(combo->itemText(0), QStringLiteral("nameless.um")); // descending: n before m
    // A file holds no name or logo: those roles stay empty, not empty texts.
    QVERIFY(!combo->itemData(0, kModelNameRole).isValid());
    QCOMPARE(combo->itemData(0, kModelImageRole).toString(), QStringLiteral("/x.png"));
    QVERIFY(!combo->itemData(0, kModelLogoRole).isValid());
    QCOMPARE(combo->itemData(0, kModelKeyCountRole).toInt(), 0);
    QCOMPARE(combo->itemData(1, kModelNameRole).toString(), QStringLiteral("Seven"));
    QCOMPARE(combo->itemData(1, kModelImageRole).toString(), QStringLiteral("/models/m.png"));
    QCOMPARE(combo->itemData(1, kModelLogoRole).toString(), QStringLiteral("/models/l.png"));
    QCOMPARE(combo->itemData(1, kModelKeyCountRole).toInt(), 7);
    // Key roles hold the text after "keyx=" unparsed, one role per key counted up from
    // kModelFirstKeyRole. The seventh key is therefore at + 6, with x = 10 * 6, y = 5 * 6 and code
    // 516.
    QCOMPARE(combo->itemData(1, kModelFirstKeyRole).toString(), QStringLiteral("0,0,510,Button 1"));
    QCOMPARE(combo->itemData(1, kModelFirstKeyRole + 6).toString(),
             QStringLiteral("60,30,516,Button 7"));
}

// Rows follow the file names in descending order: d Alpha 0, c Beta 1, b Twin 2, a Twin 3 and 0
// Renamed 4. "Twin" fits rows 2 and 3 and must end at 3.
void TestModels::savedModelNameSelects_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("row");
    QTest::newRow("match") << "Beta" << 1;
    QTest::newRow("no match: first") << "Missing" << 0;
    QTest::newRow("case-sensitive") << "beta" << 0;
    QTest::newRow("two files match: the later") << "Twin" << 3;
    QTest::newRow("an earlier name line of a renamed file") << "Old" << 4;
}

void TestModels::savedModelNameSelects() {
    QFETCH(QString, saved);
    QFETCH(int, row);
    WindowFixture f;
    QVERIFY(prepareWith(f, {{"d.um", model("Alpha", 1)},
                            {"c.um", model("Beta", 1)},
                            {"b.um", model("Twin", 1)},
                            {"a.um", model("Twin", 1)},
                            {"0.um", "name=Old\nname=Renamed\n" + keyLines(1)}}));
    QVERIFY(f.open());
    // The saved name has to be set before the list is loaded again, because loading is what
    // selects the row.
    f.window->setModelName(saved);
    QSignalSpy activated(f.ui()->combo_model, QOverload<int>::of(&QComboBox::activated));
    f.window->loadModelList();
    QCOMPARE(f.ui()->combo_model->currentIndex(), row);
    // Selecting the saved model must not look like a choice made by the user, which is what
    // activated stands for.
    QCOMPARE(activated.count(), 0);
}

void TestModels::twelveKeysGiveNineButtons() {
    WindowFixture f;
    QVERIFY(prepareWith(f, {{"m.um", model("Twelve", 12)}}));
    QVERIFY(f.open());
    // The item keeps the full count of its file; the limit of nine applies only to the buttons.
    QCOMPARE(f.ui()->combo_model->itemData(0, kModelKeyCountRole).toInt(), 12);
    QCOMPARE(visibleButtons(*f.window), 9);
    QCOMPARE(f.window->profilesPage().buttonName(9), QStringLiteral("Button 9"));
}

void TestModels::switchingModelsReusesButtons() {
    WindowFixture f;
    QVERIFY(prepareWith(f, {{"b.um", model("Seven", 7)}, {"a.um", model("Five", 5)}}));
    QVERIFY(f.open());
    QCOMPARE(f.ui()->combo_model->currentText(), QStringLiteral("Seven"));
    QCOMPARE(visibleButtons(*f.window), 7);
    QPushButton* first = f.window->profilesPage().modelButton(1);
    QPushButton* seventh = f.window->profilesPage().modelButton(7);

    // setCurrentIndex() does not emit activated, so the choice a user would make is completed by
    // calling on_choose_model() with the same row.
    f.ui()->combo_model->setCurrentIndex(1);
    f.window->on_choose_model(1);
    QCOMPARE(visibleButtons(*f.window), 5);
    // Pointers are compared, so the buttons must be the same objects and not new ones of equal
    // look.
    QCOMPARE(f.window->profilesPage().modelButton(1), first);
    QCOMPARE(f.window->profilesPage().modelButton(7), seventh);
    // Going from seven keys to five hides buttons 6 and 7 but keeps them for a later, larger
    // model.
    QVERIFY(seventh->isHidden());
    QVERIFY(f.window->profilesPage().modelButton(6)->isHidden());
    QCOMPARE(f.window->modelName(), QStringLiteral("Five"));

    f.ui()->combo_model->setCurrentIndex(0);
    f.window->on_choose_model(0);
    QCOMPARE(visibleButtons(*f.window), 7);
    // Back at seven keys the hidden button is shown again instead of being made anew.
    QCOMPARE(f.window->profilesPage().modelButton(7), seventh);
}

void TestModels::buttonAttributes() {
    WindowFixture f;
    QVERIFY(f.start()); // the fixture's seven-button model
    // Key positions in a model file count from the picture's top left corner, so the expected
    // geometry below adds 105, 20 to this point.
    const QPoint origin = f.ui()->image_model->geometry().topLeft();
    QPushButton* b = f.window->profilesPage().modelButton(4);
    QVERIFY(b);
    QCOMPARE(b->parentWidget(), f.ui()->page_1);
    QCOMPARE(b->text(), QStringLiteral("4"));
    QCOMPARE(b->objectName(), QStringLiteral("b_set_4"));
    QCOMPARE(b->geometry(), QRect(origin + QPoint(105, 20), QSize(30, 30)));
    QCOMPARE(f.window->profilesPage().buttonCode(4), 642u);
    // Nothing is assigned in a fresh start, which reads as action 0 and goes with the unassigned
    // style below.
    QCOMPARE(f.window->profilesPage().buttonAction(4), 0);
    QCOMPARE(f.window->profilesPage().buttonName(4), QStringLiteral("Wheel forward"));
    QCOMPARE(b->toolTip(), QStringLiteral("Wheel forward"));
    QCOMPARE(b->styleSheet(), ProfilesPage::unassignedStyle + buttonShapeSuffix(642));
    // Buttons are made only as models need them: with seven keys there is no eighth, not even a
    // hidden one.
    QVERIFY(!f.window->profilesPage().modelButton(8));
}

void TestModels::noModelEndsStart() {
    WindowFixture f;
    QVERIFY(prepareWith(f, {}));
    // Built directly, since the start is meant to fail and only its result is of interest.
    f.window = std::make_unique<Nuv>(f.folder.path());
    QCOMPARE(f.window->startFailure(), int(Nuv::noModel));
}

void TestModels::picturesUnderQuotedPath() {
    // A program folder whose path holds an apostrophe, a blank and a parenthesis.
    QTemporaryDir base;
    const QString dir = base.path() + QStringLiteral("/it's a (test)");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/models")));
    // Both pictures are the same plain red, so the pixel in the middle is red whichever of them
    // covers it.
    QImage red(240, 360, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir + QStringLiteral("/models/m.png")));
    QVERIFY(red.save(dir + QStringLiteral("/models/l.png")));
    QFile file(dir + QStringLiteral("/models/m.um"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(model("Red", 1));
    // Closing writes out what is still buffered; the window below must find the whole file.
    file.close();
    // Serves only as a source for the installed database, which is then copied into the folder
    // with the awkward name.
    ui_support::ProgramFolder db;
    QVERIFY(db.copyInstalledDb());
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/config")));
    QVERIFY(QFile::copy(db.file(QStringLiteral("config/db.sqlite")),
                        dir + QStringLiteral("/config/db.sqlite")));

    // Declared after the temporary folder, so the window is destroyed before its files are
    // removed.
    Nuv w(dir);
    QCOMPARE(w.startFailure(), int(Nuv::startOk));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.form()->image_model_home->grab().toImage();
    // A path cut short at the apostrophe or the parenthesis would load no picture, and the middle
    // would not be red.
    QCOMPARE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::red));
}

QTEST_MAIN(TestModels)
#include "tst_models.moc"
