#include "platform/posix/PosixFileSystem.h"

#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "platform/posix/FdCopy.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPrivateDirMode = 0700;
// A name is opened for its content or its meta only like this: never through a link, never
// waiting on a pipe or a lease, never becoming a controlling terminal.
constexpr int kNodeOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The status of the name itself (a link's own), or of the root folder.
bool statAt(const WalkedPath& w, struct stat& st)
{
    return w.root ? ::fstat(w.folder.get(), &st) == 0
                  : ::fstatat(w.folder.get(), w.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The status of a walked name; empty (the last error set) when the walk or the query failed.
std::optional<struct stat> statOf(const std::optional<WalkedPath>& w)
{
    struct stat st
    {
    };
    if (!w)
        return std::nullopt;
    if (!statAt(*w, st)) {
        failWithErrno();
        return std::nullopt;
    }
    return st;
}

EntryKind kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    return S_ISLNK(mode) ? EntryKind::Link : EntryKind::Special;
}

// Opens the regular file or folder a walked name is (a regular file only when fileOnly), and checks
// that what it opened is what it looked at: a link, a pipe, a socket or a device is refused
// (AccessDenied), as is a name swapped between the look and the open.
UniqueFd openNode(const WalkedPath& w, bool fileOnly, struct stat* opened = nullptr)
{
    struct stat before
    {
    };
    if (!statAt(w, before)) {
        failWithErrno();
        return {};
    }
    const bool folder = S_ISDIR(before.st_mode);
    if (!(S_ISREG(before.st_mode) || (folder && !fileOnly))) {
        setLastError(winerr::AccessDenied);
        return {};
    }
    UniqueFd fd(
        ::openat(w.folder.get(), w.root ? "." : w.name.constData(), kNodeOpen | (folder ? O_DIRECTORY : 0)));
    if (!fd) {
        if (errno == EWOULDBLOCK) // somebody holds a lease on it
            setLastError(winerr::SharingViolation);
        else
            failWithErrno();
        return {};
    }
    struct stat after
    {
    };
    if (::fstat(fd.get(), &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
        (after.st_mode & S_IFMT) != (before.st_mode & S_IFMT)) {
        setLastError(winerr::AccessDenied);
        return {};
    }
    if (opened)
        *opened = after;
    return fd;
}

struct timespec toTimespec(qint64 ns)
{
    qint64 seconds = ns / 1000000000;
    qint64 nanos = ns % 1000000000;
    if (nanos < 0) { // before 1970: the seconds round down, the nanoseconds stay positive
        nanos += 1000000000;
        --seconds;
    }
    return {time_t(seconds), long(nanos)};
}

bool setMtime(int fd, qint64 ns)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, toTimespec(ns)};
    return ::futimens(fd, times) == 0 || failWithErrno();
}

// Whether the file system of an open file keeps permission bits of its own for each file. FAT and
// exFAT keep one mode for all their files and refuse (EPERM) any other; so may a file system in user
// space (the usual drivers of NTFS and exFAT drives).
bool keepsPermissionBits(int fd)
{
    struct statfs fs
    {
    };
    if (::fstatfs(fd, &fs) != 0)
        return true;
    switch (fs.f_type) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
        return false;
    default:
        return true;
    }
}

FileMeta metaOf(const struct stat& st)
{
    return FileMeta{st.st_uid, st.st_gid, quint32(st.st_mode & 07777),
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

} // namespace

PosixFileSystem::PosixFileSystem(std::shared_ptr<const DriveTable> drives)
    : m_drives(std::move(drives)), m_walk(m_drives)
{
}

QString PosixFileSystem::nativePath(const QString& path)
{
    return m_drives->toHost(path);
}

QString PosixFileSystem::windowsPath(const QString& nativePath)
{
    return m_drives->toWindows(nativePath);
}

std::optional<EntryKind> PosixFileSystem::entryKind(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const std::optional<struct stat> found = statOf(w);
    if (!found)
        return std::nullopt;
    const struct stat& st = *found;
    return kindOf(st.st_mode);
}

bool PosixFileSystem::fileExists(const QString& path)
{
    const std::optional<EntryKind> kind = entryKind(path);
    return kind && *kind != EntryKind::Folder;
}

bool PosixFileSystem::dirExists(const QString& path)
{
    const std::optional<EntryKind> kind = entryKind(path);
    return kind && *kind == EntryKind::Folder;
}

std::optional<QList<DirEntry>> PosixFileSystem::listDir(const QString& path, bool withSizes)
{
    UniqueFd dirFd = m_walk.openFolder(path, O_RDONLY);
    if (!dirFd)
        return std::nullopt; // a missing folder is a missing path, as FindFirstFile says
    DIR* dir = ::fdopendir(dirFd.get());
    if (dir == nullptr) {
        failWithErrno();
        return std::nullopt;
    }
    dirFd.release(); // owned by dir now
    QList<DirEntry> entries;
    if (!winpath::isRoot(winpath::withoutLongPrefix(path))) {
        entries.append({QStringLiteral("."), true, 0});
        entries.append({QStringLiteral(".."), true, 0});
    }
    const int fd = ::dirfd(dir);
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0))
            continue;
        DirEntry entry;
        entry.name = DriveTable::nameToWindows(QFile::decodeName(name));
        // A symbolic link is listed as a file of its own, never as the folder it may point to, so
        // that walking a tree never leaves it (and never loops). The kind the folder gives is the
        // kind of the name itself; only a file system that gives none is asked name by name.
        if (!withSizes && e->d_type != DT_UNKNOWN) {
            entry.isDir = e->d_type == DT_DIR;
            entries.append(entry);
            errno = 0;
            continue;
        }
        struct stat st
        {
        };
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.size = entry.isDir ? 0 : qint64(st.st_size);
        } else {
            entry.isDir = e->d_type == DT_DIR;
        }
        entries.append(entry);
        errno = 0;
    }
    const int readErr = errno;
    ::closedir(dir);
    if (readErr != 0) {
        errno = readErr;
        failWithErrno();
        return std::nullopt;
    }
    return entries;
}

bool PosixFileSystem::moveFile(const QString& from, const QString& to)
{
    return move(from, to, MoveWhat::Anything);
}

namespace {
// The last error of a move that failed with errno: an existing target, a missing source or a
// missing folder to go to, or the system's error.
bool failMove(const WalkedPath& from)
{
    const int err = errno;
    if (err == EEXIST) {
        setLastError(winerr::AlreadyExists);
        return false;
    }
    if (err == ENOENT) { // the source, or the folder it should go to
        struct stat st
        {
        };
        setLastError(statAt(from, st) ? winerr::PathNotFound : winerr::FileNotFound);
        return false;
    }
    errno = err;
    return failWithErrno();
}

// Takes the read-only attribute off the walked name whose status st is, through a handle of the
// file itself. A link moves as itself: the mode of what it points to is never touched. Folders and
// special files have no read-only attribute here.
bool clearReadOnlyAt(const WalkedPath& w, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || (st.st_mode & kWriteBits) != 0)
        return true;
    const UniqueFd fd = openNode(w, true);
    return fd && (::fchmod(fd.get(), (st.st_mode & 07777) | S_IWUSR) == 0 || failWithErrno());
}

// Puts back what a move took that it should not have (a folder swapped into a file's name). When
// the name is taken again meanwhile, it goes back beside it under a free name: it never stays in the
// place it was moved to, where no record would tell of it.
void returnMoved(const WalkedPath& movedTo, const WalkedPath& cameFrom)
{
    constexpr int kOtherNames = 100;
    QByteArray name = cameFrom.name;
    for (int n = 1; n <= kOtherNames; ++n) {
        if (fdcopy::renameNoReplace(movedTo.folder.get(), movedTo.name.constData(), cameFrom.folder.get(),
                                    name.constData()) == 0 ||
            errno != EEXIST)
            return;
        name = cameFrom.name + ".returned" + (n > 1 ? QByteArray::number(n) : QByteArray());
    }
}

// Looks at what a move put into a folder that is ours alone: a folder goes back where it came from
// (the move fails), a read-only file loses the attribute there.
bool arrived(const WalkedPath& movedTo, const WalkedPath& cameFrom, bool clearReadOnly)
{
    struct stat moved
    {
    };
    if (::fstatat(movedTo.folder.get(), movedTo.name.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(moved.st_mode)) {
        if (clearReadOnly)
            (void)clearReadOnlyAt(movedTo, moved); // a file that stays read-only still moved
        return true;
    }
    returnMoved(movedTo, cameFrom);
    setLastError(winerr::AccessDenied);
    return false;
}
} // namespace

bool PosixFileSystem::moveFileOnly(const QString& from, const QString& to)
{
    return move(from, to, MoveWhat::FileOnly);
}

bool PosixFileSystem::moveFileWritable(const QString& from, const QString& to, const FileIdentity* looked)
{
    return move(from, to, MoveWhat::WritableFile, looked);
}

bool PosixFileSystem::moveFromOwnFolder(const QString& from, const QString& to)
{
    return move(from, to, MoveWhat::WritableFile, nullptr, true);
}

bool PosixFileSystem::move(const QString& from, const QString& to, MoveWhat what, const FileIdentity* looked,
                           bool ownFolderAsItIs)
{
    const bool foldersToo = what == MoveWhat::Anything;
    const std::optional<WalkedPath> a = m_walk.parentOf(from);
    const std::optional<WalkedPath> b = a ? m_walk.parentOf(to) : std::nullopt;
    if (!b)
        return false;
    if (a->root || b->root) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    // The rename goes by name, and the name may be given to a folder meanwhile: what moved is looked
    // at, once, where nobody else can change it between the look and the rename.
    enum class Look {
        Not,            // a folder may move; or a file of a folder ours alone, moved as it is
        HeldToEarlier,  // a writable file looked at a moment ago: the vault's name must be that file
        WhereItArrived, // into a folder that is ours alone: what the rename took is looked at there
        Before,         // before the rename, and after it the same entry (unless the source is ours alone)
    };
    const Look look = foldersToo ? Look::Not
                      : what == MoveWhat::WritableFile && looked != nullptr && looked->writable
                          ? Look::HeldToEarlier
                      : ownFolderAsItIs && a->ownedAlone ? Look::Not
                      : b->ownedAlone                    ? Look::WhereItArrived
                                                         : Look::Before;
    struct stat st
    {
    };
    if (look == Look::HeldToEarlier) {
        st.st_dev = dev_t(looked->device);
        st.st_ino = ino_t(looked->inode);
        st.st_mode = S_IFREG;
    } else if (look == Look::Before) {
        if (::fstatat(a->folder.get(), a->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failMove(*a);
        if (S_ISDIR(st.st_mode)) {
            setLastError(winerr::AccessDenied);
            return false;
        }
        if (what == MoveWhat::WritableFile)
            (void)clearReadOnlyAt(*a, st); // a file that stays read-only still moves
    }
    if (fdcopy::renameNoReplace(a->folder.get(), a->name.constData(), b->folder.get(), b->name.constData()) ==
        0) {
        if (foldersToo)
            DriveWalk::forgetFolders();
        if (look == Look::WhereItArrived)
            return arrived(*b, *a, what == MoveWhat::WritableFile);
        if (look == Look::Not || (look == Look::Before && a->ownedAlone))
            return true;
        struct stat moved
        {
        };
        if (::fstatat(b->folder.get(), b->name.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
            moved.st_dev == st.st_dev && moved.st_ino == st.st_ino && !S_ISDIR(moved.st_mode))
            return true;
        // Something else was moved: it goes back where it came from.
        returnMoved(*b, *a);
        setLastError(winerr::AccessDenied);
        return false;
    }
    if (errno != EXDEV)
        return failMove(*a);
    // Another volume below the drive (a mount inside it): copy, flushed, then remove the source.
    // Only a regular file can be copied, and a copy is never read-only.
    if (look == Look::WhereItArrived && what == MoveWhat::WritableFile && statAt(*a, st))
        (void)clearReadOnlyAt(*a, st);
    const UniqueFd src = openNode(*a, true);
    if (!src || ::fstat(src.get(), &st) != 0)
        return src ? failWithErrno() : false;
    // The copy never shows under a name of its own in the target's folder (which may be a user's)
    // before it is complete.
    if (!fdcopy::copyBeside(src.get(), st, b->folder.get(), b->name, true, fdcopy::CopyTemp::UnnamedOnly)) {
        if (lastError() == winerr::FileExists)
            setLastError(winerr::AlreadyExists); // MoveFile's word for an existing target
        return false;
    }
    return ::unlinkat(a->folder.get(), a->name.constData(), 0) == 0 || failWithErrno();
}

bool PosixFileSystem::copyFile(const QString& from, const QString& to, bool failIfExists)
{
    const std::optional<WalkedPath> a = m_walk.parentOf(from);
    const UniqueFd src = a ? openNode(*a, true) : UniqueFd();
    const std::optional<WalkedPath> b = src ? m_walk.parentOf(to) : std::nullopt;
    struct stat st
    {
    };
    if (!b)
        return false;
    if (b->root || ::fstat(src.get(), &st) != 0) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    return fdcopy::copyBeside(src.get(), st, b->folder.get(), b->name, failIfExists,
                              fdcopy::CopyTemp::UnnamedOrNamed);
}

bool PosixFileSystem::deleteFile(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    if (!w)
        return false;
    if (w->root) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    // unlinkat without AT_REMOVEDIR never removes a folder (EISDIR: access denied, as on Windows).
    return ::unlinkat(w->folder.get(), w->name.constData(), 0) == 0 || failWithErrno();
}

bool PosixFileSystem::createDir(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    if (w && w->root)
        setLastError(winerr::AlreadyExists);
    return w && !w->root && (::mkdirat(w->folder.get(), w->name.constData(), 0777) == 0 || failWithErrno());
}

bool PosixFileSystem::forceDirs(const QString& path)
{
    const QString bare = winpath::excludeTrailingBackslash(path);
    if (dirExists(bare))
        return true;
    const QString parent = winpath::excludeTrailingBackslash(winpath::filePath(bare));
    if (!parent.isEmpty() && parent != bare && !winpath::isRoot(winpath::withoutLongPrefix(parent)) &&
        !forceDirs(parent))
        return false;
    // A name that is there already counts when it is a folder (made meanwhile), not when it is a file.
    return createDir(bare) || (lastError() == winerr::AlreadyExists && dirExists(bare));
}

bool PosixFileSystem::removeDir(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    if (w && w->root)
        setLastError(winerr::AccessDenied);
    if (!w || w->root || ::unlinkat(w->folder.get(), w->name.constData(), AT_REMOVEDIR) != 0)
        return w && !w->root && failWithErrno();
    DriveWalk::forgetFolders();
    return true;
}

std::optional<quint32> PosixFileSystem::attributes(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const std::optional<struct stat> found = statOf(w);
    if (!found)
        return std::nullopt;
    const struct stat& st = *found;
    quint32 result = 0;
    if (S_ISDIR(st.st_mode)) {
        result |= attr::Directory;
        if ((st.st_mode & 07777) == kPrivateDirMode)
            result |= attr::Hidden | attr::System;
    } else {
        result |= attr::Archive;
        if (S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0)
            result |= attr::ReadOnly;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return result; // a link or a special file is never opened
    // The DOS attributes themselves where the file system keeps them (FAT).
    const UniqueFd fd = openNode(*w, false);
    __u32 fat = 0;
    if (fd && ::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
        if (fat & ATTR_HIDDEN)
            result |= attr::Hidden;
        if (fat & ATTR_SYS)
            result |= attr::System;
        if (fat & ATTR_RO)
            result |= attr::ReadOnly;
    }
    return result;
}

bool PosixFileSystem::setAttributes(const QString& path, quint32 attributes)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const UniqueFd fd = w ? openNode(*w, false) : UniqueFd();
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return fd ? failWithErrno() : false;
    if (S_ISDIR(st.st_mode)) {
        // Hidden + system closes the folder to everyone but its owner. A folder never opens up
        // here: "normal" leaves its permission bits as they are.
        if ((attributes & (attr::Hidden | attr::System)) == 0)
            return true;
        bool fatDone = false;
        __u32 fat = 0;
        if (::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
            fat |= ATTR_HIDDEN | ATTR_SYS;
            fatDone = ::ioctl(fd.get(), FAT_IOCTL_SET_ATTRIBUTES, &fat) == 0;
        }
        // FAT keeps one mode for all its files: there the DOS attributes are the answer.
        return ::fchmod(fd.get(), kPrivateDirMode) == 0 || fatDone || failWithErrno();
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & attr::ReadOnly)
        mode &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        mode |= S_IWUSR;
    return mode == (st.st_mode & 07777) || ::fchmod(fd.get(), mode) == 0 || failWithErrno();
}

bool PosixFileSystem::clearReadOnly(const QString& path)
{
    // One status query for the usual case: a lock run asks this of every file it moves.
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const std::optional<struct stat> found = statOf(w);
    if (!found)
        return false;
    return clearReadOnlyAt(*w, *found);
}

bool PosixFileSystem::startWriteBack(int fileHandle, qint64 offset, qint64 length)
{
    return ::sync_file_range(fileHandle, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE) == 0 ||
           failWithErrno();
}

bool PosixFileSystem::canOpenExclusively(const QString& path, FileIdentity* identity)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    struct stat st
    {
    };
    const UniqueFd fd = w ? openNode(*w, true, &st) : UniqueFd();
    if (!fd)
        return false;
    if (identity)
        *identity = FileIdentity{quint64(st.st_dev), quint64(st.st_ino), (st.st_mode & kWriteBits) != 0};
    // A write lease is granted only while no other descriptor of the file is open anywhere; it goes
    // with the handle.
    if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0)
        return true;
    if (errno == EAGAIN || errno == EBUSY) {
        setLastError(winerr::SharingViolation);
        return false;
    }
    // No leases here (another owner without the right, or the file system): an advisory lock.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        setLastError(winerr::SharingViolation);
        return false;
    }
    ::flock(fd.get(), LOCK_UN);
    return true;
}

std::optional<FileMeta> PosixFileSystem::fileMeta(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const std::optional<struct stat> found = statOf(w);
    if (!found)
        return std::nullopt;
    const struct stat& st = *found;
    return metaOf(st);
}

std::optional<FileMeta> PosixFileSystem::fileMetaOf(int fileHandle)
{
    struct stat st
    {
    };
    if (::fstat(fileHandle, &st) != 0) {
        failWithErrno();
        return std::nullopt;
    }
    return metaOf(st);
}

bool PosixFileSystem::applyFileMeta(const QString& path, const FileMeta& meta)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const UniqueFd fd = w ? openNode(*w, false) : UniqueFd();
    return fd && applyFileMetaTo(fd.get(), meta);
}

bool PosixFileSystem::applyFileMetaTo(int fileHandle, const FileMeta& meta)
{
    bool ok = true;
    if (::fchown(fileHandle, meta.owner, meta.group) != 0 && errno != EPERM)
        ok = failWithErrno();
    // After the owner: chown clears set-id bits. A file system that keeps no modes is no failure; one
    // that keeps them and refuses is.
    if (::fchmod(fileHandle, mode_t(meta.mode & 07777)) != 0 &&
        !(errno == EPERM && !keepsPermissionBits(fileHandle)))
        ok = failWithErrno();
    return setMtime(fileHandle, meta.mtimeNs) && ok;
}

bool PosixFileSystem::isTrustedFolder(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const std::optional<struct stat> found = statOf(w);
    if (!found)
        return false;
    const struct stat& st = *found;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    setLastError(winerr::AccessDenied);
    return false;
}

bool PosixFileSystem::setModifiedTime(const QString& path, qint64 mtimeNs)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    const UniqueFd fd = w ? openNode(*w, false) : UniqueFd();
    return fd && setMtime(fd.get(), mtimeNs);
}

UniqueFd PosixFileSystem::openForRead(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    return w ? openNode(*w, true) : UniqueFd();
}

UniqueFd PosixFileSystem::createNew(const QString& path)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    if (!w)
        return {};
    if (w->root) {
        setLastError(winerr::AccessDenied);
        return {};
    }
    UniqueFd fd(::openat(w->folder.get(), w->name.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd)
        setLastError(errno == EEXIST ? winerr::FileExists : winErrorFromErrno(errno));
    return fd;
}

bool PosixFileSystem::createDirAs(const QString& path, const FileMeta& meta)
{
    const std::optional<WalkedPath> w = m_walk.parentOf(path);
    if (!w)
        return false;
    if (w->root) {
        setLastError(winerr::AlreadyExists);
        return false;
    }
    // Made closed (only we can reach into it); the handle must be the folder we made, not one that
    // somebody put in its place meanwhile: ours belongs to us until it gets its owner.
    if (::mkdirat(w->folder.get(), w->name.constData(), kPrivateDirMode) != 0)
        return failWithErrno();
    const UniqueFd fd(::openat(w->folder.get(), w->name.constData(), kNodeOpen | O_DIRECTORY));
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    return applyFileMetaTo(fd.get(), meta);
}

bool PosixFileSystem::syncFile(int fileHandle)
{
    return ::fsync(fileHandle) == 0 || failWithErrno();
}

bool PosixFileSystem::syncDir(const QString& path)
{
    const UniqueFd fd = m_walk.openFolder(path, O_RDONLY);
    return fd && (::fsync(fd.get()) == 0 || failWithErrno());
}

bool PosixFileSystem::createExclusive(const QString& path)
{
    return bool(createNew(path));
}

} // namespace platform
