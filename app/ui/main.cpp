// vornik: one instance per user; a second start brings the first one's window forward.

#include "instance_record.h"
#include "nuv.h"
#include "start_options.h"
#include "system_window.h"

#include <QApplication>

namespace {

// "--quit" needs no display: it only talks to the running instance, if there is one.
int askToQuit(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstanceRecord().askToQuit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && quitRequested({QString(), QString::fromLocal8Bit(argv[1])}))
        return askToQuit(argc, argv);

    // No window of the program draws with OpenGL: plain raster windows spare loading the GL
    // drivers when the first window is created (tens of milliseconds of start-up on X11).
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    // Only the tray menu's quit ends the program, never a hidden or closed last window.
    app.setQuitOnLastWindowClosed(false);
    sys::setApplicationLook();

    InstanceRecord record;
    switch (record.claim()) {
    case InstanceRecord::Claim::another:
        return -2;
    case InstanceRecord::Claim::failed:
        return -1;
    case InstanceRecord::Claim::first:
        break;
    }

    Nuv window;
    if (window.startFailure() != Nuv::startOk) return window.startFailure();
    window.startShown(app.arguments());
    record.publish(
        static_cast<quintptr>(window.winId()), [&window] { window.on_restore(); },
        [&window] { window.on_close(); });
    return app.exec();
}
