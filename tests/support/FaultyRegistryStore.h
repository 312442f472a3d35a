#pragma once

#include "platform/RegistryStore.h"

#include <QMutex>

#include <functional>
#include <memory>

namespace core {
struct AppState;
}

// A registry store that fails the operations a rule picks, as a busy, full or damaged database
// would: a read that fails answers "could not read", a write that fails returns false and changes
// nothing. Everything else goes to the store inside.
class FaultyRegistryStore final : public platform::RegistryStore
{
public:
    enum class Op { Read, Write };
    // keyPath without leading backslash; name is empty for an operation on a whole key.
    using Rule = std::function<bool(Op op, const QString& keyPath, const QString& name)>;

    static const QString InjectedError;

    explicit FaultyRegistryStore(std::shared_ptr<platform::RegistryStore> inner);

    // Puts a faulty store around the state's registry: the platform's store and AppRegistry.
    static std::shared_ptr<FaultyRegistryStore> install(core::AppState& state);

    void setRule(Rule rule);
    // Reads of values of these names fail (in any key), and every read in a key whose own name is
    // one of them.
    void failReadsOf(const QStringList& names);
    void failAllWrites();
    qint64 failures() const;

    platform::ReadStatus keyStatus(const QString& k) override;
    platform::ReadResult<QStringList> readSubKeys(const QString& k) override;
    platform::ReadResult<QStringList> readValueNames(const QString& k) override;
    platform::ReadResult<QList<platform::RegValue>> readValues(const QString& k) override;
    platform::ReadResult<platform::RegValue> readValue(const QString& k, const QString& n) override;
    bool createKey(const QString& k) override;
    bool deleteKey(const QString& k) override;
    bool setValue(const QString& k, const platform::RegValue& v) override;
    bool setValues(const QString& k, const QList<platform::RegValue>& values) override;
    bool deleteValue(const QString& k, const QString& n) override;
    bool transaction(const std::function<bool()>& body) override { return m_inner->transaction(body); }
    QString lastErrorText() const override;

private:
    std::shared_ptr<platform::RegistryStore> m_inner;
    mutable QMutex m_mutex;
    Rule m_rule;
    qint64 m_failures = 0;
    bool m_lastInjected = false;

    bool fails(Op op, const QString& keyPath, const QString& name);
    template <typename T>
    platform::ReadResult<T> read(const QString& k, const QString& n,
                                 const std::function<platform::ReadResult<T>()>& inner);
};
