/*
 * Drives lock and unlock runs on a TestMachine and reads back what they left: the registry store,
 * a drive's vault folder and host trees. The rows in host.rows stand for the main window and must
 * match the store: addItem writes to both, and reloadRows rebuilds the rows and counters from the
 * store alone. unlockAsUser repeats unlock runs, turning on an ignore toggle when the last dialog
 * message advises one. The store readers query the platform registry directly, with the program's
 * key path minus its first character.
 */
#include "LockFixture.h"

#include "engine/FileMover.h"
#include "engine/LockRun.h"
#include "engine/RunBase.h"
#include "engine/UnlockRun.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Attempts of one sitting of the user; each may turn on one more toggle.
constexpr int kUnlockAttempts = 3;

// The store's path of a key below the program's key ("" for the key itself).
QString storeKey(const core::AppState& s, const QString& subKey)
{
    // Example: subKey "Files" gives AppKeyPath() + "\Files" without its first character; an empty
    // subKey gives the program's key itself.
    return (subKey.isEmpty() ? s.AppKeyPath() : s.AppKeyPath() + u'\\' + subKey).mid(1);
}
} // namespace

void LockFixture::addItem(const QString& path, bool folder)
{
    core::AppState& s = machine.state();
    // The value name is the item path and the value is empty, which is how an unlocked item is
    // stored; recordedFiles skips such empty values.
    s.AppRegistry->openKey(s.AppKeyPath() + u'\\' + (folder ? store::keys::Folders : store::keys::Files),
                           true);
    s.AppRegistry->writeString(path, QString());
    host.rows.append(
        {path, store::unlockedText(), folder ? store::folderKindText() : store::fileKindText(), true, false});
}

store::LoadedStore LockFixture::storedRows() const
{
    const core::AppState& s = machine.state();
    // Uses its own Registry over the same store instead of AppRegistry, whose opened key addItem
    // and the tests move.
    platform::Registry registry(s.platform->registry);
    registry.openKey(s.AppKeyPath(), true);
    return store::ItemStore::load(registry, s.AppKeyPath());
}

void LockFixture::reloadRows()
{
    const store::LoadedStore loaded = storedRows();
    core::AppState& s = machine.state();
    // The counters are taken from the store along with the rows, so the next run continues from
    // what the store holds.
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

QString LockFixture::unlockAsUser()
{
    core::AppState& s = machine.state();
    // The second sitting runs only after reloading from the store, with both toggles reset as
    // after a restart; it ends at once when no row is locked.
    for (int sitting = 0; sitting < 2; ++sitting) {
        if (sitting > 0) {
            reloadRows();
            s.IgnoreFailedFiles = false;
            s.IgnoreDriveMismatch = false;
            if (std::ranges::none_of(host.rows, store::isLocked))
                return {};
        }
        // Each attempt may turn on one toggle. Example: attempt 0 advises ignoring failed files,
        // attempt 1 reports a drive mismatch, attempt 2 still shows a message, so attempt 3
        // returns "did not complete".
        for (int attempt = 0;; ++attempt) {
            if (attempt == kUnlockAttempts)
                return QStringLiteral("the unlock did not complete");
            // Cleared so that the messages read below come only from this run.
            machine.dialogs().clear();
            try {
                unlock();
            } catch (const engine::UnexpectedFailure& failure) {
                return QStringLiteral("the unlock ends with: ") + failure.message();
            }
            const QStringList messages = machine.dialogs().messages();
            if (messages.isEmpty())
                break;
            // Only the last message decides; any message naming neither toggle stops the user.
            const QString& message = messages.last();
            if (message.contains(QStringLiteral("Enable \"Ignore Failed Files While Unlocking\"")))
                s.IgnoreFailedFiles = true;
            else if (message.startsWith(QStringLiteral("DRIVE MISMATCH")))
                s.IgnoreDriveMismatch = true;
            else
                return QStringLiteral("the unlock stops with: ") + message;
        }
    }
    return {};
}

QString LockFixture::storeValue(const QString& subKey, const QString& name) const
{
    const core::AppState& s = machine.state();
    // The value is decoded as UTF-8. A missing value also gives an empty string, so use
    // storeValueExists to tell the two apart.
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

QMap<QString, QString> LockFixture::recordedFiles() const
{
    const core::AppState& s = machine.state();
    QMap<QString, QString> recorded;
    const auto collect = [&](const QString& subKey) {
        for (const QString& file : storeNames(subKey)) {
            const QString vault = storeValue(subKey, file);
            // Empty values are items that were added but never locked, so they are skipped.
            if (!vault.isEmpty())
                recorded.insert(file, vault);
        }
    };
    collect(store::keys::Files);
    const QString folders = store::ItemStore::keyPath(s.AppKeyPath(), store::keys::Folders);
    // Each subkey of Folders is one folder record, and its files are under "<key>\Files".
    for (const QString& key : s.platform->registry->subKeys(folders.mid(1)))
        collect(store::keys::Folders + u'\\' + key + QStringLiteral("\\Files"));
    return recorded;
}

bool LockFixture::vaultHasContent(const QString& vaultFile) const
{
    core::AppState& s = machine.state();
    // The FileMover is built with the state's current mover settings, so the check uses what those
    // settings say at call time.
    return engine::FileMover(s.files(), engine::RunBase::moverSettings(s)).vaultHoldsContent(vaultFile);
}

bool LockFixture::vaultHolds(const QString& vaultFile, const QByteArray& bytes) const
{
    core::AppState& s = machine.state();
    engine::FileMover mover(s.files(), engine::RunBase::moverSettings(s));
    if (!mover.vaultHoldsContent(vaultFile))
        return false;
    // The bytes are compared by the mover itself through a probe file on drive D. Any file already
    // at D:\probe.tmp is overwritten and then removed.
    const QString probe = QStringLiteral("D:\\probe.tmp");
    TestMachine::writeFile(machine.host(probe), bytes);
    const bool same = mover.sameContent(probe, vaultFile);
    QFile::remove(machine.host(probe));
    return same;
}

QMap<QString, QByteArray> LockFixture::snapshot(const QString& hostFolder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are included. Folders are not listed, so an empty folder leaves no
    // trace in the map.
    QDirIterator it(hostFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(hostFolder).relativeFilePath(path), TestMachine::readFile(path));
    }
    return files;
}

QStringList LockFixture::vaultFiles(char drive) const
{
    // Names are sorted. A missing vault folder gives an empty list.
    return QDir(machine.driveHost(drive) + QStringLiteral("/BRVLNFLDRHD"))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList LockFixture::vaultFilesLeft(char drive) const
{
    // Example: "12.db", "12.dbx.000" and "12.db.0001" match; "12.db.part" and "12.db.01" do not,
    // because a suffix needs at least three digits.
    static const QRegularExpression vaultName(
        QStringLiteral("^[0-9]+\\.(db|dbx\\.[0-9]{3,}|db\\.[0-9]{3,})$"));
    QStringList left;
    for (const QString& name : vaultFiles(drive)) {
        if (vaultName.match(name).hasMatch())
            left.append(name);
    }
    return left;
}
