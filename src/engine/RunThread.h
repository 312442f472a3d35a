#pragma once

#include <QString>
#include <QThread>

namespace engine {

class RunHost;

// A worker thread of the lock engine. At most one exists at a time: the constructor, called on the
// GUI thread by the command that starts a run, takes the one slot, so a second start before the
// first run's start call is impossible (check running() first). When the run has ended, runFinished is
// emitted on the GUI thread (the end handler: it gets the message of an unexpected failure, or an empty
// text); a thread made with freeOnTerminate deletes itself afterwards.
class RunThread : public QThread
{
    Q_OBJECT

public:
    RunThread(RunHost& host, bool freeOnTerminate, QObject* parent = nullptr);
    ~RunThread() override;

    // True while a worker exists (from its construction until it has ended).
    static bool running();

    // SubItemDegistir: sets the status of row ItemIndex through a synchronous call on the GUI thread.
    void SubItemDegistir(int ItemIndex, const QString& str);

    // The failure that ended the run, empty when it ended normally.
    QString failureMessage() const { return m_failure; }

Q_SIGNALS:
    void runFinished(const QString& failureMessage);

protected:
    RunHost& host() const { return m_host; }
    // The thread body: one run.
    virtual void Execute() = 0;

private:
    RunHost& m_host;
    QString m_failure;

    void run() final;
};

} // namespace engine
