#pragma once

#include <QMutex>
#include <QString>

namespace core {

// StatusText and ErrorLog: set and appended by the workers, shown and flushed by the main window's
// timers. Handed over under a mutex, so that nothing appended between taking and emptying is lost.
class SharedTexts
{
public:
    void setStatusText(const QString& text);
    QString statusText() const;
    // The status text prefix + subject with the progress, in one step; the text is joined only when
    // it is shown (a run names every file it works on, far more often than the text is shown).
    void setFileStatus(const QString& prefix, const QString& subject, qint64 done, qint64 total);

    // Appends "\r" + message.
    void appendError(const QString& message);
    // The whole log, emptied in the same step.
    QString takeErrorLog();
    QString errorLog() const;
    // Puts back a text that could not be written, ahead of what came since.
    void restoreErrorLog(const QString& text);

    // Progress of the item being worked on: files done of files total (total 0: none to show).
    void setProgress(qint64 done, qint64 total);
    std::pair<qint64, qint64> progress() const;

private:
    mutable QMutex m_mutex;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QString m_statusText;
    QString m_statusSubject;
    QString m_errorLog;
};

} // namespace core
