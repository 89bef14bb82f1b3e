// The X desktop's services on a real X server: the backend choice, the foreground program,
// the clipboard it owns and serves, the shell verbs.
#include "platform.h"
#include "x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>
#include <unistd.h>

using namespace xtesting;

namespace {

// Gives an empty string when the desktop finds no path. The conversion reads up to the terminating
// zero, so it relies on the desktop writing one within the 4096 units.
QString imagePathOf(uint32_t pid) {
    char16_t buffer[4096];
    if (!plat::desktop().process_image_path(pid, buffer, 4096)) return QString();
    return QString::fromUtf16(buffer);
}

// Polls every 10 ms. The file is looked for before the time is checked, so one that already exists
// succeeds whatever the timeout.
bool waitForFile(const QString& path, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qSleep(10);
    }
    QTest::qSleep(50); // written by a script: let it finish
    return true;
}

// A file that can't be opened reads as empty, so compare the result with a text that isn't empty.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A client of our own that asks for the clipboard.
class Requestor {
public:
    // Opens a connection of its own, apart from the desktop's, so the server treats it as another
    // client. The window need not be mapped to receive a property or own a selection. DISPLAY must
    // already name the running server.
    Requestor() : d_(XOpenDisplay(nullptr)) {
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    }
    // Closing the connection also destroys the windows made on it and ends its ownership of the
    // clipboard.
    ~Requestor() { XCloseDisplay(d_); }
    // The property's type and bytes, or false when the owner refused.
    bool convert(const char* target, Atom& type, QByteArray& bytes) {
        const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
        const Atom into = XInternAtom(d_, "REQUESTOR_DATA", False);
        // The owner stores its answer in the REQUESTOR_DATA property of our window, and a
        // SelectionNotify event then tells us it is there.
        XConvertSelection(d_, clipboard, XInternAtom(d_, target, False), into, w_, CurrentTime);
        XFlush(d_);
        QElapsedTimer timer;
        timer.start();
        XEvent e;
        // Polled and not awaited with a blocking call, so an owner that never answers costs 5
        // seconds and not the whole run. That case returns false, just like a refusal.
        while (!XCheckTypedWindowEvent(d_, w_, SelectionNotify, &e)) {
            if (timer.elapsed() > 5000) return false;
            QTest::qSleep(2);
        }
        if (e.xselection.property == None) return false;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB are read. True deletes the property once
        // it has been read to its end, which leaves it clear for the next request.
        XGetWindowProperty(d_, w_, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                           &after, &data);
        // Right for 8-bit data, where items and bytes are the same. With format 32 Xlib hands out
        // an array of longs, so on a 64-bit system two items fill 16 bytes and this copies 8; the
        // branch below discards that copy.
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(items * (format / 8)));
        if (format == 32) { // longs in memory
            bytes.clear();
            // Values of format 32 are taken for atoms and turned into names, which suits TARGETS.
            // A space follows each name, so the expected list ends with one too.
            for (unsigned long i = 0; i < items; ++i)
                if (char* name = XGetAtomName(d_, reinterpret_cast<Atom*>(data)[i])) {
                    bytes.append(name).append(' ');
                    XFree(name);
                }
        }
        if (data) XFree(data);
        return true;
    }
    // The sync returns after the server has handled the change, so a question asked on another
    // connection already sees the new owner.
    void takeClipboard() {
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
    }
    Display* display() const { return d_; }
    Window window() const { return w_; }

private:
    Display* d_;
    Window w_;
};

} // namespace

class TestX11Desktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void backendChoice_data();
    void backendChoice();
    void foregroundIsTheFocusedProgram();
    void foregroundFollowsTheWindowManager();
    void clipboardServesItsText_data();
    void clipboardServesItsText();
    void clipboardIsGivenUpToTheNextOwner();
    void bringToFrontWithoutAWindowManager();
    void bringToFrontAsksTheWindowManager();
    void shellVerbs_data();
    void shellVerbs();

private:
    // Outlives window_, which is declared later and so destroyed first.
    XServer server_;
    std::unique_ptr<TestWindow> window_;
    QTemporaryDir dir_;
};

void TestX11Desktop::initTestCase() {
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    QVERIFY(dir_.isValid());
    // Asked after the server has started, because with no display and no explicit choice the
    // backend would be sim, as the rows of backendChoice show.
    QCOMPARE(QString(plat::backend_name()), QStringLiteral("x11"));
    window_ = std::make_unique<TestWindow>();
    QVERIFY2(window_->start(testWindowProgram(), &error), qPrintable(error));
}

// An explicit choice is kept even where it can't work: x11 without a display stays x11, with no
// notice. The notice belongs to the one case where the default falls back to sim.
void TestX11Desktop::backendChoice_data() {
    QTest::addColumn<QString>("platform"); // empty: unset
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("notice");
    QTest::newRow("default with a display") << "" << true << "x11" << false;
    QTest::newRow("default without a display") << "" << false << "sim" << true;
    QTest::newRow("x11 without a display") << "x11" << false << "x11" << false;
    QTest::newRow("sim with a display") << "sim" << true << "sim" << false;
}

// Each row runs the small printing program in a process of its own, because the choice depends on
// the environment and this process must keep its display.
void TestX11Desktop::backendChoice() {
    QFETCH(QString, platform);
    QFETCH(bool, display);
    QFETCH(QString, chosen);
    QFETCH(bool, notice);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value inherited from the caller can't stand in for the unset rows.
    env.remove("VORNIK_PLATFORM");
    if (!platform.isEmpty()) env.insert("VORNIK_PLATFORM", platform);
    if (!display) env.insert("DISPLAY", "");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VORNIK_PLATFORM_CHOICE), QStringList());
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), chosen);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Counts lines, not words: the fallback prints exactly one line, and the other rows must leave
    // the error output without a line break.
    QCOMPARE(err.count('\n'), notice ? 1 : 0);
}

void TestX11Desktop::foregroundIsTheFocusedProgram() {
    QVERIFY(window_->focus());
    plat::Desktop& desk = plat::desktop();
    const plat::WindowHandle w = desk.foreground_window();
    QCOMPARE(w, plat::WindowHandle(window_->window()));
    const uint32_t pid = desk.window_process_id(w);
    QCOMPARE(qint64(pid), window_->pid());
    QVERIFY2(imagePathOf(pid).endsWith(QLatin1String("/x11_window")), qPrintable(imagePathOf(pid)));
    QCOMPARE(desk.path_separator(), u'/');

    // The focus on a child window: its program is found through the ancestors.
    Requestor own;
    Display* d = own.display();
    Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    // Xlib takes property data of format 32 as an array of longs whatever their size, so a 32-bit
    // variable here would be read past its end on a 64-bit system.
    unsigned long me = static_cast<unsigned long>(::getpid());
    XChangeProperty(d, top, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&me), 1);
    // The child carries no _NET_WM_PID of its own; the process can be learnt from its parent
    // alone.
    Window child = XCreateSimpleWindow(d, top, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, top);
    XMapWindow(d, child);
    XSync(d, False);
    // X refuses the focus to a window that isn't viewable, so both windows are mapped before this.
    // The sync after it makes the server apply the change before the desktop asks on its own
    // connection.
    XSetInputFocus(d, child, RevertToParent, CurrentTime);
    XSync(d, False);
    QCOMPARE(desk.foreground_window(), plat::WindowHandle(child));
    QCOMPARE(desk.window_process_id(child), uint32_t(::getpid()));
    QCOMPARE(imagePathOf(::getpid()), QCoreApplication::applicationFilePath());
    XDestroyWindow(d, top);
    XSync(d, False);

    // With no window the lookup ends quietly: window 0 gives process 0, and process 0 gives an
    // empty path.
    QCOMPARE(desk.window_process_id(0), 0u);
    QVERIFY(imagePathOf(0).isEmpty());
}

void TestX11Desktop::foregroundFollowsTheWindowManager() {
    // A window manager names the active window on the root; the focus may be elsewhere.
    QVERIFY(window_->focus());
    Requestor own;
    Display* d = own.display();
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Window other = own.window();
    // The focus stays on window_ while the root names another window, so the two sources disagree
    // and the next check shows that the root's property wins.
    XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&other), 1);
    XSync(d, False);
    QCOMPARE(plat::desktop().foreground_window(), plat::WindowHandle(other));
    QCOMPARE(plat::desktop().window_process_id(other), 0u); // it names no process
    // The property would otherwise go on naming this window after its connection is closed, and
    // mislead the later tests on the same server. Without it the desktop falls back to the focus,
    // which is still on window_.
    XDeleteProperty(d, DefaultRootWindow(d), active);
    XSync(d, False);
    QCOMPARE(plat::desktop().foreground_window(), plat::WindowHandle(window_->window()));
}

void TestX11Desktop::clipboardServesItsText_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray utf8 = QString::fromUtf8("Grüße, мир ✓").toUtf8();
    QTest::newRow("UTF8_STRING") << QByteArray("UTF8_STRING") << QByteArray("UTF8_STRING") << utf8;
    QTest::newRow("text/plain;charset=utf-8")
        << QByteArray("text/plain;charset=utf-8") << QByteArray("text/plain;charset=utf-8") << utf8;
    // Latin-1 has ü and ß as the bytes fc and df but no Cyrillic and no check mark, so each of
    // those characters becomes one question mark. The literal is split because the e after \xdf
    // would be read as another hex digit.
    QTest::newRow("STRING, Latin-1") << QByteArray("STRING") << QByteArray("STRING")
                                     << QByteArray("Gr\xfc\xdf"
                                                   "e, ??? ?");
    // The names are compared in the order they are offered, so a new target or a changed order has
    // to be entered here.
    QTest::newRow("TARGETS") << QByteArray("TARGETS") << QByteArray("ATOM")
                             << QByteArray("TARGETS TIMESTAMP UTF8_STRING "
                                           "text/plain;charset=utf-8 STRING TEXT text/plain ");
}

// While convert sleeps and polls, this thread handles no events, so the desktop has to serve the
// clipboard without its help.
void TestX11Desktop::clipboardServesItsText() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, bytes);
    QVERIFY(plat::desktop().set_clipboard_text(u"Grüße, мир ✓"));
    Requestor r;
    Atom gotType = None;
    QByteArray got;
    QVERIFY(r.convert(target.constData(), gotType, got));
    // Atoms are numbers handed out by the server, so the type is compared by name.
    char* name = XGetAtomName(r.display(), gotType);
    const QByteArray gotName(name);
    if (name) XFree(name);
    QCOMPARE(gotName, type);
    QCOMPARE(got, bytes);
}

void TestX11Desktop::clipboardIsGivenUpToTheNextOwner() {
    QVERIFY(plat::desktop().set_clipboard_text(u"first"));
    Requestor r;
    r.takeClipboard();
    Atom type;
    QByteArray got;
    const Atom clipboard = XInternAtom(r.display(), "CLIPBOARD", False);
    QCOMPARE(XGetSelectionOwner(r.display(), clipboard), r.window());
    // And we take it back on the next paste.
    QVERIFY(plat::desktop().set_clipboard_text(u"second"));
    // Checks that the ownership has moved, and the conversion then checks that the new text is
    // served and not the first one.
    QVERIFY(XGetSelectionOwner(r.display(), clipboard) != r.window());
    QVERIFY(r.convert("UTF8_STRING", type, got));
    QCOMPARE(got, QByteArray("second"));
}

void TestX11Desktop::bringToFrontWithoutAWindowManager() {
    QVERIFY(window_->focus());
    Requestor own;
    Display* d = own.display();
    // Mapped first, since an unmapped window can't take the focus.
    XMapWindow(d, own.window());
    XSync(d, False);
    QVERIFY(plat::desktop().bring_to_front(own.window()));
    Window focus = 0;
    int revert = 0;
    // Read once with no waiting, so bring_to_front must have reached the server by the time it
    // returns.
    XGetInputFocus(d, &focus, &revert);
    QCOMPARE(focus, own.window());
    QVERIFY(!plat::desktop().bring_to_front(0));
}

void TestX11Desktop::bringToFrontAsksTheWindowManager() {
    // A stand-in window manager: announced on the root, it receives the request.
    Requestor wm;
    Display* d = wm.display();
    const Window root = DefaultRootWindow(d);
    Window check = wm.window();
    const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // This property on the root is how a window manager announces itself, and its presence makes
    // the desktop send a request where it would otherwise set the focus itself.
    XChangeProperty(d, root, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    // The request is a message sent to the root window, and it reaches only clients that have
    // selected such events there. The sync puts both the announcement and the selection in force
    // before the desktop acts.
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    Requestor app;
    QVERIFY(plat::desktop().bring_to_front(app.window()));
    XEvent e;
    bool asked = false;
    QElapsedTimer timer;
    timer.start();
    while (!asked && timer.elapsed() < 5000) {
        if (!XCheckTypedEvent(d, ClientMessage, &e)) {
            QTest::qSleep(5);
            continue;
        }
        // Other client messages are passed over until the right one comes. The 1 in the first data
        // field marks the request as coming from an ordinary application.
        asked = e.xclient.message_type == XInternAtom(d, "_NET_ACTIVE_WINDOW", False) &&
                e.xclient.window == app.window() && e.xclient.data.l[0] == 1;
    }
    // Withdrawn before the check, so a failure here doesn't leave later tests with a window
    // manager that no longer exists.
    XDeleteProperty(d, root, supporting);
    XSync(d, False);
    QVERIFY(asked);
}

void TestX11Desktop::shellVerbs_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("target"); // a name in the test folder
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("expected"); // what the started program recorded
    // If a shell ever interpreted this name, the command inside it would create a file called
    // pwned. The quotes, backquotes, semicolon and spaces would also change what xdg-open
    // receives.
    const QString odd = QStringLiteral("a \"b\" $(touch pwned) `c`; d.txt");
    QTest::newRow("open runs an executable itself") << "open"
                                                    << "run me.sh" << true << "ran";
    QTest::newRow("open hands a document to xdg-open")
        << "open" << odd << false << QStringLiteral("xdg-open ") + odd;
    QTest::newRow("explore opens the folder with xdg-open")
        << "explore"
        << "folder x" << false << "xdg-open folder x";
}

void TestX11Desktop::shellVerbs() {
    QFETCH(QString, verb);
    QFETCH(QString, target);
    QFETCH(bool, executable);
    QFETCH(QString, expected);
    // A new folder for each row, so a record left by an earlier row can't pass for this one's.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath("record");
    auto script = [&](const QString& path, const QString& body) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Closed before the script is run, as a file open for writing can't be executed.
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    // A stand-in xdg-open that records its one argument's last path part.
    script(
        dir.filePath("xdg-open"),
        QStringLiteral("printf 'xdg-open %s' \"$(basename \"$1\")\" > '%1.tmp' && mv '%1.tmp' '%1'")
            .arg(record));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + path);

    const QString full = dir.filePath(target);
    if (verb == "explore") {
        QVERIFY(QDir(dir.path()).mkdir(target));
    } else if (executable) {
        // The text goes to a temporary name and is then renamed, so the record appears complete or
        // not at all.
        script(full, QStringLiteral("printf ran > '%1.tmp' && mv '%1.tmp' '%1'").arg(record));
    } else {
        // Opening it for writing creates an empty file without execute permission, which is what
        // makes it a document and not a program.
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const bool started =
        plat::desktop().shell_execute(verb.toStdU16String(), full.toStdU16String());
    // Restored before the checks, which may leave the test early.
    qputenv("PATH", path);
    QVERIFY(started);
    QVERIFY(waitForFile(record));
    QCOMPARE(readAll(record), expected);
    // A relative touch lands in the working directory of whichever process ran it, so both likely
    // folders are searched.
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
}

QTEST_GUILESS_MAIN(TestX11Desktop)
#include "test_x11_desktop.moc"
