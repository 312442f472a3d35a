/*
 * Every accessor takes the one mutex, so workers and the GUI timers can set and read these texts
 * and counts from any thread.
 */
#include "core/SharedTexts.h"

namespace core {

void SharedTexts::setStatusText(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_statusText = text;
    // A plain status text drops the subject left by setFileStatus.
    m_statusSubject.clear();
}

QString SharedTexts::statusText() const
{
    QMutexLocker lock(&m_mutex);
    return m_statusText + m_statusSubject;
}

void SharedTexts::setFileStatus(const QString& prefix, const QString& subject, qint64 done, qint64 total)
{
    QMutexLocker lock(&m_mutex);
    m_statusText = prefix;
    m_statusSubject = subject;
    m_done = done;
    m_total = total;
}

void SharedTexts::appendError(const QString& message)
{
    QMutexLocker lock(&m_mutex);
    // Each entry starts with a CR, so the log begins with one.
    m_errorLog += u'\r' + message;
}

QString SharedTexts::takeErrorLog()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_errorLog, QString());
}

QString SharedTexts::errorLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_errorLog;
}

void SharedTexts::restoreErrorLog(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    // The restored text goes before newer entries, keeping them in order.
    m_errorLog = text + m_errorLog;
}

void SharedTexts::setProgress(qint64 done, qint64 total)
{
    QMutexLocker lock(&m_mutex);
    m_done = done;
    m_total = total;
}

std::pair<qint64, qint64> SharedTexts::progress() const
{
    QMutexLocker lock(&m_mutex);
    return {m_done, m_total};
}

} // namespace core
