#pragma once

#include "platform/RegistryStore.h"

namespace platform {

// The store of a run whose registry database could not be opened: every read fails with the
// reason it could not be opened, and every write is refused. Nothing is kept anywhere, so nothing
// the program does in such a run can look as if it had been recorded.
class UnavailableRegistryStore final : public RegistryStore
{
public:
    explicit UnavailableRegistryStore(QString reason);

    ReadStatus keyStatus(const QString& keyPath) override;
    ReadResult<QStringList> readSubKeys(const QString& keyPath) override;
    ReadResult<QStringList> readValueNames(const QString& keyPath) override;
    ReadResult<QList<RegValue>> readValues(const QString& keyPath) override;
    ReadResult<RegValue> readValue(const QString& keyPath, const QString& name) override;
    bool createKey(const QString& keyPath) override;
    bool deleteKey(const QString& keyPath) override;
    bool setValue(const QString& keyPath, const RegValue& value) override;
    bool setValues(const QString& keyPath, const QList<RegValue>& values) override;
    bool deleteValue(const QString& keyPath, const QString& name) override;
    QString lastErrorText() const override;

private:
    QString m_reason;
};

} // namespace platform
