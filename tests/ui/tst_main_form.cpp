// The main window's form as built: every widget's class, parent and geometry, the raise
// order, the settings and style sheets of single widgets, and the English texts and tooltips.

#include "window_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

namespace {

QWidget* named(QWidget* root, const QString& name) {
    return root->objectName() == name ? root : root->findChild<QWidget*>(name);
}

// Compares a property as the type of the expected value: enums and flags as integers.
bool sameValue(const QVariant& actual, const QVariant& expected) {
    switch (expected.userType()) {
    case QMetaType::Bool:
        return actual.toBool() == expected.toBool();
    case QMetaType::Int:
        return actual.toInt() == expected.toInt();
    case QMetaType::QSize:
        return actual.toSize() == expected.toSize();
    default:
        return actual.toString() == expected.toString();
    }
}

QString html(const char* text) {
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(QLatin1String(text));
}

const char* const importExportStyle = "QPushButton:pressed {\n\tbackground-color: "
                                      "transparent;\n}\n\nQPushButton {\n\tborder: 2px dotted "
                                      "white;\n\tborder-radius: 10px;\n}";

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgets_data();
    void widgets();
    void raiseOrder_data();
    void raiseOrder();
    void settings_data();
    void settings();
    void icons_data();
    void icons();
    void texts_data();
    void texts();
    void selectorPopups_data();
    void selectorPopups();

private:
    std::unique_ptr<WindowFixture> fixture_;
    QWidget* window() const { return fixture_->window.get(); }
};

void TestMainForm::init() {
    fixture_ = std::make_unique<WindowFixture>();
    QVERIFY(fixture_->start());
}

void TestMainForm::cleanup() {
    fixture_.reset();
}

void TestMainForm::widgets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent"); // "tab N": page N of tab_page_holder
    QTest::addColumn<QRect>("geometry"); // null: not given
    auto row = [](const char* name, const char* cls, const char* parent, QRect geometry) {
        QTest::newRow(name) << name << cls << parent << geometry;
    };
    row("button_close", "QPushButton", "MainDialog", QRect(765, 7, 30, 30));
    row("tab_page_holder", "QTabWidget", "MainDialog", QRect(10, 90, 780, 450));
    row("page_0", "QWidget", "tab 0", QRect());
    row("image_model_home", "QWidget", "page_0", QRect(270, 40, 240, 360));
    row("label_model_big", "QLabel", "page_0", QRect(230, 40, 80, 360));
    row("button_import", "QPushButton", "page_0", QRect(580, 300, 180, 40));
    row("button_export", "QPushButton", "page_0", QRect(580, 350, 180, 41));
    row("page_1", "QWidget", "tab 1", QRect());
    row("image_model", "QWidget", "page_1", QRect(270, 40, 240, 360));
    row("list_keys", "QListWidget", "page_1", QRect(540, 40, 220, 360));
    row("text_action", "QLabel", "page_1", QRect(540, 10, 220, 31));
    row("page_2", "QWidget", "tab 2", QRect());
    row("list_macros", "QListWidget", "page_2", QRect(10, 40, 300, 350));
    row("list_macros_data", "QListWidget", "page_2", QRect(330, 40, 440, 350));
    row("button_add_macro", "QPushButton", "page_2", QRect(10, 390, 110, 30));
    row("button_del_macro", "QPushButton", "page_2", QRect(140, 390, 100, 30));
    row("button_rec_macro", "QPushButton", "page_2", QRect(680, 390, 90, 31));
    row("label_macros", "QLabel", "page_2", QRect(10, 10, 310, 27));
    row("label_macros_data", "QLabel", "page_2", QRect(330, 10, 440, 27));
    row("button_script_macro", "QPushButton", "page_2", QRect(590, 390, 90, 31));
    row("label_info", "QLabel", "MainDialog", QRect(10, -6, 760, 50));
    row("button_sel_page0", "QPushButton", "MainDialog", QRect(290, 510, 60, 50));
    row("button_sel_page1", "QPushButton", "MainDialog", QRect(370, 510, 60, 50));
    row("button_sel_page2", "QPushButton", "MainDialog", QRect(450, 510, 60, 50));
    row("label_page1", "QLabel", "MainDialog", QRect(290, 557, 60, 30));
    row("label_page2", "QLabel", "MainDialog", QRect(370, 557, 60, 30));
    row("label_page3", "QLabel", "MainDialog", QRect(450, 557, 60, 30));
    row("button_settings", "QPushButton", "MainDialog", QRect(675, 540, 110, 40));
    row("label_model", "QLabel", "MainDialog", QRect(20, 55, 100, 31));
    row("combo_model", "QComboBoxEx", "MainDialog", QRect(120, 50, 200, 40));
    row("label_profile", "QLabel", "MainDialog", QRect(460, 55, 90, 31));
    row("combo_profile", "QComboBoxEx", "MainDialog", QRect(550, 49, 230, 40));
    row("button_url", "QPushButton", "MainDialog", QRect(10, 550, 120, 28));
}

void TestMainForm::widgets() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QWidget* w = named(window(), name);
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    if (parent.startsWith(QLatin1String("tab "))) {
        const int page = parent.mid(4).toInt();
        QCOMPARE(fixture_->ui()->tab_page_holder->widget(page), w);
    } else {
        QVERIFY(w->parentWidget());
        QCOMPARE(w->parentWidget()->objectName(), parent);
    }
    if (!geometry.isNull()) QCOMPARE(w->geometry(), geometry);
}

void TestMainForm::raiseOrder_data() {
    QTest::addColumn<QStringList>("order"); // siblings, lowest first
    QTest::newRow("home page") << QStringList{"label_model_big", "image_model_home",
                                              "button_import", "button_export"};
    QTest::newRow("window") << QStringList{
        "button_close",     "tab_page_holder",  "label_info",      "button_sel_page0",
        "button_sel_page1", "button_sel_page2", "button_settings", "combo_profile",
        "label_model",      "label_profile",    "label_page1",     "label_page2",
        "label_page3",      "combo_model",      "button_url"};
}

void TestMainForm::raiseOrder() {
    QFETCH(QStringList, order);
    QWidget* first = named(window(), order.first());
    QVERIFY(first);
    // Children are stacked in list order: a raised widget moves to the end.
    const QObjectList siblings = first->parentWidget()->children();
    int previous = -1;
    for (const QString& name : order) {
        const int at = siblings.indexOf(named(window(), name));
        QVERIFY2(at > previous, qPrintable(name));
        previous = at;
    }
}

void TestMainForm::settings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    auto row = [](const char* name, const char* property, const QVariant& value) {
        QTest::addRow("%s %s", name, property) << name << property << value;
    };
    const QVariant rtl = int(Qt::RightToLeft);
    const QVariant icon22 = QSize(22, 22), icon32 = QSize(32, 32);

    row("button_close", "flat", true);
    row("button_close", "styleSheet", QString());
    row("tab_page_holder", "tabPosition", int(QTabWidget::South));
    row("tab_page_holder", "tabShape", int(QTabWidget::Rounded));
    row("tab_page_holder", "tabBarAutoHide", false);
    row("label_model_big", "styleSheet", QString()); // replaced by the model's logo below
    row("button_import", "styleSheet", QLatin1String(importExportStyle));
    row("button_export", "styleSheet", QLatin1String(importExportStyle));
    row("button_export", "layoutDirection", rtl);
    row("list_keys", "iconSize", icon22);
    row("list_keys", "frameShape", int(QFrame::NoFrame));
    row("list_keys", "verticalScrollBarPolicy", int(Qt::ScrollBarAsNeeded));
    row("list_keys", "horizontalScrollBarPolicy", int(Qt::ScrollBarAlwaysOff));
    row("list_keys", "showDropIndicator", false);
    row("list_keys", "styleSheet",
        QStringLiteral("    border-top-left-radius: 0px;\n    border-top-right-radius: 0px;\n"));
    row("text_action", "alignment", int(Qt::AlignCenter));
    row("text_action", "styleSheet",
        QStringLiteral("QLabel {\n    padding: 2px;\n    background-color: rgba(156,164,164,80);\n"
                       "    font: bold 14px;\n    color: black;\n}"));
    for (const char* list : {"list_macros", "list_macros_data"}) {
        row(list, "frameShape", int(QFrame::NoFrame));
        row(list, "verticalScrollBarPolicy", int(Qt::ScrollBarAsNeeded));
        row(list, "horizontalScrollBarPolicy", int(Qt::ScrollBarAlwaysOff));
        row(list, "showDropIndicator", false);
    }
    for (const char* button :
         {"button_add_macro", "button_del_macro", "button_rec_macro", "button_script_macro"}) {
        row(button, "flat", true);
        row(button, "iconSize", icon22);
        row(button, "layoutDirection", rtl);
    }
    row("button_add_macro", "styleSheet", QStringLiteral("Text-align:left"));
    row("button_del_macro", "styleSheet", QStringLiteral("Text-align:left"));
    for (const char* label : {"label_macros", "label_macros_data"}) {
        row(label, "styleSheet", QStringLiteral("font: bold 14px;"));
        row(label, "alignment", int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    row("label_info", "textFormat", int(Qt::RichText));
    row("label_info", "text",
        QStringLiteral("<html><head/><body><p><span style=\" font-size:12pt;\">VANTRO "
                       "Software</span></p></body></html>"));
    for (const char* nav : {"button_sel_page0", "button_sel_page1", "button_sel_page2"})
        row(nav, "iconSize", icon32);
    for (const char* caption : {"label_page1", "label_page2", "label_page3"}) {
        row(caption, "alignment", int(Qt::AlignCenter));
        row(caption, "styleSheet", QStringLiteral("font: 12px;"));
    }
    row("button_settings", "layoutDirection", rtl);
    row("button_settings", "styleSheet", QStringLiteral("border: 0px;"));
    row("label_profile", "alignment", int(Qt::AlignRight | Qt::AlignVCenter));
    for (const char* combo : {"combo_model", "combo_profile"}) {
        row(combo, "editable", false);
        row(combo, "frame", true);
        row(combo, "autoFillBackground", false);
    }
    row("button_url", "styleSheet",
        QStringLiteral("QPushButton:pressed {\n\tbackground-color: transparent;\n}"));
}

void TestMainForm::settings() {
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QWidget* w = named(window(), name);
    QVERIFY(w);
    if (name == QLatin1String("label_model_big") && property == QLatin1String("styleSheet")) {
        // The form's own style, before the model's logo replaces it.
        QDialog bare;
        Ui::MainDialog form;
        form.setupUi(&bare);
        QCOMPARE(form.label_model_big->styleSheet(),
                 QStringLiteral("font: bold 36pt;\nbackground: transparent;\ncolor: white;"));
        return;
    }
    const QVariant actual = w->property(qPrintable(property));
    QVERIFY2(actual.isValid(), qPrintable(property));
    QVERIFY2(
        sameValue(actual, value),
        qPrintable(
            QStringLiteral("%1 is %2, not %3").arg(property, actual.toString(), value.toString())));
}

void TestMainForm::icons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    auto row = [](const char* name, const char* picture) {
        QTest::newRow(name) << name << picture;
    };
    row("button_close", ":/bg/img/close.png");
    row("button_import", ":/bg/img/imp.png");
    row("button_export", ":/bg/img/exp.png");
    row("button_add_macro", ":/bg/img/add.png");
    row("button_del_macro", ":/bg/img/del.png");
    row("button_rec_macro", ":/bg/img/keymap.png");
    row("button_script_macro", ":/bg/img/script.png");
    row("button_sel_page0", ":/bg/img/main.png");
    row("button_sel_page1", ":/bg/img/buttons.png");
    row("button_sel_page2", ":/bg/img/macros.png");
    row("button_settings", ":/bg/img/settings.png");
}

void TestMainForm::icons() {
    QFETCH(QString, name);
    QFETCH(QString, picture);
    auto* button = qobject_cast<QAbstractButton*>(named(window(), name));
    QVERIFY(button);
    QVERIFY(QFile::exists(picture));
    const QSize size(24, 24);
    QCOMPARE(button->icon().pixmap(size).toImage(), QIcon(picture).pixmap(size).toImage());
}

void TestMainForm::texts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    auto row = [](const char* name, const QString& text, const QString& toolTip) {
        QTest::newRow(name) << name << text << toolTip;
    };
    row("button_import", "Restore data", QString());
    row("button_export", "Save data", QString());
    row("button_add_macro", "Add macro ", html("Create new macro"));
    row("button_del_macro", "Delete ", html("Delete macro"));
    row("button_rec_macro", "Record ", html("Record macro"));
    row("button_script_macro", "Script ", QString());
    row("label_macros", "Macros list", QString());
    row("label_macros_data", "Macros data", QString());
    row("button_sel_page0", QString(), html("Configure profiles / button setups"));
    row("button_sel_page1", QString(), html("Configure profiles / button setups"));
    row("button_sel_page2", QString(), html("Create macro"));
    row("button_settings", "Settings ", QString());
    row("label_profile", "Profile:", QString());
    row("label_model", "Device:", QString());
    row("label_page1", "Main", QString());
    row("label_page2", "Buttons", QString());
    row("label_page3", "Macros", QString());
    row("button_url", QString(), html("Go to site"));
    row("button_close", QString(), QString());
    row("label_model_big", QString(), QString());
    row("text_action", QString(), QString());
}

void TestMainForm::texts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QWidget* w = named(window(), name);
    QVERIFY(w);
    QCOMPARE(w->property("text").toString(), text);
    QCOMPARE(w->toolTip(), toolTip);
    QCOMPARE(window()->windowTitle(), QStringLiteral("VANTRO Software"));
}

void TestMainForm::selectorPopups_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("model") << "combo_model";
    QTest::newRow("profile") << "combo_profile";
}

void TestMainForm::selectorPopups() {
    QFETCH(QString, name);
    auto* combo = qobject_cast<QComboBox*>(named(window(), name));
    QVERIFY(combo);
    QVERIFY(combo->inherits("QComboBoxEx"));
    QAbstractItemView* view = combo->view();
    QVERIFY(view->inherits("QComboView"));
    QVERIFY(view->itemDelegate()->inherits("ComboBoxDelegate"));
    QCOMPARE(view->styleSheet(),
             QStringLiteral("QListView::item {     color: black;     padding: 8px; \t\tbackground-"
                            "color: #e7e0e1;}QListView::item:selected {     background-color: "
                            "#00fff0; }"));
    QCOMPARE(qobject_cast<QListView*>(view)->spacing(), 4);
}

QTEST_MAIN(TestMainForm)
#include "tst_main_form.moc"
