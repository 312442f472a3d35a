#include "platform/posix/DriveWalk.h"

#include "platform/WinError.h"
#include "platform/WinPath.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> s_fallback{false};

// A drive root opened a moment ago is used again: a lock or unlock run walks from the same root for
// every file. Only for a short while, so that a drive mounted anew is seen soon; per thread, so that
// no lock is needed. The table is the administrator's; nothing a user can change is kept here.
constexpr qint64 kRootReuseNs = 1000000000;

struct CachedRoot
{
    QString hostPath;
    UniqueFd fd;
    qint64 openedNs = 0;
};
thread_local CachedRoot t_root;

// The folders that hold the last few names walked to, within a FolderReuse scope (see there), and
// only as briefly as the root.
struct CachedFolder
{
    QString hostPath;
    QByteArray relative;
    std::shared_ptr<const UniqueFd> fd;
    bool ownedAlone = false;
    qint64 openedNs = 0;
};
constexpr size_t kKeptFolders = 4;
thread_local std::array<CachedFolder, kKeptFolders> t_folders;
thread_local int t_reuseDepth = 0;
thread_local size_t t_nextFolder = 0;

qint64 monotonicNs()
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sets the last error of a walk that failed: a link or an escape on the way is a refusal, a missing
// name on the way a missing path.
void failWalk()
{
    switch (errno) {
    case ELOOP:
    case EXDEV:
        setLastError(winerr::AccessDenied);
        break;
    case ENOENT:
    case ENOTDIR:
        setLastError(winerr::PathNotFound);
        break;
    default:
        failWithErrno();
    }
}

// One name at a time, each opened without following a link and checked to be a folder.
UniqueFd walkByName(int dirFd, const QByteArray& relative, int flags)
{
    const QList<QByteArray> names = relative.split('/');
    UniqueFd current;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const int base = current ? current.get() : dirFd;
        UniqueFd next(::openat(base, names.at(i).constData(),
                               (last ? flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return {};
        struct stat st
        {
        };
        if (::fstat(next.get(), &st) != 0)
            return {};
        if (!S_ISDIR(st.st_mode)) {
            errno = ELOOP;
            return {};
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

DriveWalk::DriveWalk(std::shared_ptr<const DriveTable> drives) : m_drives(std::move(drives)) {}

bool DriveWalk::usesFallback()
{
    return s_fallback.load();
}

void DriveWalk::forceFallback(bool on)
{
    s_fallback = on;
    forgetFolders();
}

void DriveWalk::beginFolderReuse()
{
    ++t_reuseDepth;
}

void DriveWalk::endFolderReuse()
{
    if (--t_reuseDepth == 0)
        forgetFolders();
}

void DriveWalk::forgetFolders()
{
    for (CachedFolder& kept : t_folders)
        kept = CachedFolder();
}

UniqueFd DriveWalk::openBeneath(int dirFd, const QByteArray& relative, int flags)
{
    if (relative.isEmpty())
        return UniqueFd(::openat(dirFd, ".", flags | O_DIRECTORY | O_CLOEXEC));
#ifdef SYS_openat2
    if (!s_fallback.load()) {
        struct open_how how
        {
        };
        how.flags = quint64(flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = int(::syscall(SYS_openat2, dirFd, relative.constData(), &how, sizeof how));
            if (fd >= 0)
                return UniqueFd(fd);
            if (errno != EAGAIN) // EAGAIN: a rename elsewhere raced the lookup; it is safe to retry
                break;
        }
        if (errno != ENOSYS)
            return {};
        s_fallback = true;
    }
#endif
    return walkByName(dirFd, relative, flags);
}

std::optional<DriveWalk::Split> DriveWalk::split(const QString& path) const
{
    // Every file operation comes here: the usual path (a letter drive, with or without the long
    // prefix) is taken apart without copies.
    QString copy;
    QStringView bare(path);
    if (bare.startsWith(u"\\\\?\\") && bare.size() >= 6 && bare[5] == u':')
        bare = bare.mid(4);
    else if (winpath::startsWithTwoBackslashes(path))
        bare = copy = winpath::withoutLongPrefix(path);
    const qsizetype driveSize = winpath::drivePartLength(bare);
    const bool letter = driveSize == 2 && bare[1] == u':';
    const DriveEntry* entry = driveSize == 0 ? nullptr
                              : letter       ? m_drives->findLetter(bare[0])
                                             : m_drives->find(bare.left(driveSize).toString());
    if (entry == nullptr) {
        setLastError(driveSize == 0 ? winerr::PathNotFound : winerr::InvalidDrive);
        return std::nullopt;
    }
    Split result{entry->hostPath, {}};
    QStringView rest = bare.mid(driveSize);
    if (rest.isEmpty() || rest == u"\\")
        return result;
    if (rest.front() != u'\\') { // "D:name" is relative to a current folder, which we never have
        setLastError(winerr::InvalidName);
        return std::nullopt;
    }
    rest = rest.mid(1);
    if (rest.endsWith(u'\\'))
        rest.chop(1);
    for (const QStringView name : rest.tokenize(u'\\')) {
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
            name.contains(QChar())) {
            setLastError(winerr::InvalidName);
            return std::nullopt;
        }
    }
    // Plain ASCII is its own host form.
    result.relative.resize(rest.size());
    char* out = result.relative.data();
    bool ascii = true;
    for (const QChar c : rest) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        *out++ = u == winpath::Sep ? '/' : char(u);
    }
    if (ascii) {
        result.lastName = result.relative.lastIndexOf('/') + 1;
        return result;
    }
    // The separators first: a name may hold a backslash of its own (in its Windows form a character
    // of the private area), never a slash.
    QString host = rest.toString();
    host.replace(winpath::Sep, u'/');
    result.relative = QFile::encodeName(DriveTable::nameToHost(host));
    result.lastName = result.relative.lastIndexOf('/') + 1;
    return result;
}

int DriveWalk::sharedRoot(const QString& hostPath) const
{
    const qint64 now = monotonicNs();
    if (!t_root.fd || t_root.hostPath != hostPath || now - t_root.openedNs > kRootReuseNs) {
        t_root.fd.reset(::open(QFile::encodeName(hostPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        t_root.hostPath = hostPath;
        t_root.openedNs = now;
        if (!t_root.fd) {
            if (errno == ENOENT)
                setLastError(winerr::PathNotFound);
            else
                failWithErrno();
        }
    }
    return t_root.fd.get();
}

UniqueFd DriveWalk::openRoot(const QString& hostPath, int flags) const
{
    const int root = sharedRoot(hostPath);
    if (root < 0)
        return {};
    UniqueFd fd(::openat(root, ".", flags | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        failWithErrno();
    return fd;
}

std::optional<WalkedPath> DriveWalk::parentOf(const QString& path) const
{
    const std::optional<Split> s = split(path);
    if (!s)
        return std::nullopt;
    if (s->relative.isEmpty()) {
        UniqueFd root = openRoot(s->drive, O_PATH);
        if (!root)
            return std::nullopt;
        return WalkedPath{FolderHandle(std::move(root)), QByteArray(), true};
    }
    const QByteArrayView parent(s->relative.constData(), std::max<qsizetype>(s->lastName - 1, 0));
    const qint64 now = monotonicNs();
    const bool reuse = t_reuseDepth > 0;
    if (reuse) {
        for (const CachedFolder& kept : t_folders) {
            if (kept.fd && now - kept.openedNs <= kRootReuseNs && QByteArrayView(kept.relative) == parent &&
                kept.hostPath == s->drive)
                return WalkedPath{FolderHandle(kept.fd), s->name(), false, kept.ownedAlone};
        }
    }
    const int root = sharedRoot(s->drive);
    if (root < 0)
        return std::nullopt;
    const QByteArray relative = parent.toByteArray();
    UniqueFd folder = openBeneath(root, relative, O_PATH);
    if (!folder) {
        failWalk();
        return std::nullopt;
    }
    // Only the owner of a folder (or the administrator) can change its owner or mode: what is true
    // when it is opened stays true while it is held.
    struct stat st
    {
    };
    const bool ownedAlone = ::fstat(folder.get(), &st) == 0 && S_ISDIR(st.st_mode) &&
                            st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    FolderHandle handle(std::move(folder));
    if (reuse) {
        t_folders[t_nextFolder] = CachedFolder{s->drive, relative, handle.shared(), ownedAlone, now};
        t_nextFolder = (t_nextFolder + 1) % kKeptFolders;
    }
    return WalkedPath{std::move(handle), s->name(), false, ownedAlone};
}

UniqueFd DriveWalk::openFolder(const QString& path, int flags) const
{
    const std::optional<Split> s = split(path);
    if (!s)
        return {};
    if (s->relative.isEmpty())
        return openRoot(s->drive, flags);
    const int root = sharedRoot(s->drive);
    if (root < 0)
        return {};
    UniqueFd folder = openBeneath(root, s->relative, flags);
    if (!folder)
        failWalk();
    return folder;
}

} // namespace platform
