#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class RegistryStore;
}

// The registry backup file: every record of the item store as one scrambled line (Scrambler.h),
// CR LF after each. Written on demand and at exit into the application folder, with copies of the
// exit backups in the backup folder beside every vault folder.
namespace recovery {

struct BackupOutcome
{
    enum class Kind { Written, NothingToSave, Failed };
    Kind kind = Kind::Failed;
    QString error; // the reason, for Failed
    QString file;  // the Windows-form path written or tried

    bool written() const { return kind == Kind::Written; }
};

class RegistryBackup
{
public:
    // Appends the full path ("\Software\...\Folders\3") of every subkey below keyPath to list, each
    // key before the keys below it, in the registry's order of subkeys.
    // False (with *error) when a key could not be listed: a backup never passes over records it
    // could not read.
    static bool CollectSubkeys(platform::RegistryStore& root, const QString& keyPath, QStringList& list,
                               QString* error = nullptr);
    // The whole backup text of the keys below appKeyPath; empty with *error set when a value cannot
    // be read as a string.
    static std::optional<QByteArray> backupContent(platform::RegistryStore& root, const QString& appKeyPath,
                                                   QString* error);
    // Writes the backup of the running program's store to a Windows-form file name, whole or not at
    // all (an existing file is replaced). Nothing is written when the main list has no rows.
    static BackupOutcome BackupRegistryToFile(const QString& fileName, bool listHasRows);
    // "yyyy-mm-dd hh-nn-ss.bak" for a local time, whatever the locale.
    static QString exitBackupName(const QDateTime& localTime);
    // The exit step: a backup named after the time into the application folder, then its copies in
    // the backup folders of the drives of rowPaths.
    static BackupOutcome BackupOnExit(const QStringList& rowPaths, const QDateTime& localTime);
    // Copies a backup file into the backup folder of every drive of rowPaths that has a vault folder;
    // a copy of the same name already there stays. Failures are passed over: the next exit tries again.
    static void CopyBackupToBackupDirs(const QString& fileName, const QStringList& rowPaths);
    // Removes the backup folder of every drive of rowPaths that has no vault folder any more.
    static void ClearBackupDirs(const QStringList& rowPaths);
    // The drive letters ("D:") of rowPaths, each once, in the rows' order, without regard to case.
    static QStringList distinctDrives(const QStringList& rowPaths);
};

} // namespace recovery
