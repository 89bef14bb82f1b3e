/*
 * Swaps in a Qt message handler for the lifetime of an object and stores what it receives. Qt
 * takes a plain function, so the static handler finds the object through current(), which holds
 * one capture at a time. A mutex guards the stored lines, as messages may come from any thread.
 */
#pragma once
// Captures the framework's message output while alive, so tests can check the exact lines.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

struct LogLine {
    QtMsgType type;
    QString category;
    QString text;
};

class LogCapture {
public:
    LogCapture() {
        // Set before the handler goes in, so the first message already has a target.
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        // The old handler returns before the pointer is cleared.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QVector<LogLine> lines() const {
        QMutexLocker g(&lock_);
        return lines_;
    }
    // The texts of the lines of one level in the "default" category.
    QStringList texts(QtMsgType type = QtDebugMsg) const {
        QStringList out;
        // lines() takes the lock and returns a copy. Locking here as well would deadlock, since
        // QMutex is not recursive by default.
        for (const LogLine& l : lines())
            if (l.type == type && l.category == QLatin1String("default")) out << l.text;
        return out;
    }
    void clear() {
        QMutexLocker g(&lock_);
        lines_.clear();
    }

private:
    static LogCapture*& current() {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogCapture* self = current();
        if (!self) return;
        QMutexLocker g(&self->lock_);
        self->lines_.push_back(
            {type, QString::fromLatin1(context.category ? context.category : ""), text});
    }

    QtMessageHandler previous_ = nullptr;
    mutable QMutex lock_;
    QVector<LogLine> lines_;
};
