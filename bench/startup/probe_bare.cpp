// The floor Qt sets: one frameless 800 x 600 dialog, ending at its first paint. With the
// argument "raster" it uses raster-only windows, as vornik does.

#include "first_paint.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "raster") == 0)
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    QDialog dialog(nullptr, Qt::Window | Qt::FramelessWindowHint);
    dialog.resize(800, 600);
    FirstPaint probe(&dialog);
    dialog.show();
    return app.exec();
}
