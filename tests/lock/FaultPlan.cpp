/*
 * Decides which call of a run through the wrapped file layer and store fails. install hooks both
 * wrappers to fails(), which numbers change calls and read calls in two counters shared by both
 * layers. trace() runs a dry run that records each call's description, so a test can then arm() a
 * fault at one position of that trace and repeat the run. All state is read and written under
 * m_mutex.
 */
#include "FaultPlan.h"

#include "core/AppState.h"
#include "support/FaultyFileSystem.h"
#include "support/FaultyRegistryStore.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

// Gives "function path", plus " -> other" when the call names a second path.
QString describe(const FaultyFileSystem::Call& call)
{
    QString what = QString::fromLatin1(call.function) + u' ' + call.path;
    if (!call.other.isEmpty())
        what += QStringLiteral(" -> ") + call.other;
    return what;
}

// Gives "function keyPath", plus the value names in brackets, comma-separated.
QString describe(const FaultyRegistryStore::Call& call)
{
    QString what = QString::fromLatin1(call.function) + u' ' + call.keyPath;
    if (!call.names.isEmpty())
        what += QStringLiteral(" [") + call.names.join(QStringLiteral(", ")) + u']';
    return what;
}

} // namespace

void FaultPlan::install(core::AppState& state)
{
    // Read operations count as reads and all others as changes; a failing call gets the fault's
    // errno value, a passing one 0.
    FaultyFileSystem::install(state).setRule([this](const FaultyFileSystem::Call& call) {
        return fails(Layer::Files, call.op == FaultyFileSystem::Op::Read ? Access::Read : Access::Change,
                     describe(call))
                   ? fileError()
                   : 0;
    });
    // Kept so arm can give the store the SQLite text of the chosen error.
    m_store = FaultyRegistryStore::install(state);
    m_store->setStepRule([this](const FaultyRegistryStore::Call& call) {
        return fails(Layer::Store, call.op == FaultyRegistryStore::Op::Read ? Access::Read : Access::Change,
                     describe(call));
    });
}

void FaultPlan::trace()
{
    QMutexLocker lock(&m_mutex);
    m_armed = false;
    m_tracing = true;
    // The counters restart so positions in the trace match the numbers later given to arm.
    m_changes = m_reads = 0;
    m_changeTrace.clear();
    m_readTrace.clear();
    m_injected.clear();
}

void FaultPlan::arm(const Fault& fault)
{
    {
        QMutexLocker lock(&m_mutex);
        m_fault = fault;
        m_armed = true;
        m_tracing = false;
        m_changes = m_reads = 0;
        m_injected.clear();
    }
    // Set after the lock is released, and only once install has stored a store.
    if (m_store)
        m_store->setErrorText(storeErrorText(fault.storeError));
}

void FaultPlan::disarm()
{
    QMutexLocker lock(&m_mutex);
    // The counters and the injected text keep their values.
    m_armed = false;
}

bool FaultPlan::fails(Layer layer, Access access, const QString& what)
{
    QMutexLocker lock(&m_mutex);
    // The count advances before the armed check, so calls are numbered the same in a traced and an
    // armed run: with at 3 and access Change, the third change call of either layer fails, and
    // reads do not advance that count.
    const qint64 count = access == Access::Change ? ++m_changes : ++m_reads;
    if (m_tracing)
        (access == Access::Change ? m_changeTrace : m_readTrace).append({layer, what});
    if (!m_armed || access != m_fault.access || count != m_fault.at)
        return false;
    m_injected = what;
    return true;
}

int FaultPlan::fileError() const
{
    QMutexLocker lock(&m_mutex);
    return m_fault.fileError;
}

QList<FaultPlan::Call> FaultPlan::traced(Access access) const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy taken under the lock.
    return access == Access::Change ? m_changeTrace : m_readTrace;
}

QString FaultPlan::injected() const
{
    QMutexLocker lock(&m_mutex);
    return m_injected;
}

QString FaultPlan::fileErrorName(int fileError)
{
    switch (fileError) {
    case ENOSPC:
        return QStringLiteral("ENOSPC");
    case EIO:
        return QStringLiteral("EIO");
    case EACCES:
        return QStringLiteral("EACCES");
    case EROFS:
        return QStringLiteral("EROFS");
    default:
        // Any other value is shown by its number.
        return QStringLiteral("errno %1").arg(fileError);
    }
}

QString FaultPlan::storeErrorName(int storeError)
{
    switch (storeError) {
    case SQLITE_BUSY:
        return QStringLiteral("SQLITE_BUSY");
    case SQLITE_FULL:
        return QStringLiteral("SQLITE_FULL");
    case SQLITE_IOERR:
        return QStringLiteral("SQLITE_IOERR");
    default:
        return QStringLiteral("SQLite %1").arg(storeError);
    }
}

QString FaultPlan::storeErrorText(int storeError)
{
    return QString::fromUtf8(sqlite3_errstr(storeError));
}
