#include "engine/UnlockRun.h"

#include "core/AppState.h"
#include "core/GuiThread.h"
#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RecordCheck.h"
#include "engine/RunHost.h"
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

bool UnlockRun::FilesIdentical(const QString& file, const QString& vaultFile)
{
    return m_mover->sameContent(file, vaultFile);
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
        if (store::isFolder(row))
            unlockFolder(p);
        else
            unlockFile(p);
        if (m_stopped)
            break;
        // The vault folder goes when the last vault file has left it.
        m_files.removeDir(VaultFolderPath(p));
        SubItemDegistir(i, store::unlockedText());
    }
    endCall();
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
    if (!openAppKey(store::keys::DiskCheck, true) || !m_registry->valueExists(p))
        return true;
    const QString drive = winpath::drivePart(p);
    if (drive.isEmpty() || m_registry->readString(p) == DriveIdentity(drive.at(0)))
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

bool UnlockRun::restoreFile(const QString& item, bool folderItem, const QString& f, const QString& v)
{
    if (!RecordCheck::fileInItem(item, folderItem, f) || !RecordCheck::vaultFileOfItem(item, v)) {
        if (m_state.IgnoreFailedFiles)
            return true;
        stop(failedFileMessage(f, v));
        return false;
    }
    // The paths of a file item are short; those of a folder's tree may be beyond the usual limit.
    const QString target = folderItem ? winpath::withLongPrefix(f) : f;
    if (m_files.fileExists(target) && m_mover->vaultHoldsContent(v)) {
        // Already back (a run that died after the file arrived, before its vault copy went): the
        // vault copy is a duplicate and goes, so that no vault file is left without a record.
        if (FilesIdentical(target, v)) {
            m_mover->deleteVaultContent(v);
            return true;
        }
        stop(existingFileMessage(f, v));
        return false;
    }
    if (m_mover->MyMoveFile(v, target, UnlockDirection) || m_state.IgnoreFailedFiles)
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

void UnlockRun::readFolderMeta(const QString& recordPath)
{
    m_folderMeta.clear();
    m_rebuilt.clear();
    if (!m_registry->openKey(recordPath + u'\\' + RecordCheck::FolderMetaKey, false))
        return;
    for (const platform::RegValue& value : m_registry->values()) {
        // A damaged line gives the folder today's default, no worse.
        if (const auto meta = RecordCheck::folderMetaFromText(QString::fromUtf8(value.data)))
            m_folderMeta.insert(platform::caseFold(winpath::includeTrailingBackslash(value.name)), *meta);
    }
}

void UnlockRun::restoreFolderTimes()
{
    // Innermost first: setting a folder's time never changes its parent's.
    for (auto it = m_rebuilt.crbegin(); it != m_rebuilt.crend(); ++it) {
        const auto meta = m_folderMeta.constFind(platform::caseFold(winpath::includeTrailingBackslash(*it)));
        (void)m_files.setModifiedTime(winpath::withLongPrefix(*it), meta->mtimeNs); // only a time
    }
}

void UnlockRun::unlockFolder(const QString& p)
{
    if (!openAppKey(store::keys::Folders, true))
        return;
    const QString d = m_registry->readString(p);
    const QString recordPath = store::ItemStore::folderRecordPath(appKeyPath(), d.toLongLong());
    const bool hasRecord = !d.isEmpty() && m_registry->openKey(recordPath, false);

    const QStringList folders =
        hasRecord && m_registry->openKey(recordPath + QStringLiteral("\\Folders"), false)
            ? m_registry->valueNames()
            : QStringList();
    if (hasRecord)
        readFolderMeta(recordPath);
    for (const QString& s : folders) {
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
            return;
        }
    }

    const bool hasFiles = hasRecord && m_registry->openKey(recordPath + QStringLiteral("\\Files"), false);
    const QList<platform::RegValue> files = hasFiles ? m_registry->values() : QList<platform::RegValue>();
    const qint64 total = files.size();
    for (qint64 k = 0; k < total; ++k) {
        const QString& f = files.at(k).name;
        const QString v = QString::fromUtf8(files.at(k).data);
        setStatusText(Translate(QStringLiteral("Unlocking")) + u' ' + f);
        setProgress(k, total);
        if (!restoreFile(p, true, f, v))
            return;
    }
    setProgress(total, total);
    restoreFolderTimes();

    if (hasRecord)
        m_registry->deleteKey(recordPath);
    if (openAppKey(store::keys::Folders, false))
        m_registry->writeString(p, QString());
}

void UnlockRun::unlockFile(const QString& p)
{
    if (!openAppKey(store::keys::Files, true))
        return;
    const QString v = m_registry->readString(p);
    setStatusText(Translate(QStringLiteral("Unlocking")) + u' ' + p);
    if (!restoreFile(p, false, p, v))
        return;
    m_registry->writeString(p, QString());
}

} // namespace engine
