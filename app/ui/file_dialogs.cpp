#include "file_dialogs.h"

#include <QWidget>
#include <QWindow>

namespace file_dialogs {
namespace {

QString run(QWidget* over, const QString& title, const QString& dir, const QString& filter,
            QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
            QFileDialog::Options options) {
    QFileDialog dialog(nullptr, title, dir, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    dialog.setOptions(options);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (QWidget* window = over ? over->window() : nullptr) {
        // Without a parent: owned by the window for the desktop (a native dialog takes it as
        // its owner), and placed over its middle.
        dialog.winId();
        if (window->windowHandle() && dialog.windowHandle())
            dialog.windowHandle()->setTransientParent(window->windowHandle());
        dialog.resize(dialog.sizeHint());
        dialog.move(window->geometry().center() - dialog.rect().center());
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

QString openFileName(QWidget* over, const QString& title, const QString& dir,
                     const QString& filter) {
    return run(over, title, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, {});
}

QString saveFileName(QWidget* over, const QString& title, const QString& dir, const QString& filter,
                     QFileDialog::Options options) {
    return run(over, title, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, options);
}

QString existingDirectory(QWidget* over, const QString& title, const QString& dir,
                          QFileDialog::Options options) {
    return run(over, title, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
               options);
}

} // namespace file_dialogs
