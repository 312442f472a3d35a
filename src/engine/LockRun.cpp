#include "engine/LockRun.h"

#include "core/AppState.h"
#include "core/GuiThread.h"
#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RecordCheck.h"
#include "engine/VaultIndex.h"
#include "engine/VaultRules.h"
#include "platform/CaseFold.h"
#include "platform/FileSystem.h"
#include "platform/FolderReuse.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "store/ItemStore.h"

#include <algorithm>
#include <future>
#include <vector>

namespace engine {

namespace {
// Numbers are reserved in the store a block at a time, so that a run that dies keeps the stored
// counters ahead of every number it used, at the cost of one store write per block. Each block of a
// run is twice the one before, up to the largest: a large tree costs few writes, and a run that
// dies leaves at most that many numbers unused.
constexpr qint64 kFirstReserveBlock = 256;
constexpr qint64 kLargestReserveBlock = 8192;
// Files whose records are written in one durable step before they move. The first batch of a tree
// is small, so that a run cut short leaves few records of files that never moved; each later one is
// twice the one before, up to the largest, so that a large tree costs few steps.
constexpr qint64 kFirstRecordBatch = 64;
constexpr qint64 kLargestRecordBatch = 4096;

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

QString errorText()
{
    return Translate(QStringLiteral("ERROR"));
}
} // namespace

void LockRun::LockNow()
{
    const platform::FolderReuse keepFolders; // the files of a folder go one after the other
    Stopwatch.start();
    startCall();
    RunFailed = false;
    core::callOnGuiThread([&] {
        m_lockCounter = m_state.LockCounter;
        m_dirCounter = m_state.DirCounter;
    });
    checkCounter(store::keys::LockCount, m_lockCounter, QString::number(m_lockCounter));
    checkCounter(store::keys::DirCount, m_dirCounter, QString::number(m_dirCounter));

    try {
        const int count = int(m_rows.size());
        for (int i = 0; i < count && !m_stopped; ++i) {
            const store::ItemRow& row = m_rows.at(i);
            if (!row.checked || store::isLocked(row))
                continue;
            if (store::isFolder(row))
                lockFolder(i, row.path);
            else
                lockFile(i, row.path);
        }
    } catch (...) {
        // The numbers used so far stay used, whatever ended the run; its own failure is the one told.
        (void)writeCounters(false);
        throw;
    }
    mustWrite(writeCounters(true));
    endCall();
}

bool LockRun::writeCounters(bool completed)
{
    core::callOnGuiThread([&] {
        m_state.LockCounter = m_lockCounter;
        m_state.DirCounter = m_dirCounter;
    });
    // The stored counters are at the end of the reserved blocks until now: a counter that cannot be
    // brought back lets numbers go unused, never used twice. A run that failed leaves alone a stored
    // counter it holds no block of (it may be what stopped the run).
    const auto write = [&](const QString& name, qint64 counter, qint64 reserved) {
        return (!completed && reserved < 0) || writeRecord(QString(), name, QString::number(counter));
    };
    return write(store::keys::LockCount, m_lockCounter, m_lockReserved) &&
           write(store::keys::DirCount, m_dirCounter, m_dirReserved);
}

void LockRun::mustWrite(bool written) const
{
    if (!written)
        throw UnexpectedFailure(recordError());
}

void LockRun::mustRead(platform::ReadStatus status, const QString& subKey, const QString& name) const
{
    if (status == platform::ReadStatus::Failed)
        throw UnexpectedFailure(readFailure(subKey, name, storeError()));
}

template <typename T>
const platform::ReadResult<T>& LockRun::mustRead(const platform::ReadResult<T>& read, const QString& subKey,
                                                 const QString& name) const
{
    if (read.isFailed())
        throw UnexpectedFailure(readFailure(subKey, name, read.errorText()));
    return read;
}

QString LockRun::fileInaccessible(const QString& path)
{
    return Translate(QStringLiteral("File inaccessible!")) + QStringLiteral("\r\r") + path;
}

QString LockRun::alreadyInTheVault(const QString& f)
{
    return Translate(QStringLiteral("File lock error!")) + QStringLiteral("\r\r") + f +
           QStringLiteral("\r\r") + Translate(QStringLiteral("File already exists!"));
}

bool LockRun::holdsVaultContent(const QString& item, const QString& vaultFile)
{
    return RecordCheck::vaultFileOfItem(item, vaultFile) && m_mover->vaultHoldsContent(vaultFile);
}

void LockRun::reserve(const QString& valueName, qint64& counter, qint64& reserved, bool withRecords)
{
    const qint64 block =
        std::min(kLargestReserveBlock, m_reserveBlocks.value(valueName, kFirstReserveBlock / 2) * 2);
    m_reserveBlocks.insert(valueName, block);
    // The next block starts past whatever the store holds: another copy of the program may have
    // taken numbers meanwhile.
    const platform::ReadResult<QString> stored = readRecord(QString(), valueName);
    if (stored.isFailed())
        throw UnexpectedFailure(readFailure(QString(), valueName, stored.errorText()));
    if (stored.isFound()) {
        const qint64 taken = store::ItemStore::counterFromText(stored.value());
        checkCounter(valueName, taken, stored.value());
        counter = std::max(counter, taken);
    }
    // The whole block lies below the limit, so that counting through it never overflows.
    checkCounter(valueName, counter + block, QString::number(counter));
    // No number of the block is used before the block is durable: by itself, or in the step that
    // writes the records that use its first numbers.
    reserved = counter + block;
    if (withRecords)
        m_unwrittenReservation = reserved;
    else
        mustWrite(writeRecord(QString(), valueName, QString::number(reserved)));
}

bool LockRun::writeWithReservation(const std::function<bool()>& writes)
{
    return inOneStep([&] {
        return (!m_unwrittenReservation ||
                writeRecord(QString(), store::keys::LockCount, QString::number(*m_unwrittenReservation))) &&
               writes();
    });
}

void LockRun::reservationWritten(bool written)
{
    mustWrite(written);
    m_unwrittenReservation.reset();
}

void LockRun::checkCounter(const QString& valueName, qint64 value, const QString& text)
{
    if (!store::ItemStore::counterInRange(value))
        throw UnexpectedFailure(Translate(QStringLiteral("A counter of the records is out of range:")) +
                                u'\r' + store::ItemStore::counterProblem(valueName, text) +
                                QStringLiteral("\r\r") + Translate(QStringLiteral("Operation STOPPED!")));
}

bool LockRun::prepareVault(const QString& vaultFolder)
{
    bool unsafe = false;
    if (PrepareVaultFolder(vaultFolder, &unsafe)) {
        // Once a run: what a run that died left in it goes, and the numbers in use are noted. A folder
        // that cannot be listed is looked into number by number instead.
        m_lastIndex = nullptr; // the table may grow: nothing found in it before is kept
        VaultIndex& index = m_vaults[platform::caseFold(vaultFolder)];
        if (!index.scanned())
            (void)index.scan(m_files, vaultFolder);
        return true;
    }
    if (unsafe)
        report(unsafeVaultMessage(vaultFolder), errorText());
    else
        report(vaultFolder + u'\r' + Translate(QStringLiteral("Error No:")) + u' ' +
                   QString::number(platform::lastError()) + QStringLiteral("\r\r") +
                   Translate(QStringLiteral("Operation STOPPED!")),
               errorText());
    m_stopped = true;
    return false;
}

QString LockRun::nextVaultFile(const QString& vaultFolder)
{
    // The folder's listing at the start of the run knows the numbers in use: the run's own files take
    // numbers past the counter, and another copy of the program takes none of the run's blocks.
    // Asked for every file of a tree, always of the same folder: the last one found is kept.
    if (m_lastIndex == nullptr || m_lastVault != vaultFolder) {
        const auto found = m_vaults.constFind(platform::caseFold(vaultFolder));
        m_lastVault = vaultFolder;
        m_lastIndex = found != m_vaults.constEnd() && found->scanned() ? &*found : nullptr;
    }
    const VaultIndex* const index = m_lastIndex;
    for (;;) {
        if (index != nullptr)
            index->skipTaken(m_lockCounter);
        else
            FindFreeVaultNumber(vaultFolder, m_lockCounter);
        if (m_lockCounter < m_lockReserved)
            return VaultFilePath(vaultFolder, m_lockCounter);
        reserve(store::keys::LockCount, m_lockCounter, m_lockReserved, true);
    }
}

qint64 LockRun::nextFolderRecord()
{
    // A record number whose key is still there (a run that died before it saved its counters,
    // or a store written by hand) is never handed out again.
    for (;;) {
        for (;;) {
            const QString record = store::ItemStore::folderRecordKey(m_dirCounter);
            const platform::ReadStatus status = recordKeyStatus(record);
            mustRead(status, record, QString());
            if (status == platform::ReadStatus::Absent)
                break;
            ++m_dirCounter;
        }
        if (m_dirCounter < m_dirReserved)
            return m_dirCounter++;
        reserve(store::keys::DirCount, m_dirCounter, m_dirReserved);
    }
}

void LockRun::writeDiskCheck(const QString& p)
{
    mustWrite(writeRecord(store::keys::DiskCheck, p, DriveIdentity(winpath::drivePart(p).at(0))));
}

void LockRun::lockFile(int i, const QString& p)
{
    if (!m_files.fileExists(p)) {
        report(Translate(QStringLiteral("File does NOT exist:")) + u' ' + quoted(p), errorText());
        return;
    }
    const QString V = VaultFolderPath(p);
    if (!prepareVault(V))
        return;
    if (IsFileInaccessible(p)) {
        report(fileInaccessible(p), errorText());
        return;
    }
    // A record that still names content in the vault (of a run that stopped half-way, or a row taken
    // for unlocked) stays: a new one would leave that content without a record. The file stays
    // where it is, and the row says what the record says.
    const platform::ReadResult<QString> old =
        mustRead(readRecord(store::keys::Files, p), store::keys::Files, p);
    if (old.isFound() && holdsVaultContent(p, old.value())) {
        report(alreadyInTheVault(p), errorText());
        SubItemDegistir(i, store::lockedText());
        return;
    }
    // The drive identity and then the record are durable before the file leaves its place; a record
    // that cannot be written stops the run with the file where it is.
    writeDiskCheck(p);
    const QString target = nextVaultFile(V);
    reservationWritten(writeWithReservation([&] {
        return writeRecord(RecordCheck::EncryptionKey, p,
                           RecordCheck::encryptionMarker(m_mover->encrypts())) &&
               writeRecord(store::keys::Files, p, target);
    }));
    ++m_lockCounter;
    setStatusText(Translate(QStringLiteral("Locking")) + u' ' + p);
    if (!m_mover->MyMoveFile(p, target, LockDirection))
        report(Translate(QStringLiteral("File lock error!")) + QStringLiteral("\r\r") + p, errorText());
    SubItemDegistir(i, store::lockedText());
}

void LockRun::lockFolder(int i, const QString& p)
{
    if (!m_files.dirExists(p)) {
        report(Translate(QStringLiteral("Folder does NOT exist:")) + u' ' + quoted(p), errorText());
        return;
    }
    const QString V = VaultFolderPath(p);
    if (!prepareVault(V))
        return;
    writeDiskCheck(p);

    // A folder whose lock stopped half-way keeps its record number: what is recorded there stays
    // findable, and this run adds to it.
    RecordedBefore before;
    const qint64 d = folderRecordOf(p, before);
    const QString record = store::ItemStore::folderRecordKey(d);
    // A new record takes the run's form of content as the form of its files; in a record kept from
    // before, files of another form (or of a record without one) are marked one by one.
    const bool form = m_mover->encrypts();
    const bool markEach = before.reused && before.defaultForm != form;
    TreeFolders.clear();
    TreeFiles.clear();
    m_leftOut.clear();
    m_caseTwins.clear();
    m_leftBehind.clear();
    AddAllFilesInDir(p);
    // A folder item that cannot be listed is not locked at all: nothing of it is recorded.
    if (m_leftOut.contains(p)) {
        report(fileInaccessible(p), errorText());
        return;
    }
    for (const QString& path : m_leftOut + m_caseTwins) {
        RunFailed = true;
        report(fileInaccessible(path), errorText());
    }

    QList<std::pair<QString, QString>> folders;
    QList<std::pair<QString, QString>> folderMeta;
    for (const QString& folder : std::as_const(TreeFolders)) {
        folders.append({folder, QString()});
        // Who owned the folder and how it was open comes back with it at unlock; a folder whose
        // owner and mode cannot be read is not rebuilt without them: the tree stays.
        if (const auto meta = m_files.fileMeta(winpath::withLongPrefix(folder))) {
            folderMeta.append({folder, RecordCheck::folderMetaText(*meta)});
        } else {
            RunFailed = true;
            report(fileInaccessible(folder), errorText());
        }
    }
    // The folder's record is whole before the item names it, and the item names it before anything
    // of the folder moves: a write that fails stops the run with the folder untouched.
    mustWrite(inOneStep([&] {
        return createRecordKey(record) &&
               (before.reused ||
                writeRecord(record + u'\\' + RecordCheck::EncryptionKey, RecordCheck::DefaultMarkerName,
                            RecordCheck::encryptionMarker(form))) &&
               writeRecords(record + u'\\' + RecordCheck::FolderMetaKey, folderMeta) &&
               writeRecords(record + QStringLiteral("\\Folders"), folders) &&
               createRecordKey(record + QStringLiteral("\\Files")) &&
               writeRecord(store::keys::Folders, p, QString::number(d));
    }));
    try {
        lockTree(p, V, record, before.files, markEach);
    } catch (...) {
        // Its records say the item is locked, and some of its files may be in the vault.
        SubItemDegistir(i, store::lockedText());
        throw;
    }

    SubItemDegistir(i, store::lockedText());
    if (RunFailed) {
        log(QStringLiteral("File or disk error! Process failed."));
        return;
    }
    DeleteTree(p);
    if (!winpath::isRoot(p) && m_files.dirExists(p))
        log(QStringLiteral("Deleted directory still exist: ") + p);
}

qint64 LockRun::folderRecordOf(const QString& p, RecordedBefore& before)
{
    before = RecordedBefore();
    const platform::ReadResult<QString> value =
        mustRead(readRecord(store::keys::Folders, p), store::keys::Folders, p);
    const std::optional<qint64> d = store::ItemStore::folderRecordNumber(value.valueOr(QString()));
    if (!d)
        return nextFolderRecord();
    const QString record = store::ItemStore::folderRecordKey(*d);
    const QString filesKey = record + QStringLiteral("\\Files");
    const auto recorded = mustRead(readRecords(filesKey), filesKey, QString());
    if (!recorded.isFound())
        return nextFolderRecord();
    for (const platform::RegValue& file : recorded.value()) {
        // A record that holds files of another item is not this item's (a damaged or edited store).
        if (!RecordCheck::fileInItem(p, true, file.name)) {
            before.files.clear();
            return nextFolderRecord();
        }
        before.files.insert(platform::caseFold(file.name), QString::fromUtf8(file.data));
    }
    const QString markerKey = record + u'\\' + RecordCheck::EncryptionKey;
    const auto form = mustRead(readRecord(markerKey, RecordCheck::DefaultMarkerName), markerKey,
                               RecordCheck::DefaultMarkerName);
    before.defaultForm = RecordCheck::encryptedByMarker(form.valueOr(QString()));
    before.reused = true;
    return *d;
}

void LockRun::lockTree(const QString& p, const QString& V, const QString& record,
                       const QHash<QString, QString>& recordedBefore, bool markEach)
{
    const QString filesKey = record + QStringLiteral("\\Files");
    const QString markerKey = record + u'\\' + RecordCheck::EncryptionKey;
    const QString marker = RecordCheck::encryptionMarker(m_mover->encrypts());
    const QString locking = Translate(QStringLiteral("Locking")) + u' ';
    const qint64 total = TreeFiles.size();
    struct Batch
    {
        qint64 first = 0;
        QList<std::pair<QString, QString>> records; // file, vault file
        QList<std::pair<QString, QString>> markers;
        QStringList longPaths;
        QList<platform::FileIdentity> looked;
    };
    const auto moveBatch = [&](const Batch& batch) {
        for (qsizetype k = 0; k < batch.records.size(); ++k) {
            const auto& [f, target] = batch.records.at(k);
            setFileStatus(locking, f, batch.first + k, total);
            // A file that is no regular file (a link) was never opened: it is looked at when it moves.
            const platform::FileIdentity* lookedAt =
                batch.looked.at(k).inode != 0 ? &batch.looked.at(k) : nullptr;
            if (!m_mover->MyMoveFile(batch.longPaths.at(k), target, LockDirection, std::nullopt, lookedAt)) {
                RunFailed = true;
                report(Translate(QStringLiteral("File lock error!")) + QStringLiteral("\r\r") + f,
                       errorText());
            } else if (m_mover->sourceLeftBehind()) {
                m_leftBehind.insert(platform::caseFold(f));
            }
        }
    };
    std::optional<Batch> recorded; // its records are durable; its files are still to move
    qint64 batchSize = kFirstRecordBatch;
    for (qint64 first = 0; first < total;
         first += batchSize, batchSize = std::min(2 * batchSize, kLargestRecordBatch)) {
        Batch next;
        next.first = first;
        for (qint64 k = first; k < std::min(total, first + batchSize); ++k) {
            const QString& f = TreeFiles.at(k);
            // A file put where a file recorded before lay, whose content is still in the vault.
            if (const auto before = recordedBefore.isEmpty()
                                        ? recordedBefore.constEnd()
                                        : recordedBefore.constFind(platform::caseFold(f));
                before != recordedBefore.constEnd() && holdsVaultContent(p, *before)) {
                RunFailed = true;
                report(alreadyInTheVault(f), errorText());
                continue;
            }
            const QString longPath = winpath::withLongPrefix(f);
            platform::FileIdentity identity;
            if (IsFileInaccessible(longPath, &identity)) {
                RunFailed = true;
                report(fileInaccessible(f), errorText());
                continue;
            }
            next.longPaths.append(longPath);
            next.looked.append(identity);
            next.records.append({f, nextVaultFile(V)});
            if (markEach)
                next.markers.append({f, marker});
            ++m_lockCounter;
        }
        // The records of a batch are durable, in one step, before any of its files moves; they are
        // written while the files of the batch before it move (the store and the files are apart),
        // and a batch whose records cannot be written stops the run before any of its files moves.
        // The form of the content goes with the records: a record never names content whose form
        // is not known with it.
        std::future<bool> durable = std::async(std::launch::async, [&] {
            return writeWithReservation([&] {
                return writeRecords(markerKey, next.markers) && writeRecords(filesKey, next.records);
            });
        });
        if (recorded)
            moveBatch(*recorded); // should it throw, the step is waited for first
        reservationWritten(durable.get());
        recorded = std::move(next);
    }
    if (recorded)
        moveBatch(*recorded);
    setProgress(total, total);
}

void LockRun::AddAllFilesInDir(const QString& dirName)
{
    if (IsExcludedFolder(dirName))
        return;
    const auto entries = m_files.listDir(winpath::withLongPrefix(dirName));
    if (!entries) { // what it holds is not known: it stays out, with all it holds
        m_leftOut.append(dirName);
        return;
    }
    const QString base = winpath::includeTrailingBackslash(dirName);
    // In the order of the store's names, so that each batch of records lands in one stretch of the
    // store's index. The store matches names without regard to case; a Linux folder can hold two
    // names that differ only in case. The second of them (in the folder's own order) cannot have a
    // record of its own and stays where it is; a second folder stays out with all it holds.
    struct Named
    {
        QString folded;
        const platform::DirEntry* entry;
    };
    std::vector<Named> named;
    named.reserve(size_t(entries->size()));
    for (const platform::DirEntry& e : *entries) {
        if (e.name == u'.')
            TreeFolders.append(base);
        else if (e.name != QStringLiteral(".."))
            named.push_back({platform::caseFold(e.name), &e});
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const Named& a, const Named& b) { return a.folded < b.folded; });
    const QString* lastFile = nullptr;
    const QString* lastFolder = nullptr;
    for (const Named& n : named) {
        const QString path = base + n.entry->name;
        const bool folder = n.entry->isDir;
        if (folder ? IsExcludedFolder(path) : IsExcludedFile(path))
            continue;
        const QString*& last = folder ? lastFolder : lastFile;
        if (last != nullptr && *last == n.folded) {
            (folder ? m_leftOut : m_caseTwins).append(path);
            continue;
        }
        last = &n.folded;
        if (folder)
            AddAllFilesInDir(path);
        else
            TreeFiles.append(path);
    }
}

void LockRun::DeleteTree(const QString& p)
{
    // An empty folder goes at once; only one that still holds something is looked into.
    if (!winpath::isRoot(p) && m_files.removeDir(winpath::withLongPrefix(p)))
        return;
    const QString base = winpath::includeTrailingBackslash(p);
    const auto entries = m_files.listDir(winpath::withLongPrefix(p));
    if (entries) {
        for (const platform::DirEntry& e : *entries) {
            if (e.name == u'.' || e.name == QStringLiteral(".."))
                continue;
            const QString child = base + e.name;
            if (e.isDir) {
                if (!IsExcludedFolder(child))
                    DeleteTree(child);
            } else if (!IsExcludedFile(child) && m_leftBehind.contains(platform::caseFold(child))) {
                // Its content is in the vault; only its source was left behind.
                m_files.deleteFile(winpath::withLongPrefix(child));
            }
            // Any other file is not in the vault (it came after the tree was listed): it stays.
        }
    }
    if (!winpath::isRoot(p))
        m_files.removeDir(winpath::withLongPrefix(p)); // only an empty folder goes
}

} // namespace engine
