// The floor Qt sets: one frameless 800 x 600 dialog, ending at its first paint.

#include "first_paint.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog(nullptr, Qt::Window | Qt::FramelessWindowHint);
    dialog.resize(800, 600);
    FirstPaint probe(&dialog);
    dialog.show();
    return app.exec();
}
