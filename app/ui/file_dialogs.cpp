/*
 * Builds a parentless QFileDialog for each request and runs it to the end. The three public
 * functions differ only in the kind, filter and options they pass to run(), which gets the dialog
 * from create(), blocks in exec() and returns the chosen path, or an empty string when the user
 * cancels.
 */
#include "file_dialogs.h"

#include <QWidget>
#include <QWindow>

#include <memory>

namespace file_dialogs {

QFileDialog* create(QWidget* over, Kind kind, const QString& title, const QString& dir,
                    const QString& filter, QFileDialog::Options options) {
    auto* dialog = new QFileDialog(nullptr, title, dir, filter);
    dialog->setFileMode(kind == Kind::folder     ? QFileDialog::Directory
                        : kind == Kind::openFile ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    dialog->setAcceptMode(kind == Kind::saveFile ? QFileDialog::AcceptSave
                                                 : QFileDialog::AcceptOpen);
    dialog->setOptions(options);
    // With no parent to block, the dialog blocks every window of the application; this holds even
    // when over is null and the placement below is skipped.
    dialog->setWindowModality(Qt::ApplicationModal);
    if (QWidget* window = over ? over->window() : nullptr) {
        // Without a parent: owned by the window for the desktop (a native dialog takes it as
        // its owner), and placed over its middle.
        dialog->winId();
        // winId() above forces the native window into being; before that windowHandle() is null
        // and no transient parent could be set.
        if (window->windowHandle() && dialog->windowHandle())
            dialog->windowHandle()->setTransientParent(window->windowHandle());
        dialog->resize(dialog->sizeHint());
        // A window at (100, 100) of 800 x 600 has its centre at (499, 399); a 400 x 300 dialog has
        // its own at (199, 149), so it moves to (300, 250).
        dialog->move(window->geometry().center() - dialog->rect().center());
    }
    return dialog;
}

namespace {

QString run(QWidget* over, Kind kind, const QString& title, const QString& dir,
            const QString& filter, QFileDialog::Options options) {
    // No parent will delete the dialog, so the pointer does it on each way out.
    const std::unique_ptr<QFileDialog> dialog(create(over, kind, title, dir, filter, options));
    if (dialog->exec() != QDialog::Accepted) return QString();
    return dialog->selectedFiles().value(0);
}

} // namespace

QString openFileName(QWidget* over, const QString& title, const QString& dir,
                     const QString& filter) {
    return run(over, Kind::openFile, title, dir, filter, {});
}

QString saveFileName(QWidget* over, const QString& title, const QString& dir, const QString& filter,
                     QFileDialog::Options options) {
    return run(over, Kind::saveFile, title, dir, filter, options);
}

QString existingDirectory(QWidget* over, const QString& title, const QString& dir,
                          QFileDialog::Options options) {
    return run(over, Kind::folder, title, dir, QString(), options);
}

} // namespace file_dialogs
