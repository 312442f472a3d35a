/*
 * Refuses every RegistryStore operation. Reads report Failed and carry the reason given at
 * construction, writes return false, and lastErrorText returns that same reason. setValues is
 * overridden to refuse at once rather than looping over setValue, while transaction keeps the base
 * behaviour of running its body.
 */
#include "platform/UnavailableRegistryStore.h"

namespace platform {

UnavailableRegistryStore::UnavailableRegistryStore(QString reason) : m_reason(std::move(reason)) {}

ReadStatus UnavailableRegistryStore::keyStatus(const QString&)
{
    // Failed rather than Absent, so keyStatus callers can tell the store never answered, while
    // keyExists still reads false.
    return ReadStatus::Failed;
}

ReadResult<QStringList> UnavailableRegistryStore::readSubKeys(const QString&)
{
    return ReadResult<QStringList>::failed(m_reason);
}

ReadResult<QStringList> UnavailableRegistryStore::readValueNames(const QString&)
{
    return ReadResult<QStringList>::failed(m_reason);
}

ReadResult<QList<RegValue>> UnavailableRegistryStore::readValues(const QString&)
{
    return ReadResult<QList<RegValue>>::failed(m_reason);
}

ReadResult<RegValue> UnavailableRegistryStore::readValue(const QString&, const QString&)
{
    return ReadResult<RegValue>::failed(m_reason);
}

bool UnavailableRegistryStore::createKey(const QString&)
{
    return false;
}

bool UnavailableRegistryStore::deleteKey(const QString&)
{
    return false;
}

bool UnavailableRegistryStore::setValue(const QString&, const RegValue&)
{
    return false;
}

bool UnavailableRegistryStore::setValues(const QString&, const QList<RegValue>&)
{
    return false;
}

bool UnavailableRegistryStore::deleteValue(const QString&, const QString&)
{
    return false;
}

QString UnavailableRegistryStore::lastErrorText() const
{
    return m_reason;
}

} // namespace platform
