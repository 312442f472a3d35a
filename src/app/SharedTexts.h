#pragma once

#include <QMutex>
#include <QString>

namespace app {

// StatusText and ErrorLog: set and appended by the workers, shown and flushed by the main window's
// timers. Handed over under a mutex, so that nothing appended between taking and emptying is lost.
class SharedTexts
{
public:
    void setStatusText(const QString& text);
    QString statusText() const;

    // Appends "\r" + message.
    void appendError(const QString& message);
    // The whole log, emptied in the same step.
    QString takeErrorLog();
    QString errorLog() const;
    // Puts back a text that could not be written, ahead of what came since.
    void restoreErrorLog(const QString& text);

private:
    mutable QMutex m_mutex;
    QString m_statusText;
    QString m_errorLog;
};

} // namespace app
