#pragma once
// The file and folder dialogs of the program. Each is a QFileDialog of its own, not a child of
// the window that asks: the windows' style sheets would reach Qt's own dialog (white labels,
// black buttons on black). It is modal, stacked over and centred on that window, and native
// where the platform has one.

#include <QFileDialog>
#include <QString>

class QWidget;

namespace file_dialogs {

enum class Kind { openFile, saveFile, folder };

// The dialog as the functions below run it, not shown yet; the caller owns it.
QFileDialog* create(QWidget* over, Kind kind, const QString& title, const QString& dir,
                    const QString& filter, QFileDialog::Options options = {});

QString openFileName(QWidget* over, const QString& title, const QString& dir,
                     const QString& filter);
QString saveFileName(QWidget* over, const QString& title, const QString& dir, const QString& filter,
                     QFileDialog::Options options = {});
QString existingDirectory(QWidget* over, const QString& title, const QString& dir,
                          QFileDialog::Options options = QFileDialog::ShowDirsOnly);

} // namespace file_dialogs
