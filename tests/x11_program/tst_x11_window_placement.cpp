// Dialogs opening over a frameless window whose position Qt has not heard of yet: the window
// is moved on the X server from a connection of the test's own (as a window manager or a
// fast drag does), and the dialog opens before the program has read the news. It must still
// open over the middle of the window where it really is, each time it is shown.
#include "program_session.h"
#include "window_placement.h"

#include <QDialog>
#include <QRect>
#include <QtTest>
#include <X11/Xlib.h>

using namespace program_testing;

namespace {

constexpr int kWaitMs = 20000;
const QSize kWindowSize(400, 300), kDialogSize(200, 100);

// The root position of the window, as the server has it.
QPoint serverOrigin(Display* d, Window w) {
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// A frameless top-level window, as the program's are.
void makeFrameless(QDialog& w, const QSize& size) {
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    w.setFixedSize(size);
}

} // namespace

class TestX11WindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dialogOpensOverTheWindowMovedUnheard();
    void dialogFollowedToTheServerStillCentresNextTime();

private:
    // Moves the window on the server behind Qt's back: nothing of Qt's runs until it returns.
    void moveUnheard(QWidget* w, const QPoint& to);
    // Shows w and waits until the server and Qt agree on where it is.
    void showAndWait(QWidget* w);
    // The dialog's middle lies over the middle of where the server has the window.
    void checkCentred(QWidget* dialog, const char* when);

    Display* display_ = nullptr;
    std::unique_ptr<WindowPlacement> placement_;
    std::unique_ptr<QDialog> window_, dialog_;
};

void TestX11WindowPlacement::initTestCase() {
    display_ = XOpenDisplay(nullptr);
    QVERIFY(display_);
    QVERIFY(!windowManagerRuns());
}

void TestX11WindowPlacement::cleanupTestCase() {
    if (display_) XCloseDisplay(display_);
}

void TestX11WindowPlacement::init() {
    placement_ = std::make_unique<WindowPlacement>(nullptr);
    window_ = std::make_unique<QDialog>();
    makeFrameless(*window_, kWindowSize);
    window_->move(100, 100);
    dialog_ = std::make_unique<QDialog>(window_.get());
    makeFrameless(*dialog_, kDialogSize);
}

void TestX11WindowPlacement::cleanup() {
    dialog_.reset();
    window_.reset();
    placement_.reset();
}

void TestX11WindowPlacement::moveUnheard(QWidget* w, const QPoint& to) {
    XMoveWindow(display_, static_cast<Window>(w->winId()), to.x(), to.y());
    XSync(display_, False);
    QCOMPARE(serverOrigin(display_, static_cast<Window>(w->winId())), to);
}

void TestX11WindowPlacement::showAndWait(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w, kWaitMs));
    const auto id = static_cast<Window>(w->winId());
    QTRY_COMPARE_WITH_TIMEOUT(w->geometry().topLeft(), serverOrigin(display_, id), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->windowHandle()->position(), serverOrigin(display_, id), kWaitMs);
    // Read once from the server, as the first press in it would: no longer unsure.
    QVERIFY(WindowPlacement::settle(w));
}

void TestX11WindowPlacement::checkCentred(QWidget* dialog, const char* when) {
    const QRect owner(serverOrigin(display_, static_cast<Window>(window_->winId())), kWindowSize);
    const QRect placed = dialog->geometry();
    const QString detail = QStringLiteral("%1: dialog %2 over %3")
                               .arg(QLatin1String(when), describe(placed), describe(owner));
    // Qt allows for a title bar the frameless window lacks, within a few pixels otherwise.
    const QPoint off = placed.center() - owner.center();
    QVERIFY2(qAbs(off.x()) <= 16 && qAbs(off.y()) <= 48, qPrintable(detail));
    // And the server has it there once it is shown.
    QTRY_COMPARE_WITH_TIMEOUT(serverOrigin(display_, static_cast<Window>(dialog->winId())),
                              placed.topLeft(), kWaitMs);
}

void TestX11WindowPlacement::dialogOpensOverTheWindowMovedUnheard() {
    showAndWait(window_.get());
    if (QTest::currentTestFailed()) return;
    const QPoint moved(700, 500);
    moveUnheard(window_.get(), moved);
    if (QTest::currentTestFailed()) return;
    QVERIFY(window_->geometry().topLeft() != moved); // Qt has not heard of it
    dialog_->show();
    checkCentred(dialog_.get(), "moved unheard");
}

void TestX11WindowPlacement::dialogFollowedToTheServerStillCentresNextTime() {
    showAndWait(window_.get());
    if (QTest::currentTestFailed()) return;
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get(), kWaitMs));
    checkCentred(dialog_.get(), "first show");
    if (QTest::currentTestFailed()) return;
    // A window manager puts the dialog elsewhere; a press in it reads the news from the
    // server before Qt has heard.
    moveUnheard(dialog_.get(), QPoint(20, 20));
    if (QTest::currentTestFailed()) return;
    QVERIFY(WindowPlacement::settle(dialog_.get()));
    QCOMPARE(dialog_->geometry().topLeft(), QPoint(20, 20));
    dialog_->hide();
    // The window goes elsewhere, and Qt knows it this time.
    window_->move(600, 450);
    QTRY_COMPARE_WITH_TIMEOUT(serverOrigin(display_, static_cast<Window>(window_->winId())),
                              QPoint(600, 450), kWaitMs);
    dialog_->show();
    checkCentred(dialog_.get(), "shown again");
}

VORNIK_OWN_LARGE_X_TEST_MAIN(TestX11WindowPlacement)
#include "tst_x11_window_placement.moc"
