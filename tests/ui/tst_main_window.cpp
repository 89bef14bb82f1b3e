// The main window's own behaviour: the form, page switching and its styles, dragging by the
// title, the selectors that ignore keys and the wheel, Escape and close going to the tray.

#include "combo_widgets.h"
#include "form_checks.h"
#include "window_fixture.h"

#include <QDesktopServices>
#include <QGraphicsBlurEffect>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Starts a fresh window through WindowFixture in each test, drives it with synthetic mouse, key
// and wheel events, and reads back its widgets, style sheets, mask and effects. The tests share no
// window, but each must get a successful start() before it touches one. Events that need an exact
// button or position go through sendMouse straight to the widget; plain clicks use the press
// helper or QTest. UrlCatcher takes the place of the browser for the one test that leaves the
// program.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               const QPoint& local) {
    // The first button is the one that changed, the second the set held down. A move therefore
    // passes Qt::NoButton first and names the dragging button only in the held set.
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Stands in for the browser: takes the addresses the desktop services are asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls, so comparing the whole list also shows how many times an
    // address was opened.
    QList<QUrl> opened;
public slots:
    // setUrlHandler finds this by name through the meta-object system: it must stay invokable, be
    // called "open" like the string passed there, and take a single QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void formIsFramelessAndComplete();
    void startsOnHomePageWithFormStyles();
    void pageSwitching_data();
    void pageSwitching();
    void dragging_data();
    void dragging();
    void selectorsSwallowKeys_data();
    void selectorsSwallowKeys();
    void wheelOverSelectorActivatesNothing();
    void escapeAndCloseButtonHideToTray_data();
    void escapeAndCloseButtonHideToTray();
    void outlineCutsCornersRound();
    void settingsWithoutDialogLeavesNoBlur();
    void blurFollowsItsRadius();
    void trayMenuHasQuit();
    void siteButtonOpensTheBuildsAddress();
};

void TestMainWindow::formIsFramelessAndComplete() {
    WindowFixture f;
    QVERIFY(f.start());
    Nuv& w = *f.window;
    QCOMPARE(w.objectName(), QStringLiteral("MainDialog"));
    // Compared as a whole set, so any extra hint fails as surely as a lost one.
    QCOMPARE(w.windowFlags(), Qt::WindowFlags(Qt::Window | Qt::FramelessWindowHint));
    // The expected size comes from a second, untouched copy of the form, so a change of the form's
    // size needs no change here, while a resize during start is caught.
    QCOMPARE(w.size(), (form_checks::BareForm<Ui::MainDialog>().dialog.size()));
    QCOMPARE(w.windowTitle(), QStringLiteral("VANTRO Software"));
    QVERIFY(w.form()->label_info->text().contains(QStringLiteral("VANTRO Software")));
    QVERIFY(w.form()->label_info->text().contains(QStringLiteral("12pt")));
    QVERIFY(w.form()->list_keys->isHidden());
    QVERIFY(w.form()->text_action->isHidden());
    // The blank at the end belongs to the text and is compared with it, here and in the next line.
    QCOMPARE(w.form()->button_settings->text(), QStringLiteral("Settings "));
    QCOMPARE(w.form()->button_add_macro->text(), QStringLiteral("Add macro "));
    QVERIFY(dynamic_cast<QComboBoxEx*>(w.form()->combo_model));
    QVERIFY(dynamic_cast<QComboView*>(w.form()->combo_model->view()));
    QVERIFY(dynamic_cast<QComboView*>(w.form()->combo_profile->view()));
    QVERIFY(dynamic_cast<ComboBoxDelegate*>(w.form()->combo_profile->view()->itemDelegate()));
    QCOMPARE(w.form()->tab_page_holder->tabPosition(), QTabWidget::South);
    // Later widgets of the raise order lie above earlier ones.
    const QObjectList kids = w.children();
    // raise() moves a widget to the end of its parent's child list, so a higher index means nearer
    // the viewer. indexOf gives -1 for a widget that is no direct child of the window, so the
    // left-hand one has to be one.
    QVERIFY(kids.indexOf(w.form()->button_url) > kids.indexOf(w.form()->combo_model));
    QVERIFY(kids.indexOf(w.form()->combo_model) > kids.indexOf(w.form()->label_page3));
    QVERIFY(kids.indexOf(w.form()->label_info) > kids.indexOf(w.form()->tab_page_holder));
    // All of the close button closes: it lies above the end of the title strip.
    QVERIFY(kids.indexOf(w.form()->button_close) > kids.indexOf(w.form()->label_info));
}

void TestMainWindow::startsOnHomePageWithFormStyles() {
    WindowFixture f;
    QVERIFY(f.start());
    QCOMPARE(f.ui()->tab_page_holder->currentIndex(), 0);
    // Style sheets are compared as text, not by their effect: the tab after the colon and the line
    // break count too.
    QCOMPARE(f.ui()->button_sel_page0->styleSheet(),
             QStringLiteral("background: \t#9eebe6;\nborder: 0px;"));
    QCOMPARE(f.ui()->button_sel_page1->styleSheet(),
             QStringLiteral("background: \ttransparent;\nborder: 0px;"));
}

// An empty start leaves the window on the page it opened with, page 0. Rows that aim at page 0
// therefore go elsewhere first, or they would pass without any switch.
void TestMainWindow::pageSwitching_data() {
    QTest::addColumn<QString>("start");   // page shown before
    QTest::addColumn<QString>("trigger"); // widget pressed
    QTest::addColumn<int>("page");
    QTest::newRow("button 1") << ""
                              << "button_sel_page1" << 1;
    QTest::newRow("button 2") << ""
                              << "button_sel_page2" << 2;
    QTest::newRow("button 0 from 2") << "button_sel_page2"
                                     << "button_sel_page0" << 0;
    QTest::newRow("caption Main from 1") << "button_sel_page1"
                                         << "label_page1" << 0;
    QTest::newRow("caption Buttons") << ""
                                     << "label_page2" << 1;
    QTest::newRow("caption Macros") << ""
                                    << "label_page3" << 2;
    QTest::newRow("same page again") << "button_sel_page1"
                                     << "button_sel_page1" << 1;
}

void TestMainWindow::pageSwitching() {
    QFETCH(QString, start);
    QFETCH(QString, trigger);
    QFETCH(int, page);
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    if (!start.isEmpty()) QVERIFY(ui_support::press(f.window.get(), qPrintable(start)));
    QWidget* target = ui_support::child(f.window.get(), qPrintable(trigger));
    QVERIFY(target);
    // Captions react to a press of any button, so press with the right one.
    if (qobject_cast<QLabel*>(target))
        sendMouse(target, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(5, 5));
    else
        QTest::mouseClick(target, Qt::LeftButton);
    // The data rows cover both kinds of trigger, selector and caption, and both must end in the
    // same page index.
    QCOMPARE(f.ui()->tab_page_holder->currentIndex(), page);
    QPushButton* nav[] = {f.ui()->button_sel_page0, f.ui()->button_sel_page1,
                          f.ui()->button_sel_page2};
    // All three selectors are checked, not just the pressed one, so a highlight left on the former
    // page shows. For page 1 the middle one must carry currentPageStyle and the outer two
    // otherPageStyle.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(nav[i]->styleSheet(), i == page ? Nuv::currentPageStyle : Nuv::otherPageStyle);
}

// The first row is the one that moves the window; the others change either the button or the
// widget, so each condition of the drag is tested apart.
void TestMainWindow::dragging_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title, left button") << "label_info" << int(Qt::LeftButton) << true;
    QTest::newRow("title, right button") << "label_info" << int(Qt::RightButton) << false;
    QTest::newRow("device caption, left") << "label_model" << int(Qt::LeftButton) << false;
    QTest::newRow("page, left") << "page_0" << int(Qt::LeftButton) << false;
}

void TestMainWindow::dragging() {
    QFETCH(QString, widget);
    QFETCH(int, button);
    QFETCH(bool, moves);
    WindowFixture f;
    QVERIFY(f.start());
    f.window->move(50, 60);
    f.window->show();
    QWidget* target = ui_support::child(f.window.get(), qPrintable(widget));
    QVERIFY(target);
    // Read back instead of assuming 50, 60, because the platform may place a window elsewhere than
    // asked.
    const QPoint start = f.window->pos();
    const auto b = Qt::MouseButton(button);
    sendMouse(target, QEvent::MouseButtonPress, b, b, QPoint(30, 20));
    // The pointer goes from 30, 20 to 55, 55 within the widget, a travel of 25, 35. The global
    // position is worked out before the event is delivered, while the window still stands where it
    // was pressed, so a window at 50, 60 must end at 75, 95.
    sendMouse(target, QEvent::MouseMove, Qt::NoButton, b, QPoint(30 + 25, 20 + 35));
    QCOMPARE(f.window->pos(), moves ? start + QPoint(25, 35) : start);
}

void TestMainWindow::selectorsSwallowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("down") << int(Qt::Key_Down);
    QTest::newRow("up") << int(Qt::Key_Up);
    QTest::newRow("page down") << int(Qt::Key_PageDown);
    QTest::newRow("page up") << int(Qt::Key_PageUp);
    QTest::newRow("home") << int(Qt::Key_Home);
    QTest::newRow("end") << int(Qt::Key_End);
    QTest::newRow("letter") << int(Qt::Key_B);
    QTest::newRow("tab") << int(Qt::Key_Tab);
}

void TestMainWindow::selectorsSwallowKeys() {
    QFETCH(int, key);
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    f.window->activateWindow();
    // Keyboard focus counts only in an active window; without this wait the final hasFocus() check
    // could fail for reasons unrelated to the key.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QComboBox* combo = f.ui()->combo_model;
    combo->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    // The middle item leaves room both ways: a selector that obeyed would go to 0 on Up or Home
    // and to 2 on Down or End.
    combo->setCurrentIndex(1);
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key(key));
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(activated.count(), 0);
    QVERIFY(!combo->view()->isVisible());
    // Matters most for Tab, which would normally hand the focus to the next widget.
    QVERIFY(combo->hasFocus());
}

void TestMainWindow::wheelOverSelectorActivatesNothing() {
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    QComboBox* combo = f.ui()->combo_profile;
    // Whatever start put in the selector is replaced, so the indexes below refer to known items.
    // The spy comes afterwards and sees only the wheel.
    combo->clear();
    combo->addItems({QStringLiteral("Add profile"), QStringLiteral("One"), QStringLiteral("Two")});
    combo->setCurrentIndex(1);
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));
    // One notch up, then two down. A selector that obeyed would go 1, 0, 1, 2 and end off its
    // start; one notch each way would bring it back to 1 and prove nothing by the index.
    for (int delta : {120, -120, -120}) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(combo->mapToGlobal(QPoint(10, 10))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
    }
    QCOMPARE(activated.count(), 0);
    QCOMPARE(combo->currentIndex(), 1);
}

void TestMainWindow::escapeAndCloseButtonHideToTray_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("closed from outside") << "close";
}

void TestMainWindow::escapeAndCloseButtonHideToTray() {
    QFETCH(QString, how);
    WindowFixture f;
    QVERIFY(f.start());
    Nuv& w = *f.window;
    // One profile, so the engine has something to compile.
    QVERIFY(w.database().insertProfile(QStringLiteral("Standard"), QString()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // QDialog emits finished from done(), which both accept() and reject() lead to. Escape rejects
    // a dialog by default, so a silent spy shows that the window took the key over.
    QSignalSpy finished(&w, &QDialog::finished);
    if (how == QLatin1String("escape"))
        QTest::keyClick(&w, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        w.close();
    else
        QVERIFY(ui_support::press(&w, "button_close"));
    QVERIFY(!w.isVisible());
#ifdef Q_OS_WIN
    // Asked on Windows alone; elsewhere being invisible is enough for this test.
    QVERIFY(w.windowState() & Qt::WindowMinimized);
#endif
    QCOMPARE(finished.count(), 0); // not rejected: the program goes on in the tray
    // The tables exist while the window is hidden and are gone again after on_restore(), so the
    // engine runs only for the time in the tray.
    QVERIFY(w.engineHost().engineTables());
    w.on_restore();
    QVERIFY(w.isVisible());
    QVERIFY(!w.engineHost().engineTables());
}

void TestMainWindow::outlineCutsCornersRound() {
    WindowFixture f;
    QVERIFY(f.start());
    // The points below are in window coordinates and take the form to be 800 by 600, so 799, 599
    // is its last pixel.
    const QRegion mask = f.window->mask();
    for (const QPoint& p :
         {QPoint(0, 0), QPoint(799, 0), QPoint(799, 599), QPoint(0, 599), QPoint(1, 1)})
        QVERIFY2(!mask.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // Ten pixels along an edge from a corner the outline must already be back at the edge.
    // Together with 1, 1 being cut above, this bounds the rounding from both sides.
    for (const QPoint& p :
         {QPoint(10, 0), QPoint(0, 10), QPoint(400, 300), QPoint(789, 599), QPoint(799, 589)})
        QVERIFY2(mask.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    QVERIFY(f.window->blurEffect());
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(f.window->graphicsEffect(), static_cast<QGraphicsEffect*>(f.window->blurEffect()));
    QCOMPARE(f.window->blurEffect()->blurRadius(), 0.0);
}

void TestMainWindow::settingsWithoutDialogLeavesNoBlur() {
    WindowFixture f;
    QVERIFY(f.start());
    if (f.window->settingsDialog()) {
        // With the dialog built: it is blurred behind while open, and cancelling clears it.
        qreal during = -1;
        // Set up before on_settings(), because the dialog is answered while that call is still
        // running. The radius is read inside the answer, the one moment when the blur is on;
        // should the answer not run, the -1 stays and the comparison with 5.0 fails.
        ui_support::answerModal([&](QWidget* dialog) {
            during = f.window->blurEffect()->blurRadius();
            QVERIFY(ui_support::press(dialog, "button_close"));
        });
        f.window->on_settings();
        QCOMPARE(during, 5.0);
    } else {
        f.window->on_settings();
    }
    QCOMPARE(f.window->blurEffect()->blurRadius(), 0.0);
}

void TestMainWindow::blurFollowsItsRadius() {
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QGraphicsBlurEffect* blur = f.window->blurEffect();
    // Reference picture, taken with the radius still 0; the last comparison expects exactly these
    // pixels back.
    const QImage sharp = f.window->grab().toImage();
    // Any dialog's opener sets the radius on the effect; the window blurs at once.
    blur->setBlurRadius(5);
    // Nothing but the radius was set, so the effect has to be switched on in response to that
    // change alone.
    QVERIFY(blur->isEnabled());
    const QImage blurred = f.window->grab().toImage();
    QVERIFY(blurred != sharp);
    blur->setBlurRadius(0);
    // At radius 0 the effect must be off altogether, not merely drawing a blur of no width.
    QVERIFY(!blur->isEnabled());
    QCOMPARE(f.window->grab().toImage(), sharp);
}

void TestMainWindow::trayMenuHasQuit() {
    WindowFixture f;
    QVERIFY(f.start());
    QVERIFY(f.window->trayIcon());
    QCOMPARE(f.window->trayIcon()->contextMenu(), f.window->trayMenu());
    // The list is fetched once and used again after each change of language, so the entry must be
    // retranslated in place and not replaced by a new action.
    const auto actions = f.window->trayMenu()->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("&Quit"));
    QVERIFY(f.window->trayMenu()->styleSheet().startsWith(
        QStringLiteral("QMenu {background-color: #003333;")));
    QVERIFY(!f.window->windowIcon().isNull());

    // A language chosen later reaches the entry as well.
    QVERIFY(QFile::copy(testing_support::programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                        f.folder.file(QStringLiteral("lang/nuv_rus.qm"))));
    // The translation was copied into the fixture's own folder just before, since that is the
    // program folder of this window. QFile::copy refuses to overwrite, so the file must not be
    // there already.
    f.window->loadLanguage(QStringLiteral("rus"));
    QCOMPARE(actions.first()->text(), QStringLiteral("&Выход"));
    f.window->loadLanguage(QStringLiteral("eng"));
    QCOMPARE(actions.first()->text(), QStringLiteral("&Quit"));
}

void TestMainWindow::siteButtonOpensTheBuildsAddress() {
    WindowFixture f;
    QVERIFY(f.start());
    f.window->show();
    UrlCatcher browser;
    // Both schemes are caught because the address comes from the build and may use either one.
    for (const char* scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    QVERIFY(ui_support::press(f.window.get(), "button_url"));
    // Handlers are shared by the whole process, so they are taken back before the comparison,
    // which leaves the function at once if it fails.
    for (const char* scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral(VORNIK_SITE_URL))});
}

// The moc include after this line is needed because classes with Q_OBJECT are declared in a source
// file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
