#include "LockFixture.h"

#include "engine/LockRun.h"
#include "engine/UnlockRun.h"
#include "store/ItemStore.h"

#include <QDir>
#include <QDirIterator>

void LockFixture::addItem(const QString& path, bool folder)
{
    core::AppState& s = machine.state();
    s.AppRegistry->openKey(s.AppKeyPath() + u'\\' + (folder ? store::keys::Folders : store::keys::Files),
                           true);
    s.AppRegistry->writeString(path, QString());
    host.rows.append(
        {path, store::unlockedText(), folder ? store::folderKindText() : store::fileKindText(), true, false});
}

void LockFixture::reloadRows()
{
    core::AppState& s = machine.state();
    s.AppRegistry->openKey(s.AppKeyPath(), true);
    const store::LoadedStore loaded = store::ItemStore::load(*s.AppRegistry, s.AppKeyPath());
    s.LockCounter = loaded.lockCounter;
    s.DirCounter = loaded.dirCounter;
    host.rows = loaded.rows;
}

void LockFixture::lock()
{
    engine::LockRun run(host, machine.state());
    run.LockNow();
}

void LockFixture::unlock()
{
    engine::UnlockRun run(host, machine.state());
    run.UnlockNow();
}

namespace {
// The store's path of a key below the program's key ("" for the key itself).
QString storeKey(const core::AppState& s, const QString& subKey)
{
    return (subKey.isEmpty() ? s.AppKeyPath() : s.AppKeyPath() + u'\\' + subKey).mid(1);
}
} // namespace

QString LockFixture::storeValue(const QString& subKey, const QString& name) const
{
    const core::AppState& s = machine.state();
    const auto v = s.platform->registry->value(storeKey(s, subKey), name);
    return v ? QString::fromUtf8(v->data) : QString();
}

bool LockFixture::storeValueExists(const QString& subKey, const QString& name) const
{
    const core::AppState& s = machine.state();
    return s.platform->registry->value(storeKey(s, subKey), name).has_value();
}

QStringList LockFixture::storeNames(const QString& subKey) const
{
    const core::AppState& s = machine.state();
    return s.platform->registry->valueNames((s.AppKeyPath() + u'\\' + subKey).mid(1));
}

bool LockFixture::storeKeyExists(const QString& subKey) const
{
    const core::AppState& s = machine.state();
    return s.platform->registry->keyExists((s.AppKeyPath() + u'\\' + subKey).mid(1));
}

QMap<QString, QByteArray> LockFixture::snapshot(const QString& hostFolder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(hostFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(hostFolder).relativeFilePath(path), TestMachine::readFile(path));
    }
    return files;
}

QStringList LockFixture::vaultFiles(char drive) const
{
    return QDir(machine.driveHost(drive) + QStringLiteral("/BRVLNFLDRHD"))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
