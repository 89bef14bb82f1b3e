#pragma once
// The main window on a temporary program folder: the installed database, one seven-button
// model and, unless told otherwise, the build's engine and recorder.

#include "nuv.h"
#include "sim_driver.h"
#include "ui_main_dialog.h"
#include "ui_support.h"

#include <memory>

struct WindowFixture {
    testing_support::SimReset sim;
    ui_support::ProgramFolder folder;
    std::unique_ptr<Nuv> window;

    // Fills the folder; the database can be changed before open().
    bool prepare(bool withLibraries = true) {
        if (!folder.valid() || !folder.copyInstalledDb() || !folder.writeDefaultModel() ||
            !folder.writeSettings())
            return false;
        if (withLibraries) folder.linkLibraries();
        return true;
    }
    bool open() {
        window = std::make_unique<Nuv>(folder.path());
        return window->startFailure() == Nuv::startOk;
    }
    bool start(bool withLibraries = true) { return prepare(withLibraries) && open(); }
    // Without the libraries, in the interface language code, with the Russian translation.
    bool startIn(const QString& language) {
        return prepare(false) && folder.writeSettings(language) &&
               QFile::copy(testing_support::programDir() + QStringLiteral("/lang/nuv_rus.qm"),
                           folder.file(QStringLiteral("lang/nuv_rus.qm"))) &&
               open();
    }
    ~WindowFixture() { window.reset(); } // the engine stops before the sim resets

    Ui::MainDialog* ui() const { return window->form(); }
};
