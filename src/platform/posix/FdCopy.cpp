#include "platform/posix/FdCopy.h"

#include "platform/UniqueFd.h"
#include "platform/WinError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform::fdcopy {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Copies the open file src into dst (both open), through the kernel where it can.
bool copyContent(int src, int dst, off_t size)
{
    off_t left = size;
    while (left > 0) {
        const ssize_t n =
            ::copy_file_range(src, nullptr, dst, nullptr, size_t(std::min<off_t>(left, 1 << 30)), 0);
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

QByteArray tempName()
{
    static std::atomic<quint64> s_counter{0};
    return ".~mv" + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(++s_counter) + ".tmp";
}

} // namespace

int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName)
{
#ifdef SYS_renameat2
    const int rc = int(::syscall(SYS_renameat2, fromDir, fromName, toDir, toName, RENAME_NOREPLACE));
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
        return rc;
#endif
    if (::linkat(fromDir, fromName, toDir, toName, 0) == 0)
        return ::unlinkat(fromDir, fromName, 0);
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return -1;
    struct stat st
    {
    };
    if (::fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, fromName, toDir, toName);
}

bool linkUnnamed(int fd, int dirFd, const QByteArray& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the descriptor's /proc link serves everyone else.
    if (::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool copyBeside(int src, const struct stat& st, int toDir, const QByteArray& toName, bool failIfExists,
                CopyTemp temp)
{
    struct stat target
    {
    };
    if (::fstatat(toDir, toName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        if (failIfExists) {
            setLastError(winerr::FileExists);
            return false;
        }
        // As on Windows: a read-only file or a folder is never replaced by a copy.
        if (S_ISDIR(target.st_mode) || (S_ISREG(target.st_mode) && (target.st_mode & kWriteBits) == 0)) {
            setLastError(winerr::AccessDenied);
            return false;
        }
    }
    // A copy that must not replace anything stays unnamed until it is complete, then takes its name
    // in one step that fails on a taken name.
    QByteArray named;
    UniqueFd dst;
    if (failIfExists)
        dst.reset(::openat(toDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!dst && failIfExists && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return failWithErrno();
    if (!dst && temp == CopyTemp::UnnamedOnly) {
        // A named copy could outlive a run that dies halfway, in a folder that may be a user's: the
        // move between these volumes is refused, as Windows refuses one it may not copy.
        setLastError(winerr::NotSameDevice);
        return false;
    }
    if (!dst) {
        named = tempName();
        dst.reset(
            ::openat(toDir, named.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!dst)
            return failWithErrno();
    }
    const auto dropNamed = [&] {
        if (!named.isEmpty())
            ::unlinkat(toDir, named.constData(), 0);
    };
    bool ok = copyContent(src, dst.get(), st.st_size) && ::fsync(dst.get()) == 0;
    const int saved = errno;
    if (ok) {
        (void)::fchown(dst.get(), st.st_uid, st.st_gid);
        (void)::fchmod(dst.get(), st.st_mode & 07777); // after the owner: chown clears set-id bits
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(dst.get(), times);
    }
    if (!ok) {
        dropNamed();
        errno = saved;
        return failWithErrno();
    }
    int rc = 0;
    if (named.isEmpty())
        rc = linkUnnamed(dst.get(), toDir, toName) ? 0 : -1;
    else
        rc = failIfExists ? renameNoReplace(toDir, named.constData(), toDir, toName.constData())
                          : ::renameat(toDir, named.constData(), toDir, toName.constData());
    if (rc != 0) {
        const int err = errno;
        dropNamed();
        setLastError(err == EEXIST ? winerr::FileExists : winErrorFromErrno(err));
        return false;
    }
    return true;
}

} // namespace platform::fdcopy
