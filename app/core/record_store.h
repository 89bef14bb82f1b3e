#pragma once
// Stores the recorder's reports as rows of one macro's steps table, one insert per report.
//
// store() runs inside the recorder's low-level hook, which the system removes silently when
// it overruns its time-out, so the store path is one prepared statement on a connection of
// its own whose busy time-out is short: a locked database costs a lost step, never the hook.

#include "event_code.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>

class RecordStore {
public:
    // Report values of the recorder (and the dialog's own start value).
    static constexpr uint32_t kStart = 0xFFFFFFFFu;
    static constexpr uint32_t kFinished = 0;
    static constexpr uint32_t kDelayBit = codes::kDelay;

    // How long an insert may wait for a lock held elsewhere.
    static constexpr int kBusyTimeoutMs = 50;

    enum class Outcome {
        Started,  // the steps table was emptied (or that failed: see failures())
        Finished, // F12: the recording has ended
        Stored,   // a row was inserted
        Ignored,  // a release or pause before the first stored event
        Failed,   // the row could not be stored
    };

    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    ~RecordStore();

    // Opens a connection of its own to databaseFile for the steps table of macroId.
    bool open(const QString& databaseFile, qint64 macroId);
    void close();
    bool isOpen() const { return db_.isOpen(); }

    Outcome store(uint32_t code);

    bool recordStarted() const { return started_; }
    // Reports that could not be stored since the last start (the emptying included).
    int failures() const { return failures_; }

private:
    bool prepareInsert();

    QSqlDatabase db_;
    QSqlQuery insert_;
    QString table_;
    bool prepared_ = false;
    bool started_ = false;
    int failures_ = 0;
};
