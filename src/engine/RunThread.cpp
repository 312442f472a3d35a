/*
 * Runs one lock-engine run on a worker thread and turns anything it throws into a failure message.
 * A process-wide flag marks that a worker exists: set on construction, cleared on the GUI thread
 * once the thread finishes, just before runFinished carries the message.
 */
#include "engine/RunThread.h"

#include "core/GuiThread.h"
#include "engine/FileMover.h"
#include "engine/RunHost.h"

#include <atomic>
#include <exception>

namespace engine {

namespace {
std::atomic<bool> s_running = false;
} // namespace

RunThread::RunThread(RunHost& host, bool freeOnTerminate, QObject* parent) : QThread(parent), m_host(host)
{
    Q_ASSERT(!s_running);
    s_running = true;
    // The end handler runs on the GUI thread once the thread has ended.
    connect(this, &QThread::finished, this, [this, freeOnTerminate] {
        // Cleared before the signal, so a handler of runFinished may start the next run without
        // tripping the constructor's assertion.
        s_running = false;
        Q_EMIT runFinished(m_failure);
        if (freeOnTerminate)
            deleteLater();
    });
}

RunThread::~RunThread()
{
    wait();
}

bool RunThread::running()
{
    return s_running;
}

void RunThread::SubItemDegistir(int ItemIndex, const QString& str)
{
    // Capturing by reference holds because the call waits until the GUI thread has run it.
    core::callOnGuiThread([&] { m_host.setRowStatus(ItemIndex, str); });
}

void RunThread::run()
{
    try {
        Execute();
    } catch (const UnexpectedFailure& failure) {
        m_failure = failure.message();
    } catch (const std::exception& failure) {
        m_failure = QString::fromLocal8Bit(failure.what());
    } catch (...) {
        m_failure = QStringLiteral("The run ended through an unexpected failure.");
    }
}

} // namespace engine
