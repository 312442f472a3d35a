#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// A registry object with a current key, as the program uses one: open a key by its full path
// ("\Software\BREVLON\Murkvane\Files") or relative to the current key, then read and write values
// of that key. Every write stands by itself once it returns.
class Registry
{
public:
    explicit Registry(std::shared_ptr<RegistryStore> store);

    RegistryStore& store() const { return *m_store; }

    // A path that begins with "\" is taken from the root, any other from the current key.
    bool openKey(const QString& key, bool canCreate);
    void closeKey();
    // The current key's full path with a leading backslash ("" at the root).
    QString currentPath() const;

    bool keyExists(const QString& key) const;
    bool createKey(const QString& key);
    bool deleteKey(const QString& key);
    QStringList keyNames() const;

    // Reads that tell "absent" from "could not read". The ...At forms read below a key path
    // (from the root when it begins with "\") without moving the current key.
    ReadStatus keyStatus(const QString& key) const;
    ReadResult<RegValue> readValue(const QString& name) const;
    ReadResult<RegValue> readValueAt(const QString& key, const QString& name) const;
    // A value's data as text (the stored UTF-8).
    ReadResult<QString> readText(const QString& name) const;
    ReadResult<QString> readTextAt(const QString& key, const QString& name) const;
    ReadResult<QList<RegValue>> readValues() const;
    ReadResult<QList<RegValue>> readValuesAt(const QString& key) const;

    // Short forms: a read that failed answers as a missing value does.
    bool valueExists(const QString& name) const;
    QStringList valueNames() const;
    // Every value of the current key, in creation order.
    QList<RegValue> values() const;
    // Empty when the value is missing.
    QString readString(const QString& name) const;
    bool writeString(const QString& name, const QString& value);
    std::optional<QByteArray> readBinary(const QString& name) const;
    bool writeBinary(const QString& name, const QByteArray& data);
    bool deleteValue(const QString& name);

private:
    std::shared_ptr<RegistryStore> m_store;
    QString m_current; // without leading backslash

    QString resolve(const QString& key) const;
};

} // namespace platform
