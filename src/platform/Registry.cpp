/*
 * Keeps a current key path and resolves each key name against it before passing the call to the
 * shared RegistryStore. Calls that take no key act on the current key. Only openKey and closeKey
 * move the current key, and openKey moves it only on success. The ...At reads and the key calls
 * resolve their argument but leave the current key where it is.
 */
#include "platform/Registry.h"

namespace platform {

Registry::Registry(std::shared_ptr<RegistryStore> store) : m_store(std::move(store)) {}

// Example: with current "Software\A", "B\" gives "Software\A\B" and "\X" gives "X". An empty key
// gives the current key, because the joined trailing backslash is chopped; at the root it gives
// "", the root.
QString Registry::resolve(const QString& key) const
{
    QString path = key.startsWith(u'\\') ? key.mid(1) : (m_current.isEmpty() ? key : m_current + u'\\' + key);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

// With canCreate false, a missing key fails. A failed open leaves the current key unchanged rather
// than moving it to the root.
bool Registry::openKey(const QString& key, bool canCreate)
{
    const QString path = resolve(key);
    const bool ok = canCreate ? m_store->createKey(path) : m_store->keyExists(path);
    if (ok)
        m_current = path;
    return ok;
}

void Registry::closeKey()
{
    m_current.clear();
}

QString Registry::currentPath() const
{
    // The root shows as an empty string, not as "\".
    return m_current.isEmpty() ? QString() : u'\\' + m_current;
}

bool Registry::keyExists(const QString& key) const
{
    return m_store->keyExists(resolve(key));
}

bool Registry::createKey(const QString& key)
{
    return m_store->createKey(resolve(key));
}

bool Registry::deleteKey(const QString& key)
{
    return m_store->deleteKey(resolve(key));
}

QStringList Registry::keyNames() const
{
    return m_store->subKeys(m_current);
}

ReadStatus Registry::keyStatus(const QString& key) const
{
    return m_store->keyStatus(resolve(key));
}

ReadResult<RegValue> Registry::readValue(const QString& name) const
{
    return m_store->readValue(m_current, name);
}

ReadResult<RegValue> Registry::readValueAt(const QString& key, const QString& name) const
{
    return m_store->readValue(resolve(key), name);
}

namespace {
// The bytes are decoded as UTF-8 whatever the value's type. map keeps an Absent or Failed status
// as it is.
ReadResult<QString> asText(const ReadResult<RegValue>& read)
{
    return read.map<QString>([](const RegValue& v) { return QString::fromUtf8(v.data); });
}
} // namespace

ReadResult<QString> Registry::readText(const QString& name) const
{
    return asText(readValue(name));
}

ReadResult<QString> Registry::readTextAt(const QString& key, const QString& name) const
{
    return asText(readValueAt(key, name));
}

ReadResult<QList<RegValue>> Registry::readValues() const
{
    return m_store->readValues(m_current);
}

ReadResult<QList<RegValue>> Registry::readValuesAt(const QString& key) const
{
    return m_store->readValues(resolve(key));
}

bool Registry::valueExists(const QString& name) const
{
    return m_store->value(m_current, name).has_value();
}

QStringList Registry::valueNames() const
{
    return m_store->valueNames(m_current);
}

QList<RegValue> Registry::values() const
{
    return m_store->values(m_current);
}

QString Registry::readString(const QString& name) const
{
    const auto v = m_store->value(m_current, name);
    // A missing value and a failed read both give a null QString.
    return v ? QString::fromUtf8(v->data) : QString();
}

bool Registry::writeString(const QString& name, const QString& value)
{
    // The text is stored as UTF-8 with type String, which readString and readText decode back.
    return m_store->setValue(m_current, {name, RegType::String, value.toUtf8()});
}

std::optional<QByteArray> Registry::readBinary(const QString& name) const
{
    const auto v = m_store->value(m_current, name);
    return v ? std::optional<QByteArray>(v->data) : std::nullopt;
}

bool Registry::writeBinary(const QString& name, const QByteArray& data)
{
    return m_store->setValue(m_current, {name, RegType::Binary, data});
}

bool Registry::deleteValue(const QString& name)
{
    return m_store->deleteValue(m_current, name);
}

} // namespace platform
