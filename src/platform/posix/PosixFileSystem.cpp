#include "platform/posix/PosixFileSystem.h"

#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "platform/posix/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPrivateDirMode = 0700;

int renameNoReplace(const char* from, const char* to)
{
#ifdef SYS_renameat2
    const int rc = int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
        return rc;
#endif
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name just the same.
    if (::link(from, to) == 0)
        return ::unlink(from);
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return -1;
    // Neither (FAT, some network file systems; folders): test, then rename.
    struct stat st{};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

// Copies the open file src into dst (both open), through the kernel where it can.
bool copyContent(int src, int dst)
{
    struct stat st{};
    if (::fstat(src, &st) != 0)
        return false;
    off_t left = st.st_size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, size_t(std::min<off_t>(left, 1 << 30)), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            break; // fall back to read/write below
        }
        if (n == 0)
            break;
        left -= n;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(src, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(dst, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
    }
}

QByteArray tempNameBeside(const QByteArray& target)
{
    static std::atomic<quint64> s_counter{0};
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + ".~mv" + QByteArray::number(qint64(::getpid())) + '.' +
           QByteArray::number(++s_counter) + ".tmp";
}

// Windows tells a missing file (ERROR_FILE_NOT_FOUND) from a missing folder on the way to it
// (ERROR_PATH_NOT_FOUND); ENOENT stands for both. Sets the thread's last error and returns false.
bool failForPath(const QByteArray& path)
{
    const int err = errno;
    if (err == ENOENT) {
        QByteArray bare = path;
        while (bare.size() > 1 && bare.endsWith('/'))
            bare.chop(1);
        const qsizetype slash = bare.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : bare.left(slash);
        struct stat st{};
        if (::stat(parent.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            setLastError(winerr::PathNotFound);
            return false;
        }
    }
    errno = err;
    return failWithErrno();
}

// Copies from -> to through a temporary file beside the target, flushed before it takes the name.
bool copyViaTemp(const QByteArray& from, const QByteArray& to, bool failIfExists)
{
    UniqueFd src(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (!src)
        return failForPath(from);
    struct stat st{};
    if (::fstat(src.get(), &st) != 0)
        return failWithErrno();
    if (S_ISDIR(st.st_mode)) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    struct stat target{};
    if (::stat(to.constData(), &target) == 0) {
        if (failIfExists) {
            setLastError(winerr::FileExists);
            return false;
        }
        // As on Windows: a read-only file or a folder is never replaced by a copy.
        if (S_ISDIR(target.st_mode) || (target.st_mode & kWriteBits) == 0) {
            setLastError(winerr::AccessDenied);
            return false;
        }
    }
    const QByteArray temp = tempNameBeside(to);
    UniqueFd dst(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (!dst)
        return failForPath(temp);
    const bool ok = copyContent(src.get(), dst.get()) && ::fsync(dst.get()) == 0;
    const int saved = errno;
    if (ok) {
        (void)::fchown(dst.get(), st.st_uid, st.st_gid);
        (void)::fchmod(dst.get(), st.st_mode & 07777); // after the owner: chown clears set-id bits
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(dst.get(), times);
    }
    dst.reset();
    if (!ok) {
        ::unlink(temp.constData());
        errno = saved;
        return failWithErrno();
    }
    const int rc = failIfExists ? renameNoReplace(temp.constData(), to.constData())
                                : ::rename(temp.constData(), to.constData());
    if (rc != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        setLastError(err == EEXIST ? winerr::FileExists : winErrorFromErrno(err));
        return false;
    }
    return true;
}

} // namespace

PosixFileSystem::PosixFileSystem(std::shared_ptr<const DriveTable> drives) : m_drives(std::move(drives)) {}

QByteArray PosixFileSystem::host(const QString& path)
{
    const QString mapped = m_drives->toHost(path);
    if (mapped.isEmpty()) {
        setLastError(winpath::drivePart(winpath::withoutLongPrefix(path)).isEmpty() ? winerr::PathNotFound
                                                                                    : winerr::InvalidDrive);
        return {};
    }
    return QFile::encodeName(mapped);
}

QString PosixFileSystem::nativePath(const QString& path)
{
    return m_drives->toHost(path);
}

QString PosixFileSystem::windowsPath(const QString& nativePath)
{
    return m_drives->toWindows(nativePath);
}

bool PosixFileSystem::fileExists(const QString& path)
{
    const QByteArray h = host(path);
    struct stat st{};
    return !h.isEmpty() && ::stat(h.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::dirExists(const QString& path)
{
    const QByteArray h = host(path);
    struct stat st{};
    return !h.isEmpty() && ::stat(h.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<QList<DirEntry>> PosixFileSystem::listDir(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return std::nullopt;
    UniqueFd dirFd(::open(h.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) {
        // Listing a folder that is not there: the path is missing, as FindFirstFile says.
        if (errno == ENOENT)
            setLastError(winerr::PathNotFound);
        else
            failWithErrno();
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(dirFd.get());
    if (dir == nullptr) {
        failWithErrno();
        return std::nullopt;
    }
    dirFd.release(); // owned by dir now
    QList<DirEntry> entries;
    if (!winpath::isRoot(path)) {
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
        struct stat st{};
        // A symbolic link is listed as a file of its own, never as the folder it may point to, so
        // that walking a tree never leaves it (and never loops).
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
    const QByteArray src = host(from);
    const QByteArray dst = src.isEmpty() ? QByteArray() : host(to);
    if (dst.isEmpty())
        return false;
    if (renameNoReplace(src.constData(), dst.constData()) == 0)
        return true;
    if (errno == EEXIST) {
        setLastError(winerr::AlreadyExists);
        return false;
    }
    if (errno == ENOENT) { // the source, or the folder it should go to
        const int err = errno;
        struct stat source{};
        if (::lstat(src.constData(), &source) != 0)
            return failForPath(src);
        errno = err;
        setLastError(winerr::PathNotFound);
        return false;
    }
    if (errno != EXDEV)
        return failWithErrno();
    // Only a move to another volume needs to know what the source is: a folder cannot be copied.
    struct stat st{};
    if (::lstat(src.constData(), &st) != 0)
        return failWithErrno();
    if (S_ISDIR(st.st_mode)) {
        errno = EXDEV;
        return failWithErrno();
    }
    // Another volume: copy (flushed, under a temporary name), then remove the source.
    if (!copyViaTemp(src, dst, true)) {
        if (lastError() == winerr::FileExists)
            setLastError(winerr::AlreadyExists); // MoveFile's word for an existing target
        return false;
    }
    if (::unlink(src.constData()) != 0)
        return failWithErrno();
    return true;
}

bool PosixFileSystem::copyFile(const QString& from, const QString& to, bool failIfExists)
{
    const QByteArray src = host(from);
    const QByteArray dst = src.isEmpty() ? QByteArray() : host(to);
    return !dst.isEmpty() && copyViaTemp(src, dst, failIfExists);
}

bool PosixFileSystem::deleteFile(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    struct stat st{};
    if (::lstat(h.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        setLastError(winerr::AccessDenied);
        return false;
    }
    return ::unlink(h.constData()) == 0 || failForPath(h);
}

bool PosixFileSystem::createDir(const QString& path)
{
    const QByteArray h = host(path);
    return !h.isEmpty() && (::mkdir(h.constData(), 0777) == 0 || failForPath(h));
}

bool PosixFileSystem::forceDirs(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    for (qsizetype i = 1; i <= h.size(); ++i) {
        if (i < h.size() && h[i] != '/')
            continue;
        const QByteArray part = h.left(i);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return failWithErrno();
    }
    struct stat st{};
    if (::stat(h.constData(), &st) != 0)
        return failWithErrno();
    if (!S_ISDIR(st.st_mode)) {
        setLastError(winerr::AlreadyExists);
        return false;
    }
    return true;
}

bool PosixFileSystem::removeDir(const QString& path)
{
    const QByteArray h = host(path);
    return !h.isEmpty() && (::rmdir(h.constData()) == 0 || failForPath(h));
}

std::optional<quint32> PosixFileSystem::attributes(const QString& path)
{
    const QByteArray h = host(path);
    struct stat st{};
    if (h.isEmpty() || ::stat(h.constData(), &st) != 0) {
        if (!h.isEmpty())
            failForPath(h);
        return std::nullopt;
    }
    quint32 result = 0;
    if (S_ISDIR(st.st_mode)) {
        result |= attr::Directory;
        if ((st.st_mode & 07777) == kPrivateDirMode)
            result |= attr::Hidden | attr::System;
    } else {
        result |= attr::Archive;
        if ((st.st_mode & kWriteBits) == 0)
            result |= attr::ReadOnly;
    }
    // The DOS attributes themselves where the file system keeps them (FAT).
    UniqueFd fd(::open(h.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0)));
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
    const QByteArray h = host(path);
    struct stat st{};
    if (h.isEmpty() || ::stat(h.constData(), &st) != 0)
        return h.isEmpty() ? false : failForPath(h);
    if (S_ISDIR(st.st_mode)) {
        // Hidden + system closes the folder to everyone but its owner. A folder never opens up
        // here: "normal" leaves its permission bits as they are.
        if ((attributes & (attr::Hidden | attr::System)) == 0)
            return true;
        UniqueFd fd(::open(h.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        bool fatDone = false;
        if (fd) {
            __u32 fat = 0;
            if (::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
                fat |= ATTR_HIDDEN | ATTR_SYS;
                fatDone = ::ioctl(fd.get(), FAT_IOCTL_SET_ATTRIBUTES, &fat) == 0;
            }
        }
        // FAT keeps one mode for all its files: there the DOS attributes are the answer.
        return ::chmod(h.constData(), kPrivateDirMode) == 0 || fatDone || failWithErrno();
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & attr::ReadOnly)
        mode &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        mode |= S_IWUSR;
    return mode == (st.st_mode & 07777) || ::chmod(h.constData(), mode) == 0 || failWithErrno();
}

bool PosixFileSystem::clearReadOnly(const QString& path)
{
    // One status query: a lock run asks this of every file it moves.
    const QByteArray h = host(path);
    struct stat st{};
    if (h.isEmpty() || ::stat(h.constData(), &st) != 0)
        return h.isEmpty() ? false : failForPath(h);
    if (S_ISDIR(st.st_mode) || (st.st_mode & kWriteBits) != 0)
        return true;
    return ::chmod(h.constData(), (st.st_mode & 07777) | S_IWUSR) == 0 || failWithErrno();
}

bool PosixFileSystem::startWriteBack(int fileHandle, qint64 offset, qint64 length)
{
    return ::sync_file_range(fileHandle, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE) == 0 ||
           failWithErrno();
}

bool PosixFileSystem::canOpenExclusively(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    UniqueFd fd(::open(h.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd && errno == EWOULDBLOCK) { // somebody holds a lease on it
        setLastError(winerr::SharingViolation);
        return false;
    }
    if (!fd)
        return failForPath(h);
    // A write lease is granted only while no other descriptor of the file is open anywhere.
    if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
        return true;
    }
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
    const QByteArray h = host(path);
    struct stat st{};
    if (h.isEmpty() || ::stat(h.constData(), &st) != 0) {
        if (!h.isEmpty())
            failForPath(h);
        return std::nullopt;
    }
    return FileMeta{st.st_uid, st.st_gid, quint32(st.st_mode & 07777),
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

bool PosixFileSystem::applyFileMeta(const QString& path, const FileMeta& meta)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    bool ok = true;
    if (::chown(h.constData(), meta.owner, meta.group) != 0 && errno != EPERM)
        ok = failForPath(h);
    if (::chmod(h.constData(), mode_t(meta.mode)) != 0)
        ok = failForPath(h);
    qint64 seconds = meta.mtimeNs / 1000000000;
    qint64 nanos = meta.mtimeNs % 1000000000;
    if (nanos < 0) { // before 1970: the seconds round down, the nanoseconds stay positive
        nanos += 1000000000;
        --seconds;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(nanos)}};
    if (::utimensat(AT_FDCWD, h.constData(), times, 0) != 0)
        ok = failWithErrno();
    return ok;
}

bool PosixFileSystem::syncFile(int fileHandle)
{
    return ::fsync(fileHandle) == 0 || failWithErrno();
}

bool PosixFileSystem::syncDir(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    UniqueFd fd(::open(h.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return (fd && ::fsync(fd.get()) == 0) || (fd ? failWithErrno() : failForPath(h));
}

bool PosixFileSystem::createExclusive(const QString& path)
{
    const QByteArray h = host(path);
    if (h.isEmpty())
        return false;
    UniqueFd fd(::open(h.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno == EEXIST) {
        setLastError(winerr::FileExists);
        return false;
    }
    return bool(fd) || failForPath(h);
}

} // namespace platform
