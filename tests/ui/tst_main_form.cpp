// The main window's form as a person sees it, on each page and in both languages: every text
// fits its widget, only the widgets the form lays over each other overlap (the upper one on
// top), no control is covered, every picture loads, and the selectors are the program's own.

#include "form_checks.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

using form_checks::Over;

namespace {

// Pairs the form stacks on purpose, upper first.
const std::vector<Over> meantOverlaps = {
    // The buttons of the model sit on its picture.
    {"b_set_*", "image_model"},
    // The model's logo peeks out from under the model's picture on the home page.
    {"image_model_home", "label_model_big"},
    // The page selectors and their captions sit on the bottom strip of the page holder.
    {"button_sel_page0", "tab_page_holder"},
    {"button_sel_page1", "tab_page_holder"},
    {"button_sel_page2", "tab_page_holder"},
    {"label_page1", "button_sel_page0"},
    {"label_page2", "button_sel_page1"},
    {"label_page3", "button_sel_page2"},
    // The close button lies on the end of the title strip, so all of it closes.
    {"button_close", "label_info"},
    // The chosen button's action heads the list of actions, on its top edge.
    {"text_action", "list_keys"},
};

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void looksRight_data();
    void looksRight();
    void picturesLoad();
    void selectorsAreTheProgramsOwn_data();
    void selectorsAreTheProgramsOwn();

private:
    bool open(const QString& language);
    std::unique_ptr<WindowFixture> fixture_;
    QWidget* window() const { return fixture_->window.get(); }
};

void TestMainForm::init() {
    fixture_ = std::make_unique<WindowFixture>();
}

void TestMainForm::cleanup() {
    fixture_.reset();
}

bool TestMainForm::open(const QString& language) {
    if (!fixture_->startIn(language)) return false;
    window()->show();
    return QTest::qWaitForWindowExposed(window());
}

void TestMainForm::looksRight_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page"); // the page selector pressed
    QTest::addColumn<QString>("then"); // a widget of that page pressed next; empty: none
    for (const char* language : {"eng", "rus"}) {
        QTest::addRow("%s, home page", language) << language << "button_sel_page0"
                                                 << "";
        QTest::addRow("%s, buttons page", language) << language << "button_sel_page1"
                                                    << "";
        QTest::addRow("%s, buttons page, a button chosen", language)
            << language << "button_sel_page1"
            << "b_set_1";
        QTest::addRow("%s, macros page", language) << language << "button_sel_page2"
                                                   << "";
    }
}

void TestMainForm::looksRight() {
    QFETCH(QString, language);
    QFETCH(QString, page);
    QFETCH(QString, then);
    QVERIFY(open(language));
    QVERIFY(ui_support::press(window(), qPrintable(page)));
    if (!then.isEmpty()) {
        // Without a profile the first press of a button asks for one: name it, press again.
        ui_support::answerModal([](QWidget* dialog) {
            ui_support::child<QLineEdit>(dialog, "text_profile")->insert(QStringLiteral("Main"));
            ui_support::press(dialog, "button_add");
        });
        QVERIFY(ui_support::press(window(), qPrintable(then)));
        QVERIFY(ui_support::press(window(), qPrintable(then)));
        QVERIFY(fixture_->ui()->list_keys->isVisible());
    }

    VERIFY_NO_FAULTS(form_checks::cutTexts(window()));
    VERIFY_NO_FAULTS(form_checks::overlaps(window(), meantOverlaps));
    VERIFY_NO_FAULTS(form_checks::coveredControls(window()));
}

void TestMainForm::picturesLoad() {
    QVERIFY(open(QStringLiteral("eng")));
    VERIFY_NO_FAULTS(form_checks::missingIcons(window(), QStringLiteral(VORNIK_FORMS_DIR) +
                                                             QStringLiteral("/main_dialog.ui")));
    VERIFY_NO_FAULTS(form_checks::missingStylePictures(window()));
}

void TestMainForm::selectorsAreTheProgramsOwn_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("model") << "combo_model";
    QTest::newRow("profile") << "combo_profile";
}

void TestMainForm::selectorsAreTheProgramsOwn() {
    QFETCH(QString, name);
    QVERIFY(open(QStringLiteral("eng")));
    auto* combo = ui_support::child<QComboBox>(window(), qPrintable(name));
    QVERIFY(combo);
    QVERIFY(combo->inherits("QComboBoxEx"));
    QAbstractItemView* view = combo->view();
    QVERIFY(view->inherits("QComboView"));
    QVERIFY(view->itemDelegate()->inherits("ComboBoxDelegate"));
    QCOMPARE(qobject_cast<QListView*>(view)->spacing(), 4);
}

QTEST_MAIN(TestMainForm)
#include "tst_main_form.moc"
