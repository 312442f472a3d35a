#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

enum class RegType : int {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7,
    QWord = 11
};

inline bool isTextType(RegType type)
{
    return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

struct RegValue
{
    QString name;
    RegType type = RegType::String;
    // UTF-8 text for the text types (MultiString: the strings joined by NUL characters, without a final
    // terminator); raw bytes otherwise (DWord: 4 little-endian bytes, QWord: 8).
    QByteArray data;
};

// A registry hive: keys form a tree below the root, addressed by their full path ("Software\A\B",
// without a leading backslash; "" is the root). Key and value names match without regard to case;
// values keep their creation order, and overwriting a value keeps its place.
class RegistryStore
{
public:
    virtual ~RegistryStore() = default;

    virtual bool keyExists(const QString& keyPath) = 0;
    // Creates the key with every missing parent.
    virtual bool createKey(const QString& keyPath) = 0;
    // Deletes the key with everything below it. False when it does not exist.
    virtual bool deleteKey(const QString& keyPath) = 0;
    // Subkey names in creation order (empty for a missing key).
    virtual QStringList subKeys(const QString& keyPath) = 0;
    // Value names in creation order (empty for a missing key).
    virtual QStringList valueNames(const QString& keyPath) = 0;
    virtual QList<RegValue> values(const QString& keyPath) = 0;
    virtual std::optional<RegValue> value(const QString& keyPath, const QString& name) = 0;
    // Writes a value (creating the key when missing); durable once it returns true.
    virtual bool setValue(const QString& keyPath, const RegValue& value) = 0;
    // Writes several values of one key at once (one durable step where the store can).
    virtual bool setValues(const QString& keyPath, const QList<RegValue>& values)
    {
        for (const RegValue& v : values) {
            if (!setValue(keyPath, v))
                return false;
        }
        return true;
    }
    virtual bool deleteValue(const QString& keyPath, const QString& name) = 0;
    // Runs body as one change: when it returns false (or a write fails), every write made in it is
    // taken back where the store can do so. Returns whether the change stands.
    virtual bool transaction(const std::function<bool()>& body) { return body(); }
    // The last error text (for the registry tool and start-up messages).
    virtual QString lastErrorText() const = 0;
};

} // namespace platform
