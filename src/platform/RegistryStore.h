#pragma once

#include "platform/ReadResult.h"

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
//
// Every read tells "absent" from "could not read" (ReadResult); the short forms below fold the two
// together and serve only callers that write nothing on the strength of the answer.
class RegistryStore
{
public:
    virtual ~RegistryStore() = default;

    // Found when the key exists, Absent when it does not, Failed when the store could not tell
    // (lastErrorText says why).
    virtual ReadStatus keyStatus(const QString& keyPath) = 0;
    // Subkey names in creation order; Absent for a missing key.
    virtual ReadResult<QStringList> readSubKeys(const QString& keyPath) = 0;
    // Value names in creation order; Absent for a missing key.
    virtual ReadResult<QStringList> readValueNames(const QString& keyPath) = 0;
    // Every value of a key in creation order; Absent for a missing key.
    virtual ReadResult<QList<RegValue>> readValues(const QString& keyPath) = 0;
    // One value; Absent when the key or the value is missing.
    virtual ReadResult<RegValue> readValue(const QString& keyPath, const QString& name) = 0;

    // Creates the key with every missing parent.
    virtual bool createKey(const QString& keyPath) = 0;
    // Deletes the key with everything below it. False when it does not exist.
    virtual bool deleteKey(const QString& keyPath) = 0;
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

    // Short forms: a read that failed gives the same answer as a missing key or value.
    bool keyExists(const QString& keyPath) { return keyStatus(keyPath) == ReadStatus::Found; }
    QStringList subKeys(const QString& keyPath) { return readSubKeys(keyPath).valueOr({}); }
    QStringList valueNames(const QString& keyPath) { return readValueNames(keyPath).valueOr({}); }
    QList<RegValue> values(const QString& keyPath) { return readValues(keyPath).valueOr({}); }
    std::optional<RegValue> value(const QString& keyPath, const QString& name)
    {
        const ReadResult<RegValue> read = readValue(keyPath, name);
        return read.isFound() ? std::optional<RegValue>(read.value()) : std::nullopt;
    }
};

} // namespace platform
