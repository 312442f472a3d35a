#include "engine/UnlockRun.h"

#include "core/AppState.h"
#include "core/GuiThread.h"
#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RecordCheck.h"
#include "engine/RunHost.h"
#include "engine/VaultIndex.h"
#include "engine/VaultRules.h"
#include "platform/CaseFold.h"
#include "platform/FileSystem.h"
#include "platform/FolderReuse.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "store/ItemStore.h"

#include <QDateTime>

namespace engine {

namespace {
// The mode of a rebuilt folder whose record does not tell its own.
constexpr quint32 kDefaultFolderMode = 0755;

QString unlockErrorCaption()
{
    return Translate(QStringLiteral("UNLOCK ERROR"));
}
} // namespace

bool UnlockRun::FilesIdentical(const QString& file, const QString& vaultFile, std::optional<bool> encrypted)
{
    return m_mover->sameContent(file, vaultFile, encrypted);
}

QString UnlockRun::StripAmpersands(const QString& t)
{
    return QString(t).remove(u'&');
}

void UnlockRun::UnlockNow()
{
    const platform::FolderReuse keepFolders; // the files of a folder go one after the other
    Stopwatch.start();
    startCall();
    const int count = int(m_rows.size());
    for (int i = 0; i < count && !m_stopped; ++i) {
        const store::ItemRow& row = m_rows.at(i);
        if (!row.checked || store::isUnlocked(row))
            continue;
        const QString& p = row.path;
        if (!driveCheck(p) || !vaultCheck(p))
            break;
        // Only an item whose records are gone is unlocked; anything short of that stops the run.
        if (!(store::isFolder(row) ? unlockFolder(p) : unlockFile(p)))
            break;
        removeVaultFolder(VaultFolderPath(p));
        SubItemDegistir(i, store::unlockedText());
    }
    endCall();
}

void UnlockRun::removeVaultFolder(const QString& vault)
{
    // The vault folder goes when the last vault file has left it, and with it the part files a run
    // that died left there. A folder that still holds something is looked into once a run: what
    // else it holds stays, and so does the folder.
    if (m_files.removeDir(vault) || m_scannedVaults.contains(platform::caseFold(vault)))
        return;
    m_scannedVaults.insert(platform::caseFold(vault));
    if (VaultIndex().scan(m_files, vault))
        (void)m_files.removeDir(vault); // only an empty folder goes
}

void UnlockRun::stop(const QString& message)
{
    report(message, unlockErrorCaption());
    m_stopped = true;
}

bool UnlockRun::driveCheck(const QString& p)
{
    if (m_state.IgnoreDriveMismatch || winpath::startsWithTwoBackslashes(p))
        return true;
    const platform::ReadResult<QString> stored = readRecord(store::keys::DiskCheck, p);
    if (stored.isFailed()) {
        stop(readFailure(store::keys::DiskCheck, p, stored.errorText()));
        return false;
    }
    if (!stored.isFound())
        return true;
    const QString drive = winpath::drivePart(p);
    if (drive.isEmpty() || stored.value() == DriveIdentity(drive.at(0)))
        return true;
    stop(Translate(QStringLiteral("DRIVE MISMATCH")) + QStringLiteral("\r\r") +
         Translate(QStringLiteral("An error occurred while unlocking:")) + u'\r' + p +
         QStringLiteral("\r\r") + Translate(QStringLiteral("Operation STOPPED!")));
    return false;
}

bool UnlockRun::vaultCheck(const QString& p)
{
    // A vault folder that somebody else owns or may write to could hand us files of their making.
    const QString vault = VaultFolderPath(p);
    if (!m_files.entryKind(vault) && platform::lastError() == platform::winerr::FileNotFound)
        return true; // nothing to take from it; every file then fails by itself
    if (m_files.isTrustedFolder(vault))
        return true;
    stop(unsafeVaultMessage(vault));
    return false;
}

QString UnlockRun::errorHead(const QString& f, const QString& v) const
{
    const QString name = winpath::fileName(v);
    const QString n = name.left(name.size() - winpath::fileExt(name).size());
    return Translate(QStringLiteral("An error occurred while unlocking:")) + u'\r' + f +
           QStringLiteral("\r\r") + Translate(QStringLiteral("Error No:")) + u' ' + n +
           QStringLiteral("\r\r") + Translate(QStringLiteral("Operation STOPPED!"));
}

QString UnlockRun::existingFileMessage(const QString& f, const QString& v) const
{
    return errorHead(f, v) + QStringLiteral("\r\r") + Translate(QStringLiteral("File already exists!"));
}

QString UnlockRun::failedFileMessage(const QString& f, const QString& v) const
{
    QString process;
    QString toggle;
    core::callOnGuiThread([&] {
        process = m_host.processMenuCaption();
        toggle = m_host.ignoreFailedFilesCaption();
    });
    return errorHead(f, v) + QStringLiteral("\r\r") + Translate(QStringLiteral("Please try:")) + u'\r' +
           QStringLiteral("Click \"") + StripAmpersands(process) + QStringLiteral("\" on the menu.") + u'\r' +
           QStringLiteral("Enable \"") + StripAmpersands(toggle) + QStringLiteral("\".") + u'\r' +
           QStringLiteral("Try to unlock again.");
}

bool UnlockRun::restoreFile(const QString& item, bool folderItem, const QString& f, const QString& v,
                            std::optional<bool> encrypted)
{
    if (!RecordCheck::fileInItem(item, folderItem, f) || !RecordCheck::vaultFileOfItem(item, v)) {
        if (m_state.IgnoreFailedFiles)
            return true;
        stop(failedFileMessage(f, v));
        return false;
    }
    // The paths of a file item are short; those of a folder's tree may be beyond the usual limit.
    const QString target = folderItem ? winpath::withLongPrefix(f) : f;
    // The move never replaces a file: only when it fails is the place looked at.
    if (m_mover->MyMoveFile(v, target, UnlockDirection, encrypted))
        return true;
    if (m_files.fileExists(target) && m_mover->vaultHoldsContent(v)) {
        // Already back (a run that died after the file arrived, before its vault copy went): the
        // vault copy is a duplicate and goes, so that no vault file is left without a record.
        if (FilesIdentical(target, v, encrypted)) {
            m_mover->deleteVaultContent(v);
            return true;
        }
        stop(existingFileMessage(f, v));
        return false;
    }
    if (m_state.IgnoreFailedFiles)
        return true;
    stop(failedFileMessage(f, v));
    return false;
}

bool UnlockRun::rebuildFolder(const QString& s)
{
    // Every missing level, outermost first; each takes the owner and group of the folder it is
    // made in, so that a folder rebuilt by root in a user's tree stays the user's. A name that is
    // there but is no folder (a link put in its place) makes the creation fail: nothing goes through it.
    QStringList missing;
    for (QString level = winpath::excludeTrailingBackslash(s);
         !level.isEmpty() && !winpath::isRoot(level) && !m_files.dirExists(level);
         level = winpath::excludeTrailingBackslash(winpath::filePath(level)))
        missing.prepend(level);
    for (const QString& level : std::as_const(missing)) {
        const QString key = platform::caseFold(winpath::includeTrailingBackslash(level));
        platform::FileMeta meta{0, 0, kDefaultFolderMode, QDateTime::currentMSecsSinceEpoch() * 1000000, 0};
        if (const auto recorded = m_folderMeta.constFind(key); recorded != m_folderMeta.constEnd()) {
            meta = *recorded;
            m_rebuilt.append(level);
        } else if (const auto parent = m_files.fileMeta(winpath::withLongPrefix(
                       winpath::excludeTrailingBackslash(winpath::filePath(level))))) {
            meta.owner = parent->owner;
            meta.group = parent->group;
        }
        if (!m_files.createDirAs(winpath::withLongPrefix(level), meta))
            return false;
    }
    return true;
}

void UnlockRun::readFolderMeta(const QList<platform::RegValue>& values)
{
    m_folderMeta.clear();
    m_rebuilt.clear();
    for (const platform::RegValue& value : values) {
        // A damaged line gives the folder today's default, no worse.
        if (const auto meta = RecordCheck::folderMetaFromText(QString::fromUtf8(value.data)))
            m_folderMeta.insert(platform::caseFold(winpath::includeTrailingBackslash(value.name)), *meta);
    }
}

bool UnlockRun::readList(const QString& subKey, bool required, QList<platform::RegValue>& values)
{
    const platform::ReadResult<QList<platform::RegValue>> read = readRecords(subKey);
    if (read.isFailed() || (required && read.isAbsent())) {
        stop(readFailure(subKey, QString(), read.errorText()));
        return false;
    }
    values = read.valueOr({});
    return true;
}

bool UnlockRun::readItemRecord(const QString& subKey, const QString& p, QString& value)
{
    const platform::ReadResult<QString> read = readRecord(subKey, p);
    if (!read.isFound()) {
        stop(readFailure(subKey, p, read.errorText()));
        return false;
    }
    value = read.value();
    return true;
}

void UnlockRun::restoreFolderTimes()
{
    // Innermost first: setting a folder's time never changes its parent's.
    for (auto it = m_rebuilt.crbegin(); it != m_rebuilt.crend(); ++it) {
        const auto meta = m_folderMeta.constFind(platform::caseFold(winpath::includeTrailingBackslash(*it)));
        (void)m_files.setModifiedTime(winpath::withLongPrefix(*it), meta->mtimeNs); // only a time
    }
}

bool UnlockRun::unlockFolder(const QString& p)
{
    QString d;
    if (!readItemRecord(store::keys::Folders, p, d))
        return false;
    if (d.isEmpty())
        return true; // the records hold it unlocked already
    const std::optional<qint64> number = store::ItemStore::folderRecordNumber(d);
    if (!number) { // names no record key
        stop(readFailure(store::keys::Folders, p, QString()));
        return false;
    }
    // Everything the item's record holds is read before anything of it is touched.
    const QString record = store::ItemStore::folderRecordKey(*number);
    QList<platform::RegValue> folders;
    QList<platform::RegValue> meta;
    QList<platform::RegValue> markers;
    QList<platform::RegValue> files;
    if (!readList(record + QStringLiteral("\\Folders"), true, folders) ||
        !readList(record + u'\\' + RecordCheck::FolderMetaKey, false, meta) ||
        !readList(record + u'\\' + RecordCheck::EncryptionKey, false, markers) ||
        !readList(record + QStringLiteral("\\Files"), true, files))
        return false;
    readFolderMeta(meta);
    // The form of each file's content: its own marker, else the record's, else the switch decides.
    std::optional<bool> recordForm;
    QHash<QString, bool> encrypted; // by folded file path
    for (const platform::RegValue& marker : std::as_const(markers)) {
        const std::optional<bool> form = RecordCheck::encryptedByMarker(QString::fromUtf8(marker.data));
        if (marker.name == RecordCheck::DefaultMarkerName)
            recordForm = form;
        else if (form)
            encrypted.insert(platform::caseFold(marker.name), *form);
    }

    for (const platform::RegValue& folder : std::as_const(folders)) {
        const QString& s = folder.name;
        const bool valid = RecordCheck::folderInItem(p, s);
        if (valid && m_files.dirExists(s))
            continue;
        if (!valid)
            platform::setLastError(platform::winerr::InvalidName);
        if (!valid || !rebuildFolder(s)) {
            const int code = platform::lastError();
            stop(Translate(QStringLiteral("An error occurred while creating directory:")) + u'\r' + s +
                 QStringLiteral("\r\r") + platform::systemErrorMessage(code) + QStringLiteral("\r\r") +
                 Translate(QStringLiteral("Operation STOPPED!")));
            return false;
        }
    }

    const QString unlocking = Translate(QStringLiteral("Unlocking")) + u' ';
    const qint64 total = files.size();
    for (qint64 k = 0; k < total; ++k) {
        const QString& f = files.at(k).name;
        const QString v = QString::fromUtf8(files.at(k).data);
        setFileStatus(unlocking, f, k, total);
        const auto form =
            encrypted.isEmpty() ? encrypted.constEnd() : encrypted.constFind(platform::caseFold(f));
        if (!restoreFile(p, true, f, v,
                         form == encrypted.constEnd() ? recordForm : std::optional<bool>(*form)))
            return false;
    }
    setProgress(total, total);
    restoreFolderTimes();

    // The item's value first: a record key left by a run that dies in between names nothing.
    if (!inOneStep(
            [&] { return writeRecord(store::keys::Folders, p, QString()) && deleteRecordKey(record); })) {
        stop(recordError());
        return false;
    }
    return true;
}

bool UnlockRun::unlockFile(const QString& p)
{
    QString v;
    if (!readItemRecord(store::keys::Files, p, v))
        return false;
    if (v.isEmpty())
        return true; // the records hold it unlocked already
    const platform::ReadResult<QString> marker = readRecord(RecordCheck::EncryptionKey, p);
    if (marker.isFailed()) {
        stop(readFailure(RecordCheck::EncryptionKey, p, marker.errorText()));
        return false;
    }
    setStatusText(Translate(QStringLiteral("Unlocking")) + u' ' + p);
    if (!restoreFile(p, false, p, v, RecordCheck::encryptedByMarker(marker.valueOr(QString()))))
        return false;
    // The marker goes with the record.
    if (!inOneStep([&] {
            return writeRecord(store::keys::Files, p, QString()) &&
                   (!marker.isFound() || deleteRecord(RecordCheck::EncryptionKey, p));
        })) {
        stop(recordError());
        return false;
    }
    return true;
}

} // namespace engine
