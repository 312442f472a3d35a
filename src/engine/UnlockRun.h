#pragma once

#include "engine/RunBase.h"
#include "platform/FileSystem.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

namespace engine {

// One unlock run: every checked row that is not unlocked comes back from its drive's vault. The run
// stops at the first problem it cannot resolve by itself and tells the user what to do.
class UnlockRun : public RunBase
{
public:
    using RunBase::RunBase;

    void UnlockNow();

    static QString StripAmpersands(const QString& t);

private:
    bool m_stopped = false;
    // The owner, group, mode and time each folder of the item had when it was locked, by folded path
    // with a trailing backslash (records from before they were kept have none).
    QHash<QString, platform::FileMeta> m_folderMeta;
    // The folders this item's unlock made, whose times are set once their files are back.
    QStringList m_rebuilt;
    // The vault folders of the run already looked into for part files, by folded path.
    QSet<QString> m_scannedVaults;

    // True when the file's bytes are the content the vault file holds (decrypted when the vault
    // holds it encrypted, whole or in pieces).
    bool FilesIdentical(const QString& file, const QString& vaultFile, std::optional<bool> encrypted);
    bool driveCheck(const QString& p);
    // The item's vault folder, when there is one, must be safe to take files from.
    bool vaultCheck(const QString& p);
    // Each brings the item back and clears its records; false when the run stops (reported).
    bool unlockFolder(const QString& p);
    // Creates a recorded folder with every missing parent. False (platform::lastError() set) on failure.
    bool rebuildFolder(const QString& s);
    bool unlockFile(const QString& p);
    // Brings one file back; a record whose paths do not belong to the item is refused, and nothing
    // is moved or deleted for it. False when the run stops.
    // encrypted: the form of the vault content as its record tells it (empty: the switch decides).
    bool restoreFile(const QString& item, bool folderItem, const QString& f, const QString& v,
                     std::optional<bool> encrypted);
    void readFolderMeta(const QList<platform::RegValue>& values);
    // Reads the values of a record key (a missing one is none, unless required); false when the run
    // stops for it.
    bool readList(const QString& subKey, bool required, QList<platform::RegValue>& values);
    // Reads the item's own value in the Files or Folders key; false when the run stops for it.
    bool readItemRecord(const QString& subKey, const QString& p, QString& value);
    // Gives the folders made for the item their recorded modification times back.
    void restoreFolderTimes();
    void removeVaultFolder(const QString& vault);
    void stop(const QString& message);
    QString existingFileMessage(const QString& f, const QString& v) const;
    QString failedFileMessage(const QString& f, const QString& v) const;
    QString errorHead(const QString& f, const QString& v) const;
};

} // namespace engine
