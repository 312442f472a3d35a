#include "store/ItemStore.h"

#include "i18n/Translation.h"

namespace store {

QString lockedText()
{
    return Translate(StatusLocked);
}

QString unlockedText()
{
    return Translate(StatusUnlocked);
}

QString fileKindText()
{
    return Translate(KindFile);
}

QString folderKindText()
{
    return Translate(KindFolder);
}

bool isLocked(const ItemRow& row)
{
    return row.status == lockedText();
}

bool isUnlocked(const ItemRow& row)
{
    return row.status == unlockedText();
}

bool isFolder(const ItemRow& row)
{
    return row.kind == folderKindText();
}

qint64 ItemStore::counterFromText(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 1;
}

QString ItemStore::folderRecordPath(const QString& appKeyPath, qint64 record)
{
    return keyPath(appKeyPath, keys::Folders) + u'\\' + QString::number(record);
}

LoadedStore ItemStore::load(platform::Registry& registry, const QString& appKeyPath)
{
    LoadedStore loaded;
    const auto counter = [&](const QString& name) {
        return registry.valueExists(name) ? counterFromText(registry.readString(name)) : 1;
    };
    loaded.lockCounter = counter(keys::LockCount);
    loaded.dirCounter = counter(keys::DirCount);

    const QString locked = lockedText();
    const QString unlocked = unlockedText();
    const auto loadKind = [&](const QString& key, const QString& kind) {
        if (!registry.openKey(keyPath(appKeyPath, key), false))
            return;
        const QList<platform::RegValue> values = registry.values();
        loaded.rows.reserve(loaded.rows.size() + values.size());
        for (const platform::RegValue& v : values)
            loaded.rows.append({v.name, v.data.isEmpty() ? unlocked : locked, kind, true, false});
    };
    loadKind(keys::Files, fileKindText());
    loadKind(keys::Folders, folderKindText());
    return loaded;
}

} // namespace store
