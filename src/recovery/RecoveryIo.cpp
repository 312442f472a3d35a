/*
 * Carries out every content access of backup and recovery by walking from a drive's root folder
 * down with openat, one name per step, and refusing links at each step below the root, so no path
 * is looked up twice. openFolder is the walk itself. openOwnFolder adds a check that the last
 * folder belongs to the effective user and is writable by nobody else. The public methods all
 * start from one of these two. Writes go through writeInto, which fills an unnamed or temporary
 * file, flushes it and only then gives it its final name; errors travel as Windows-style texts
 * into an optional QString.
 */
#include "recovery/RecoveryIo.h"

#include "core/AppState.h"
#include "platform/DriveTable.h"
#include "platform/WinError.h"
#include "platform/posix/FdCopy.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery {

namespace {

using platform::UniqueFd;

// Stores the text only when the caller asked for one and returns false, so callers can fail in one
// statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Must run before anything else can change errno, since the text is read from errno at this
// moment.
bool failErrno(QString* error)
{
    return fail(error, RecoveryIo::errnoText());
}

// Maps a Windows-form name to the host's naming, then to the bytes of the local file name encoding
// that the system calls take.
QByteArray hostName(const QString& windowsName)
{
    return QFile::encodeName(platform::DriveTable::nameToHost(windowsName));
}

// O_NOFOLLOW makes a link under the name fail instead of being followed, and O_DIRECTORY makes any
// non-folder fail, so each step lands only on a real folder.
UniqueFd openDirAt(int dirFd, const QByteArray& name)
{
    return UniqueFd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Everything goes through the open handle, never by path. A chown refused with EPERM is passed
// over, and the file keeps the process's owner.
bool applyMeta(int fd, const platform::FileMeta& meta)
{
    if (::fchown(fd, meta.owner, meta.group) != 0 && errno != EPERM)
        return false;
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops any file type bits
    // from mode.
    if (::fchmod(fd, meta.mode & 07777) != 0)
        return false;
    // Zero means no time to set; openFolder passes zero for the folders it creates.
    if (meta.mtimeNs != 0) {
        // The access time is left alone (UTIME_OMIT); the nanosecond count splits into seconds and
        // rest, e.g. 5000000007 gives 5 s and 7 ns.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(meta.mtimeNs / 1000000000), long(meta.mtimeNs % 1000000000)}};
        if (::futimens(fd, times) != 0)
            return false;
    }
    return true;
}

QByteArray tempName(const QByteArray& name)
{
    // A hidden name beside the target: a dot, at most the first 64 bytes of the name, ".mvtmp" and
    // a random 64-bit number in hex, so "a.jpg" gives ".a.jpg.mvtmp" plus up to 16 hex digits.
    return "." + name.left(64) + ".mvtmp" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// Declared ahead because removeEntry and removeContents call each other for nested folders.
bool removeEntry(int dirFd, const QByteArray& name, QString* error);

// The names in an open folder, without "." and "..".
std::optional<QByteArrayList> namesIn(int dirFd)
{
    // The listing works on a duplicate because closedir closes the handle fdopendir took; dirFd
    // stays open for the caller.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listFd);
    // When fdopendir fails it has not taken the duplicate, so it is closed here.
    if (!dir) {
        ::close(listFd);
        return std::nullopt;
    }
    ::rewinddir(dir);
    QByteArrayList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool removeContents(int dirFd, QString* error)
{
    const std::optional<QByteArrayList> names = namesIn(dirFd);
    if (!names)
        return failErrno(error);
    bool all = true;
    // removeEntry comes first in the && so every entry is tried even after a failure; *error then
    // holds the last failure.
    for (const QByteArray& name : *names)
        all = removeEntry(dirFd, name, error) && all;
    return all;
}

// A file or link goes by itself; a folder is opened without following a link and emptied first.
bool removeEntry(int dirFd, const QByteArray& name, QString* error)
{
    // Without AT_REMOVEDIR this succeeds for files and links but never for folders, so a link to a
    // folder goes itself, not what it points to.
    if (::unlinkat(dirFd, name.constData(), 0) == 0)
        return true;
    // A folder makes unlinkat fail with EISDIR on Linux or EPERM under POSIX; any other error ends
    // here.
    if (errno != EISDIR && errno != EPERM)
        return failErrno(error);
    // Reopened without following links, so a link put under the name after the failed unlink is
    // refused rather than entered.
    const UniqueFd sub = openDirAt(dirFd, name);
    if (!sub)
        return failErrno(error);
    if (!removeContents(sub.get(), error))
        return false;
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || failErrno(error);
}

// Opens the name for reading and accepts it only when fstat on that very handle shows a regular
// file; *meta is filled from the same stat, so it describes the file actually opened.
UniqueFd regularAt(int dirFd, const QString& name, platform::FileMeta* meta, QString* error)
{
    // Non-blocking, so that a pipe planted under the name cannot hold the program; checked below.
    UniqueFd fd(::openat(dirFd, hostName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        failErrno(error);
        return {};
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        failErrno(error);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        // A link, folder, pipe or device all give the same access-denied text.
        fail(error, platform::systemErrorMessage(platform::winerr::AccessDenied));
        return {};
    }
    ::fcntl(fd.get(), F_SETFL, 0);
    // The time in nanoseconds is seconds times 10^9 plus the rest, e.g. tv_sec 5 and tv_nsec 7
    // give 5000000007.
    if (meta)
        *meta = {st.st_uid, st.st_gid, quint32(st.st_mode & 07777),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
    return fd;
}

// AT_SYMLINK_NOFOLLOW counts a link itself; any error other than ENOENT, such as no right to look,
// also counts as an entry being there.
bool entryAt(int dirFd, const QString& name)
{
    struct stat st
    {
    };
    return ::fstatat(dirFd, hostName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

} // namespace

RecoveryIo::RecoveryIo(std::shared_ptr<const platform::DriveTable> drives) : m_drives(std::move(drives)) {}

RecoveryIo RecoveryIo::forState()
{
    return RecoveryIo(core::state().platform->drives);
}

// write may take fewer bytes than asked, so this loops; each call is capped at 1 << 30 bytes, an
// interrupted call is retried, and a return of zero counts as failure so the loop cannot spin.
bool RecoveryIo::writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QString RecoveryIo::errnoText()
{
    return platform::systemErrorMessage(platform::winErrorFromErrno(errno));
}

UniqueFd RecoveryIo::openFolder(const DrivePath& folder, const platform::FileMeta* createAs,
                                QString* error) const
{
    // A drive letter missing from the drive table fails as ENOENT, the same as a missing folder.
    const platform::DriveEntry* drive = m_drives->find(folder.drive);
    if (!drive) {
        errno = ENOENT;
        failErrno(error);
        return {};
    }
    UniqueFd current(
        ::open(QFile::encodeName(drive->hostPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed step empties current, which ends the loop and keeps errno from that step for the
    // error below.
    for (qsizetype i = 0; current && i < folder.names.size(); ++i) {
        const QByteArray name = hostName(folder.names[i]);
        UniqueFd next = openDirAt(current.get(), name);
        // Only a missing folder is made, and only with createAs; a link or file under the name
        // fails the walk.
        if (!next && errno == ENOENT && createAs) {
            // EEXIST is accepted because another process may make the folder in between; the
            // reopen then decides. Mode 0700 holds until applyMeta sets createAs's bits.
            if (::mkdirat(current.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                break;
            next = openDirAt(current.get(), name);
            // Time and size are zero, so no modification time is set; a folder whose attributes
            // cannot be set ends the walk.
            if (next && !applyMeta(next.get(), {createAs->owner, createAs->group, createAs->mode, 0, 0}))
                next.reset();
        }
        current = std::move(next);
    }
    if (!current)
        failErrno(error);
    return current;
}

// Walks to the parent, then opens the leaf; with create a missing leaf is made 0700, which passes
// the owner and mode check below when made by this user.
UniqueFd RecoveryIo::openOwnFolder(const DrivePath& folder, bool create, QString* error) const
{
    UniqueFd parent = openFolder(folder.parent(), nullptr, error);
    if (!parent)
        return {};
    const QByteArray name = hostName(folder.leaf());
    UniqueFd fd = openDirAt(parent.get(), name);
    if (!fd && errno == ENOENT && create && ::mkdirat(parent.get(), name.constData(), 0700) == 0)
        fd = openDirAt(parent.get(), name);
    if (!fd) {
        failErrno(error);
        return {};
    }
    struct stat st
    {
    };
    // Checked on the handle that is returned, so the check and every later use concern the same
    // folder.
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        fail(error, platform::systemErrorMessage(platform::winerr::AccessDenied));
        return {};
    }
    return fd;
}

// The fstat size is only a first check and a reserve hint; maxBytes is checked again on each chunk
// because the file can grow while read. E.g. maxBytes 100000 and a file that grows from 90000 to
// 130000 bytes: 65536, then 130000, fails on the second chunk.
std::optional<QByteArray> RecoveryIo::readFile(const DrivePath& file, qint64 maxBytes, QString* error) const
{
    platform::FileMeta meta;
    const UniqueFd fd = openForRead(file, false, &meta, error);
    if (!fd)
        return std::nullopt;
    if (meta.size > maxBytes) {
        fail(error, platform::systemErrorMessage(platform::winerr::NotEnoughMemory));
        return std::nullopt;
    }
    QByteArray data;
    data.reserve(meta.size);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failErrno(error);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            fail(error, platform::systemErrorMessage(platform::winerr::NotEnoughMemory));
            return std::nullopt;
        }
        data.append(buffer, n);
    }
    return data;
}

// Prefers an unnamed O_TMPFILE in the target folder; where the file system cannot make one, a
// hidden temporary name is created with O_EXCL and O_NOFOLLOW, so an existing entry or link under
// that name fails instead of being opened.
bool RecoveryIo::writeInto(int dirFd, const QString& name, const Producer& produce,
                           const platform::FileMeta* meta, bool replace, QString* error) const
{
    const QByteArray finalName = hostName(name);
    QByteArray named; // the temporary name, when the file system has no unnamed files
    UniqueFd fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd) {
        named = tempName(finalName);
        fd.reset(
            ::openat(dirFd, named.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return failErrno(error);
    }
    // Only a named temporary needs removing; an unnamed file disappears when fd closes.
    const auto dropNamed = [&] {
        if (!named.isEmpty())
            ::unlinkat(dirFd, named.constData(), 0);
    };
    // Content, attributes and fsync all come before any name is given, so the final name only ever
    // points to a complete, flushed file.
    if (!produce(fd.get(), error) || (meta && !applyMeta(fd.get(), *meta)) || ::fsync(fd.get()) != 0) {
        // A failure that left no text gets errno's text; a text the producer set is kept.
        if (error && error->isEmpty())
            failErrno(error);
        dropNamed();
        return false;
    }
    bool placed = false;
    // Unnamed and no replace: platform::fdcopy::linkUnnamed gives the file its final name
    // directly.
    if (named.isEmpty() && !replace) {
        placed = platform::fdcopy::linkUnnamed(fd.get(), dirFd, finalName);
    } else {
        // To replace, an unnamed file first gets a temporary name, since only a rename can take
        // the place of an existing entry.
        if (named.isEmpty()) {
            named = tempName(finalName);
            if (!platform::fdcopy::linkUnnamed(fd.get(), dirFd, named))
                return failErrno(error);
        }
        // renameat replaces whatever holds the name, a link itself rather than its target;
        // RENAME_NOREPLACE makes renameat2 fail with EEXIST when the name is taken.
        placed = replace ? ::renameat(dirFd, named.constData(), dirFd, finalName.constData()) == 0
                         : ::renameat2(dirFd, named.constData(), dirFd, finalName.constData(),
                                       RENAME_NOREPLACE) == 0;
    }
    if (!placed) {
        failErrno(error);
        dropNamed();
        return false;
    }
    ::fsync(dirFd);
    return true;
}

bool RecoveryIo::writeFile(const DrivePath& file, const Producer& produce, const platform::FileMeta* meta,
                           const platform::FileMeta* createFoldersAs, bool replace, QString* error) const
{
    // A path with no names is a drive root and has no leaf to write.
    if (file.names.isEmpty())
        return fail(error, platform::systemErrorMessage(platform::winerr::AccessDenied));
    const UniqueFd folder = openFolder(file.parent(), createFoldersAs, error);
    return folder && writeInto(folder.get(), file.leaf(), produce, meta, replace, error);
}

// No meta and no folder creation: the file keeps the process's owner and the 0600 mode it was made
// with (less any umask bits), and its folder must exist.
bool RecoveryIo::writeFile(const DrivePath& file, const QByteArray& content, bool replace,
                           QString* error) const
{
    return writeFile(
        file,
        [&content](int fd, QString* e) {
            return RecoveryIo::writeAll(fd, content.constData(), content.size()) || failErrno(e);
        },
        nullptr, nullptr, replace, error);
}

bool RecoveryIo::entryExists(const DrivePath& path) const
{
    // A drive root is tested by opening it; anything else by a no-follow stat of the leaf, so an
    // unreachable parent gives false.
    if (path.names.isEmpty())
        return bool(openFolder(path, nullptr, nullptr));
    const UniqueFd folder = openFolder(path.parent(), nullptr, nullptr);
    return folder && entryAt(folder.get(), path.leaf());
}

std::optional<QSet<QString>> RecoveryIo::ownFolderNames(const DrivePath& folder) const
{
    const UniqueFd fd = openOwnFolder(folder, false, nullptr);
    if (!fd)
        return std::nullopt;
    const std::optional<QByteArrayList> names = namesIn(fd.get());
    if (!names)
        return std::nullopt;
    QSet<QString> out;
    out.reserve(names->size());
    for (const QByteArray& name : *names)
        out.insert(platform::DriveTable::nameToWindows(QFile::decodeName(name)));
    return out;
}

bool RecoveryIo::isOwnFolder(const DrivePath& folder, bool create, QString* error) const
{
    return bool(openOwnFolder(folder, create, error));
}

UniqueFd RecoveryIo::openForRead(const DrivePath& file, bool inOwnFolder, platform::FileMeta* meta,
                                 QString* error) const
{
    if (file.names.isEmpty()) {
        fail(error, platform::systemErrorMessage(platform::winerr::AccessDenied));
        return {};
    }
    // With inOwnFolder the owner and mode check and the file's open use the same folder handle.
    const UniqueFd folder =
        inOwnFolder ? openOwnFolder(file.parent(), false, error) : openFolder(file.parent(), nullptr, error);
    if (!folder)
        return {};
    return regularAt(folder.get(), file.leaf(), meta, error);
}

bool RecoveryIo::removeTree(const DrivePath& path, QString* error) const
{
    // A drive root cannot be removed.
    if (path.names.isEmpty())
        return fail(error, platform::systemErrorMessage(platform::winerr::AccessDenied));
    const UniqueFd folder = openFolder(path.parent(), nullptr, error);
    return folder && removeEntry(folder.get(), hostName(path.leaf()), error);
}

} // namespace recovery
