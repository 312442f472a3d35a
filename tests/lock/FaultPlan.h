#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

namespace core {
struct AppState;
}
class FaultyRegistryStore;

// Which call of a run fails, and with what error. The file layer (FaultyFileSystem) and the store
// (FaultyRegistryStore) of a state are wrapped so that they ask the plan before every call: it counts
// the calls that change a file or a record and, apart from them, the calls that read one, across
// both, and fails the chosen one: a file call with an errno value, reported as the file layer
// reports it (errno and the thread's last error in Windows terms), a store call with an SQLite
// result code, reported as a failed call with SQLite's text of it.
class FaultPlan
{
public:
    enum class Layer { Files, Store };
    enum class Access { Change, Read };
    struct Call
    {
        Layer layer = Layer::Files;
        QString what; // "moveFileOnly D:\Item\a.txt -> D:\BRVLNFLDRHD\1.db"
    };
    struct Fault
    {
        Access access = Access::Change;
        qint64 at = 0;      // the at-th call of that access fails (counted from 1)
        int fileError = 0;  // errno value, for a file call
        int storeError = 0; // SQLite result code, for a store call
    };

    // Wraps the state's file layer and store (AppRegistry included); both ask this plan from then on.
    void install(core::AppState& state);

    // Counts from zero again and records every call, failing none (a dry run).
    void trace();
    // Counts from zero again and fails the chosen call.
    void arm(const Fault& fault);
    // Nothing fails any more (the calls are still counted).
    void disarm();

    // Asked by the wrappers; true when this call fails.
    bool fails(Layer layer, Access access, const QString& what);
    int fileError() const;
    // The calls since trace(), in order.
    QList<Call> traced(Access access) const;
    // The call that failed; empty while none did.
    QString injected() const;

    static QString fileErrorName(int fileError);
    static QString storeErrorName(int storeError);
    // SQLite's own text of a result code ("database is locked").
    static QString storeErrorText(int storeError);

private:
    mutable QMutex m_mutex;
    std::shared_ptr<FaultyRegistryStore> m_store;
    Fault m_fault;
    bool m_armed = false;
    bool m_tracing = false;
    qint64 m_changes = 0;
    qint64 m_reads = 0;
    QList<Call> m_changeTrace;
    QList<Call> m_readTrace;
    QString m_injected;
};
