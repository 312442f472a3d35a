/*
 * Wraps a registry store so a test can make chosen reads and writes fail and count how many did.
 * Each operation asks fails(), which runs the rule under the mutex, records in m_lastInjected
 * whether this call was failed, and counts injected failures. A failed read returns a failed
 * ReadResult carrying InjectedError, and a failed write returns false. Anything else goes to the
 * inner store. install puts the wrapper under both the platform and AppRegistry, reopening the key
 * AppRegistry had open.
 */
#include "support/FaultyRegistryStore.h"

#include "core/AppState.h"
#include "platform/CaseFold.h"

const QString FaultyRegistryStore::InjectedError = QStringLiteral("disk I/O error (injected)");

FaultyRegistryStore::FaultyRegistryStore(std::shared_ptr<platform::RegistryStore> inner)
    : m_inner(std::move(inner))
{
}

std::shared_ptr<FaultyRegistryStore> FaultyRegistryStore::install(core::AppState& state)
{
    // The inner store is shared, not moved: platform->registry still points at it until the next
    // line replaces it.
    auto faulty = std::make_shared<FaultyRegistryStore>(state.platform->registry);
    state.platform->registry = faulty;
    // The open key path is read before AppRegistry is replaced. An empty path means no key is
    // reopened afterwards.
    const QString current = state.AppRegistry ? state.AppRegistry->currentPath() : QString();
    // A new Registry is built on the wrapper so that AppRegistry's reads and writes also pass
    // through the rule.
    state.AppRegistry = std::make_unique<platform::Registry>(faulty);
    if (!current.isEmpty())
        state.AppRegistry->openKey(current, false);
    return faulty;
}

void FaultyRegistryStore::setRule(Rule rule)
{
    QMutexLocker lock(&m_mutex);
    m_rule = std::move(rule);
}

void FaultyRegistryStore::failReadsOf(const QStringList& names)
{
    // Names are case-folded once here, and each asked name is folded at match time, so "Path" and
    // "PATH" match alike.
    QStringList folded;
    for (const QString& name : names)
        folded.append(platform::caseFold(name));
    setRule([folded](Op op, const QString& keyPath, const QString& name) {
        // section(u'\\', -1) is the last part of the key path: for "Software\\App\\Recent" it is
        // "Recent". Every read inside a key of that name then fails, whatever the value's name.
        // Writes are never failed by this rule.
        return op == Op::Read && (folded.contains(platform::caseFold(name)) ||
                                  folded.contains(platform::caseFold(keyPath.section(u'\\', -1))));
    });
}

void FaultyRegistryStore::failAllWrites()
{
    setRule([](Op op, const QString&, const QString&) { return op == Op::Write; });
}

qint64 FaultyRegistryStore::failures() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}

bool FaultyRegistryStore::fails(Op op, const QString& keyPath, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    // m_lastInjected is overwritten on every operation, including ones let through, so
    // lastErrorText speaks only of the latest call.
    m_lastInjected = m_rule && m_rule(op, keyPath, name);
    if (m_lastInjected)
        ++m_failures;
    return m_lastInjected;
}

template <typename T>
platform::ReadResult<T> FaultyRegistryStore::read(const QString& k, const QString& n,
                                                  const std::function<platform::ReadResult<T>()>& inner)
{
    return fails(Op::Read, k, n) ? platform::ReadResult<T>::failed(InjectedError) : inner();
}

platform::ReadStatus FaultyRegistryStore::keyStatus(const QString& k)
{
    // keyStatus has no ReadResult, so an injected failure shows as ReadStatus::Failed.
    return fails(Op::Read, k, {}) ? platform::ReadStatus::Failed : m_inner->keyStatus(k);
}

platform::ReadResult<QStringList> FaultyRegistryStore::readSubKeys(const QString& k)
{
    return read<QStringList>(k, {}, [&] { return m_inner->readSubKeys(k); });
}

platform::ReadResult<QStringList> FaultyRegistryStore::readValueNames(const QString& k)
{
    return read<QStringList>(k, {}, [&] { return m_inner->readValueNames(k); });
}

platform::ReadResult<QList<platform::RegValue>> FaultyRegistryStore::readValues(const QString& k)
{
    return read<QList<platform::RegValue>>(k, {}, [&] { return m_inner->readValues(k); });
}

platform::ReadResult<platform::RegValue> FaultyRegistryStore::readValue(const QString& k, const QString& n)
{
    return read<platform::RegValue>(k, n, [&] { return m_inner->readValue(k, n); });
}

bool FaultyRegistryStore::createKey(const QString& k)
{
    return !fails(Op::Write, k, {}) && m_inner->createKey(k);
}

bool FaultyRegistryStore::deleteKey(const QString& k)
{
    return !fails(Op::Write, k, {}) && m_inner->deleteKey(k);
}

bool FaultyRegistryStore::setValue(const QString& k, const platform::RegValue& v)
{
    return !fails(Op::Write, k, v.name) && m_inner->setValue(k, v);
}

bool FaultyRegistryStore::setValues(const QString& k, const QList<platform::RegValue>& values)
{
    // One step: all of the batch or none of it.
    for (const platform::RegValue& v : values) {
        // Every name is checked before the inner store is called, so one failing name rejects the
        // whole batch unwritten. failures() rises by one, since the loop stops at the first
        // failure.
        if (fails(Op::Write, k, v.name))
            return false;
    }
    return m_inner->setValues(k, values);
}

bool FaultyRegistryStore::deleteValue(const QString& k, const QString& n)
{
    return !fails(Op::Write, k, n) && m_inner->deleteValue(k, n);
}

QString FaultyRegistryStore::lastErrorText() const
{
    QMutexLocker lock(&m_mutex);
    // Read under the same mutex that fails() writes under, so the flag matches the latest
    // completed check.
    return m_lastInjected ? InjectedError : m_inner->lastErrorText();
}
