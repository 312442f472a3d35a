#include "engine/UnlockRun.h"

#include "app/AppState.h"
#include "app/GuiThread.h"
#include "engine/FileMover.h"
#include "engine/RunHost.h"
#include "engine/VaultRules.h"
#include "i18n/Translation.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "store/ItemStore.h"

namespace engine {

namespace {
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
    Stopwatch.start();
    startCall();
    const int count = int(m_rows.size());
    for (int i = 0; i < count && !m_stopped; ++i) {
        const store::ItemRow& row = m_rows.at(i);
        if (!row.checked || store::isUnlocked(row))
            continue;
        const QString& p = row.path;
        if (!driveCheck(p))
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
    app::callOnGuiThread([&] {
        process = m_host.processMenuCaption();
        toggle = m_host.ignoreFailedFilesCaption();
    });
    return errorHead(f, v) + QStringLiteral("\r\r") + Translate(QStringLiteral("Please try:")) + u'\r' +
           QStringLiteral("Click \"") + StripAmpersands(process) + QStringLiteral("\" on the menu.") +
           u'\r' + QStringLiteral("Enable \"") + StripAmpersands(toggle) + QStringLiteral("\".") + u'\r' +
           QStringLiteral("Try to unlock again.");
}

bool UnlockRun::restoreFile(const QString& f, const QString& v, const QString& target)
{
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
    // made in, so that a folder rebuilt by root in a user's tree stays the user's.
    QStringList missing;
    for (QString level = winpath::excludeTrailingBackslash(s);
         !level.isEmpty() && !winpath::isRoot(level) && !m_files.dirExists(level);
         level = winpath::excludeTrailingBackslash(winpath::filePath(level)))
        missing.prepend(level);
    for (const QString& level : std::as_const(missing)) {
        const QString prefixed = winpath::withLongPrefix(level);
        if (!m_files.createDir(prefixed))
            return false;
        const auto parent = m_files.fileMeta(
            winpath::withLongPrefix(winpath::excludeTrailingBackslash(winpath::filePath(level))));
        auto own = m_files.fileMeta(prefixed);
        if (parent && own) {
            own->owner = parent->owner;
            own->group = parent->group;
            m_files.applyFileMeta(prefixed, *own);
        }
    }
    return true;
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
    for (const QString& s : folders) {
        if (m_files.dirExists(s))
            continue;
        if (!rebuildFolder(s)) {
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
        if (!restoreFile(f, v, winpath::withLongPrefix(f)))
            return;
    }
    setProgress(total, total);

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
    if (!restoreFile(p, v, p))
        return;
    m_registry->writeString(p, QString());
}

} // namespace engine
