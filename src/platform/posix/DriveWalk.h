#pragma once

#include "platform/DriveTable.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// A folder handle that may be shared with the walk's short-lived cache of folders reached a moment ago.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(UniqueFd fd) : m_fd(std::make_shared<const UniqueFd>(std::move(fd))) {}
    explicit FolderHandle(std::shared_ptr<const UniqueFd> fd) : m_fd(std::move(fd)) {}

    int get() const { return m_fd ? m_fd->get() : -1; }
    explicit operator bool() const { return get() >= 0; }
    const std::shared_ptr<const UniqueFd>& shared() const { return m_fd; }

private:
    std::shared_ptr<const UniqueFd> m_fd;
};

// Where a Windows-form path leads on a drive: a handle of the folder that holds its last name,
// reached from the drive's root folder without following any link and without leaving the drive.
struct WalkedPath
{
    FolderHandle folder; // the folder that holds `name` (O_PATH); the drive root for the root itself
    QByteArray name;     // the host form of the last name; empty when the path is the drive's root
    bool root = false;
    // The folder is ours alone (our owner, writable by nobody else): no other user can put anything
    // under a name of it. Unknown (false) for a drive's root.
    bool ownedAlone = false;
};

// Turns Windows-form paths into folder handles. The host folder of a drive (from the drive table,
// which only the administrator writes) is opened as it stands; every name below it is walked with
// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS), or, on kernels without
// openat2, one name at a time with openat(O_NOFOLLOW | O_DIRECTORY) and a check of what was opened.
// ".", ".." and empty names (other than a trailing backslash) are refused: nothing climbs.
// Every failure sets the thread's last error: a link on the way is AccessDenied.
class DriveWalk
{
public:
    explicit DriveWalk(std::shared_ptr<const DriveTable> drives);

    // The folder that holds the path's last name, and that name.
    std::optional<WalkedPath> parentOf(const QString& path) const;
    // Opens the folder the path names (the drive root included) with flags (O_PATH or O_RDONLY).
    UniqueFd openFolder(const QString& path, int flags) const;

    // Opens `relative` (names joined by "/") below dirFd without following a link or leaving dirFd;
    // an empty relative path opens dirFd itself again.
    static UniqueFd openBeneath(int dirFd, const QByteArray& relative, int flags);
    // Within a FolderReuse scope of this thread, the folders walked to are kept for a moment.
    static void beginFolderReuse();
    static void endFolderReuse();
    // Forgets the folders this thread reached a moment ago. Called after a folder of a drive was
    // removed or renamed through the file layer, so that no walk lands in a folder that is gone.
    static void forgetFolders();

    // True when openat2 is missing and the walk goes one name at a time (for tests and the note).
    static bool usesFallback();
    // Forces the name-by-name walk (tests of the fallback).
    static void forceFallback(bool on);

private:
    std::shared_ptr<const DriveTable> m_drives;

    struct Split
    {
        QString drive;          // the host folder of the drive
        QByteArray relative;    // the names below it in host form, joined by "/"; empty for the root
        qsizetype lastName = 0; // where the last name starts in relative

        QByteArray name() const { return relative.mid(lastName); }
    };
    std::optional<Split> split(const QString& path) const;
    // The drive root's handle, kept for a moment per thread (borrowed; -1 with the last error set).
    int sharedRoot(const QString& hostPath) const;
    UniqueFd openRoot(const QString& hostPath, int flags) const;
};

} // namespace platform
