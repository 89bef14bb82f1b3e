// vornik's own start, as its main runs it, ending at the main window's first paint.
// Program folder: VORNIK_TEST_PROGRAM_DIR.

#include "first_paint.h"
#include "instance_record.h"
#include "nuv.h"

#include <QApplication>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets); // as vornik's main
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    InstanceRecord record;
    if (record.claim() != InstanceRecord::Claim::first) return 3;
    Nuv window;
    if (window.startFailure() != Nuv::startOk) return 4;
    window.setHintLevel(4);
    FirstPaint probe(&window);
    window.startShown(app.arguments());
    record.publish(static_cast<quintptr>(window.winId()), [&window] { window.on_restore(); });
    return app.exec();
}
