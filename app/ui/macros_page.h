#pragma once
// The macros page: the macro list, the lines of the current macro, recording and the script
// editor. The page owns the listed macros; every edit is written to the database at once and
// the list is read again from it.

#include "config_database.h"
#include "record_store.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class Macro;
class MacrosPage;
class Nuv;
class QWidget;

namespace Ui {
class MainDialog;
}

// The recorder's report callback: hands each report to the MacrosPage named by context.
// No exception leaves it.
void recordCallback(uint32_t report, void* context);

// One recording into one macro's steps table, from the open store to the dialog's end.
class Recording {
public:
    // replacesScript: the macro's script goes once the recording really starts. The dialog
    // sends its reports to page.
    Recording(ConfigDatabase& db, qint64 macroId, bool replacesScript, MacrosPage* page,
              QWidget* parent, const QString& programDir);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    int exec();
    // The dialog goes, and with it the recorder's hooks (a last report may still come and is
    // stored), then the store closes.
    void finish();
    // One report (a code, a pause with bit 31, or 0 at the end), on the GUI thread.
    void store(uint32_t report);

private:
    ConfigDatabase& db_;
    const qint64 macroId_;
    bool replacesScript_;
    RecordStore store_;
    std::unique_ptr<Macro> dialog_;
};

class MacrosPage {
public:
    MacrosPage(Nuv& window, Ui::MainDialog* form, ConfigDatabase& db);

    void loadMacroList(int id);
    // The macro in the list's current row; null when none is.
    const MacroRow* currentMacro() const;
    int currentMacroId() const; // -1 when no macro is selected

    // What Nuv's macro slots do (on_select_macro, on_button_rec_macro, ...).
    void selectMacro();
    void addMacro();
    void deleteMacro();
    void recordMacro();
    void editScript();

    // One report of the running recording, from the thread of the recorder's hook: stored on
    // the GUI thread, ignored when no recording runs.
    void storeRecordedEvent(uint32_t report);

private:
    MacroRow* current();

    Nuv& window_;
    Ui::MainDialog* ui;
    ConfigDatabase& db_;

    QVector<MacroRow> macros_;             // the rows of list_macros
    std::unique_ptr<Recording> recording_; // while the recording dialog is open
};
