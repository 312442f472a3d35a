#pragma once

#include "engine/RunBase.h"
#include "engine/VaultIndex.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

namespace engine {

// One lock run: every checked row that is not locked yet goes into its drive's vault. Files are
// recorded before they leave their place, numbers are reserved in the store before they are used,
// and only what is safely in the vault is ever removed, so that a run killed at any instant loses
// nothing and the program's own unlock brings every file back.
class LockRun : public RunBase
{
public:
    using RunBase::RunBase;

    void LockNow();

    // The tree of the folder being locked, filled by AddAllFilesInDir.
    QStringList TreeFolders;
    QStringList TreeFiles;
    void AddAllFilesInDir(const QString& dirName);
    // Removes what is left of a locked tree: empty folders, and the sources of large files whose
    // content reached the vault but which could not be deleted. Anything else stays, with its folder.
    void DeleteTree(const QString& p);

private:
    qint64 m_lockCounter = 1;
    qint64 m_dirCounter = 1;
    // The end of the block of numbers reserved in the store; -1 until a block is reserved.
    qint64 m_lockReserved = -1;
    qint64 m_dirReserved = -1;
    // The size of the last block reserved, by counter name.
    QHash<QString, qint64> m_reserveBlocks;
    bool RunFailed = false;
    bool m_stopped = false;
    // The vault folders of the run, by folded path.
    QHash<QString, VaultIndex> m_vaults;
    // The vault folder nextVaultFile was last asked for, and its listing (null: not listed).
    QString m_lastVault;
    const VaultIndex* m_lastIndex = nullptr;
    // The folders AddAllFilesInDir left out with all they hold: those whose names differ from
    // another's of their folder only in case, and those it could not list.
    QStringList m_leftOut;
    // Files AddAllFilesInDir left out because another file of their folder has their name but for case.
    QStringList m_caseTwins;
    // Folded paths of files whose content is in the vault while their source could not be deleted.
    QSet<QString> m_leftBehind;

    void lockFile(int i, const QString& p);
    void lockFolder(int i, const QString& p);
    // What the record of a folder item held before the run.
    struct RecordedBefore
    {
        bool reused = false;
        // The vault paths of its files, by folded path.
        QHash<QString, QString> files;
        // The form of content of its files without a marker of their own; empty when it has none.
        std::optional<bool> defaultForm;
    };
    // The folder record number of the item: the one its value names when that record holds its files,
    // otherwise a new one.
    qint64 folderRecordOf(const QString& p, RecordedBefore& before);
    // Records the files of TreeFiles in the folder record (the key Folders\d), batch by batch, and
    // moves each batch into V. A file recorded before whose vault content is still there stays.
    // Each file gets a marker of the form of its content when markEach.
    void lockTree(const QString& p, const QString& V, const QString& record,
                  const QHash<QString, QString>& recordedBefore, bool markEach);
    // The vault file path is one of the item's and the vault still holds content for it.
    bool holdsVaultContent(const QString& item, const QString& vaultFile);
    static QString fileInaccessible(const QString& path);
    static QString alreadyInTheVault(const QString& f);
    // Creates and hides the vault folder; reports and stops the run when it cannot be created.
    bool prepareVault(const QString& vaultFolder);
    // The next free vault number in the folder, reserved in the store before it is used.
    QString nextVaultFile(const QString& vaultFolder);
    // Takes the next folder record number whose key is not in use, reserved in the store.
    qint64 nextFolderRecord();
    // Reserves the block of numbers from counter on in the store; moves counter past the numbers
    // the store says are taken. withRecords: the block is written with the records of the next
    // writeWithReservation, the first that uses its numbers.
    void reserve(const QString& valueName, qint64& counter, qint64& reserved, bool withRecords = false);
    std::optional<qint64> m_unwrittenReservation; // the end of a LockCount block not yet stored
    // Writes the records, and the reservation of the numbers they use, in one durable step; false
    // (recordError() set) when the step failed.
    bool writeWithReservation(const std::function<bool()>& writes);
    // After writeWithReservation: a failed step ends the run; otherwise the reservation is stored.
    void reservationWritten(bool written);
    // A counter out of range (damaged, or at the end of its numbers) stops the run before any number
    // of it is used; text is the counter as it was found.
    static void checkCounter(const QString& valueName, qint64 value, const QString& text);
    void writeDiskCheck(const QString& p);
    // Stores the counters of the run (of a failed one, those it reserved blocks of); false
    // (recordError() set) when they could not be written.
    bool writeCounters(bool completed);
    // A write that failed ends the run through an unexpected failure, before anything depends on it.
    void mustWrite(bool written) const;
    // So does a read of the records that could not tell whether the record is there.
    void mustRead(platform::ReadStatus status, const QString& subKey, const QString& name) const;
    template <typename T>
    const platform::ReadResult<T>& mustRead(const platform::ReadResult<T>& read, const QString& subKey,
                                            const QString& name) const;
};

} // namespace engine
