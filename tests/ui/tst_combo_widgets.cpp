// The selector widgets: the popup's press record and its click zones, the record cleared for
// each opening, the delegate's row sizes and the view's icon placement.

#include "combo_widgets.h"
#include "ui_support.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// A selector like the profile selector: "Add profile", a separator, three profiles.
struct Selector {
    // Declared first because the combo box takes its address as parent; it also deletes the combo
    // box when the Selector goes away.
    QWidget window;
    QComboBoxEx* combo = new QComboBoxEx(&window);
    QComboView* view = nullptr;

    Selector() {
        window.resize(400, 300);
        combo->setGeometry(10, 10, 230, 40);
        view = installComboView(combo);
        // The rows used throughout the tests come from this order: 0 is "Add profile", 1 the
        // separator, 2 Games, 3 Office and 4 Paint.
        combo->addItem(QStringLiteral("Add profile"));
        combo->insertSeparator(1);
        for (const char* name : {"Games", "Office", "Paint"})
            combo->addItem(QIcon(QStringLiteral(":/bg/img/logo.png")), QLatin1String(name));
        window.show();
    }
    bool open() {
        combo->showPopup();
        return view->isVisible();
    }
    // Sends a press without a release, since the record is made by the press alone. In a view 230
    // wide, fromRight 8 gives x 222.
    void pressAt(int row, int fromRight) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        // The zones are measured in viewport coordinates against the view's width.
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->width() - fromRight, r.center().y()));
    }
};

} // namespace

// Checks the selector's parts through a real combo box. Each test builds its own widgets, so no
// press record, selection or item data carries over to the next one.
class TestComboWidgets : public QObject {
    Q_OBJECT

private slots:
    void pressRecordZones_data();
    void pressRecordZones();
    void pressDoesNotSelect();
    void eachOpeningStartsWithoutPress();
    void rowSizes();
    void iconsSitRightInThePopup();
    void viewSettings();
    void closedSelectorShowsNoIcon();
    void flaggedRowAndSeparatorPainting();
};

// The rows sit on both sides of each border: 28 is still delete and 29 is edit, 57 is still edit
// and 58 is plain. A record is the row number with the zone's bit added, or the bare row number
// for a plain press.
void TestComboWidgets::pressRecordZones_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("fromRight"); // x = view width - fromRight
    QTest::addColumn<int>("record");
    QTest::newRow("8 from right: delete") << 3 << 8 << (3 | QComboView::deleteZone);
    QTest::newRow("28 from right: delete") << 2 << 28 << (2 | QComboView::deleteZone);
    QTest::newRow("29 from right: edit") << 2 << 29 << (2 | QComboView::editZone);
    QTest::newRow("57 from right: edit") << 4 << 57 << (4 | QComboView::editZone);
    QTest::newRow("58 from right: plain") << 4 << 58 << 4;
    QTest::newRow("far left: plain") << 0 << 200 << 0;
}

void TestComboWidgets::pressRecordZones() {
    QFETCH(int, row);
    QFETCH(int, fromRight);
    QFETCH(int, record);
    Selector s;
    QVERIFY(s.open());
    s.pressAt(row, fromRight);
    QCOMPARE(s.view->pressRecord(), record);
    // Needed beside the record itself: a plain press on row 0 gives record 0, the same value as no
    // press at all.
    QVERIFY(s.view->hasFreshPress());
    // The owner's reading of the record.
    QCOMPARE(s.view->pressRecord() & QComboView::rowMask, row);
}

void TestComboWidgets::pressDoesNotSelect() {
    Selector s;
    s.combo->setCurrentIndex(2);
    QVERIFY(s.open());
    // Taken after opening, so that a selection made by the opening itself is not blamed on the
    // press.
    const auto before = s.view->selectionModel()->selectedIndexes();
    // Row 4 is not the current row and 100 from the right is outside both zones, so an ordinary
    // list would move its selection here.
    s.pressAt(4, 100);
    QCOMPARE(s.view->selectionModel()->selectedIndexes(), before);
    // A second press replaces the first record.
    s.pressAt(3, 10);
    // The whole value is compared, so nothing of row 4 may remain: merging the two presses would
    // give row 7, not 3.
    QCOMPARE(s.view->pressRecord(), 3 | QComboView::deleteZone);
}

void TestComboWidgets::eachOpeningStartsWithoutPress() {
    Selector s;
    QVERIFY(s.open());
    s.pressAt(3, 10);
    QVERIFY(s.view->hasFreshPress());
    // Closing and reopening the same view is the point here, as a new Selector would start without
    // a record anyway.
    s.combo->hidePopup();
    QVERIFY(s.open());
    QVERIFY(!s.view->hasFreshPress());
    QCOMPARE(s.view->pressRecord(), 0);
}

void TestComboWidgets::rowSizes() {
    Selector s;
    // Gives null if the view carries some other delegate, which the next check reports.
    auto* delegate = dynamic_cast<ComboBoxDelegate*>(s.view->itemDelegate());
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    option.initFrom(s.view);
    const QModelIndex separator = s.view->model()->index(1, 0);
    QVERIFY(ComboBoxDelegate::isSeparator(separator));
    QCOMPARE(delegate->sizeHint(option, separator), QSize(0, 3));
    const QModelIndex profile = s.view->model()->index(2, 0);
    // The qualified call skips the override and gives the framework's own height, so the test
    // holds for any font: a base height of 20 must become 30.
    QCOMPARE(delegate->sizeHint(option, profile).height(),
             delegate->QItemDelegate::sizeHint(option, profile).height() + 10);
    QVERIFY(s.open());
    // Confirms on the open popup that the view really lays the row out with the delegate's height,
    // and that the spacing is not part of the rectangle.
    QCOMPARE(s.view->visualRect(separator).height(), 3);
}

void TestComboWidgets::iconsSitRightInThePopup() {
    Selector s;
    // The using line makes the protected method reachable by name. No Peek object is ever created.
    struct Peek : QComboView {
        using QComboView::viewOptions;
    };
    // Through a member pointer: the view is no Peek, so a cast to one would be undefined.
    const auto viewOptions = &Peek::viewOptions;
    const QStyleOptionViewItem o = (s.view->*viewOptions)();
    QCOMPARE(o.decorationPosition, QStyleOptionViewItem::Right);
    QCOMPARE(o.decorationSize, QSize(44, 22));
    QCOMPARE(o.decorationAlignment, Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(o.displayAlignment, Qt::AlignLeft | Qt::AlignVCenter);
}

void TestComboWidgets::viewSettings() {
    Selector s;
    QCOMPARE(s.combo->view(), static_cast<QAbstractItemView*>(s.view));
    QCOMPARE(s.view->spacing(), 4);
    // A prefix match, so later rules in the sheet may change freely, but the spaces inside this
    // one count.
    QVERIFY(s.view->styleSheet().startsWith(QStringLiteral("QListView::item {     color: black;")));
    QVERIFY(s.view->parent()); // owned through the combo box's popup
}

void TestComboWidgets::closedSelectorShowsNoIcon() {
    QWidget window;
    window.resize(300, 80);
    // The plain combo box is the control: finding red in it proves that the search works, so
    // finding none in the other one means something.
    auto* plain = new QComboBox(&window);
    auto* ex = new QComboBoxEx(&window);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    for (QComboBox* combo : {plain, static_cast<QComboBox*>(ex)}) {
        // Both boxes take the same place in the window. That does no harm, as grab() renders each
        // widget by itself.
        combo->setGeometry(10, 10, 200, 40);
        combo->addItem(QIcon(red), QStringLiteral("Profile"));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto hasRed = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == QColor(Qt::red)) return true;
        return false;
    };
    QVERIFY(hasRed(plain)); // the framework's own combo box draws the icon
    QVERIFY(!hasRed(ex));
    QCOMPARE(ex->currentText(), QStringLiteral("Profile"));
}

void TestComboWidgets::flaggedRowAndSeparatorPainting() {
    Selector s;
    auto* delegate = dynamic_cast<ComboBoxDelegate*>(s.view->itemDelegate());
    QVERIFY(delegate);
    // Paints one row into an image of its own, away from the screen, so that two results can be
    // compared pixel by pixel.
    auto paint = [&](int row) {
        QImage image(200, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(s.view);
        option.rect = image.rect();
        // A selected row could be painted with the selection colour, which would hide the
        // differences looked for here.
        option.state &= ~QStyle::State_Selected;
        delegate->paint(&painter, option, s.view->model()->index(row, 0));
        return image;
    };
    const QImage plain = paint(3);
    // The flag is the one thing changed between the two paintings of row 3, so any difference
    // comes from it.
    s.combo->setItemData(3, 1, ComboBoxDelegate::inUseRole);
    const QImage flagged = paint(3);
    QVERIFY(flagged != plain);
    // The highlight is strongest a tenth of the way along the diagonal, and it is grey.
    const QColor near = flagged.pixelColor(2, 29);
    // Below 255 means that the white background was painted over, and equal channels mean grey.
    QVERIFY(near.red() < 255 && near.red() == near.green() && near.green() == near.blue());

    const QImage separator = paint(1);
    // Two opposite corners are tested, to show that the colour reaches across the whole row.
    QCOMPARE(separator.pixelColor(0, 0), QColor(206, 247, 243));
    QCOMPARE(separator.pixelColor(199, 29), QColor(206, 247, 243));
}

// Supplies main() for this test, which is a program of its own.
QTEST_MAIN(TestComboWidgets)
#include "tst_combo_widgets.moc"
