/*
 * Wraps a file layer so a test can make chosen calls fail as a real disk would, and forwards every
 * other call unchanged. Each override first asks fails(), through readFails or writeFails, which
 * hands the current rule a Call with the operation kind, the function name, the path and any
 * second path. A nonzero answer sets errno and the platform's last error. The call then returns
 * false, nullopt or an empty handle without reaching the inner layer. The rule is held under a
 * mutex, so setRule may run while other threads use the layer. install swaps the wrapper into
 * AppState and returns a reference for setting rules later.
 */
#include "support/FaultyFileSystem.h"

#include "core/AppState.h"
#include "platform/WinError.h"

#include <cerrno>

FaultyFileSystem::FaultyFileSystem(std::unique_ptr<platform::FileSystem> inner)
    : ForwardingFileSystem(std::move(inner))
{
}

FaultyFileSystem& FaultyFileSystem::install(core::AppState& state)
{
    // The state's current file layer moves inside the new one, so calls let through still go where
    // they went before. state.platform->files is empty until the wrapper is put back in its place.
    auto faulty = std::make_unique<FaultyFileSystem>(std::move(state.platform->files));
    // The reference is taken before the move, because faulty is empty afterwards. It stays valid
    // as long as the state keeps the wrapper.
    FaultyFileSystem& installed = *faulty;
    state.platform->files = std::move(faulty);
    return installed;
}

void FaultyFileSystem::setRule(Rule rule)
{
    QMutexLocker lock(&m_mutex);
    m_rule = std::move(rule);
}

void FaultyFileSystem::failOnce(const char* function, const QString& path, int error, int after)
{
    // left counts the matching calls still to pass, and mutable lets the stored copy of the rule
    // keep that count between calls. With after = 2, the first two matches see left 2 and 1 and
    // pass. The third sees 0 and fails with error. left is then -1, so every later call passes.
    setRule([name = QString::fromLatin1(function), path, error, left = after](const Call& call) mutable {
        // Only the function name and the path decide a match. The operation kind and the second
        // path of a move or copy are ignored.
        if (left < 0 || name != QLatin1String(call.function) || path != call.path)
            return 0;
        return left-- == 0 ? error : 0;
    });
}

bool FaultyFileSystem::fails(Op op, const char* function, const QString& path, const QString& other)
{
    int error = 0;
    {
        QMutexLocker lock(&m_mutex);
        // The rule runs with the mutex held, so it must not call setRule or go through this layer,
        // or the same lock is taken twice.
        error = m_rule ? m_rule({op, function, path, other}) : 0;
    }
    if (error == 0)
        return false;
    // Both errno and the Windows-style last error are set, so callers reading either see the same
    // cause as from a real failure.
    errno = error;
    platform::setLastError(platform::winErrorFromErrno(error));
    return true;
}

// Calls on a handle are matched by this text. A rule for fileMetaOf, applyFileMetaTo or syncFile
// therefore names "(a handle)" as its path, not a file.
QString FaultyFileSystem::handle(int fd)
{
    // Handle numbers differ from run to run; the calls of a run must read the same each time.
    return fd >= 0 ? QStringLiteral("(a handle)") : QStringLiteral("(no handle)");
}

bool FaultyFileSystem::fileExists(const QString& p)
{
    // A failed check answers false, as if the file were absent. Because && stops at the first
    // false, the inner layer is not asked.
    return !readFails("fileExists", p) && inner().fileExists(p);
}

bool FaultyFileSystem::dirExists(const QString& p)
{
    return !readFails("dirExists", p) && inner().dirExists(p);
}

std::optional<QList<platform::DirEntry>> FaultyFileSystem::listDir(const QString& p, bool withSizes)
{
    return readFails("listDir", p) ? std::nullopt : inner().listDir(p, withSizes);
}

bool FaultyFileSystem::moveFile(const QString& a, const QString& b)
{
    // For moves and copies the target goes to the rule as other, and the source goes as the path.
    return !writeFails("moveFile", a, b) && inner().moveFile(a, b);
}

bool FaultyFileSystem::moveFileOnly(const QString& a, const QString& b)
{
    return !writeFails("moveFileOnly", a, b) && inner().moveFileOnly(a, b);
}

bool FaultyFileSystem::copyFile(const QString& a, const QString& b, bool f)
{
    return !writeFails("copyFile", a, b) && inner().copyFile(a, b, f);
}

bool FaultyFileSystem::deleteFile(const QString& p)
{
    return !writeFails("deleteFile", p) && inner().deleteFile(p);
}

bool FaultyFileSystem::createDir(const QString& p)
{
    return !writeFails("createDir", p) && inner().createDir(p);
}

bool FaultyFileSystem::forceDirs(const QString& p)
{
    return !writeFails("forceDirs", p) && inner().forceDirs(p);
}

bool FaultyFileSystem::removeDir(const QString& p)
{
    return !writeFails("removeDir", p) && inner().removeDir(p);
}

std::optional<quint32> FaultyFileSystem::attributes(const QString& p)
{
    return readFails("attributes", p) ? std::nullopt : inner().attributes(p);
}

bool FaultyFileSystem::setAttributes(const QString& p, quint32 a)
{
    return !writeFails("setAttributes", p) && inner().setAttributes(p, a);
}

bool FaultyFileSystem::canOpenExclusively(const QString& p, platform::FileIdentity* identity)
{
    return !readFails("canOpenExclusively", p) && inner().canOpenExclusively(p, identity);
}

std::optional<platform::EntryKind> FaultyFileSystem::entryKind(const QString& p)
{
    return readFails("entryKind", p) ? std::nullopt : inner().entryKind(p);
}

std::optional<platform::FileMeta> FaultyFileSystem::fileMeta(const QString& p)
{
    return readFails("fileMeta", p) ? std::nullopt : inner().fileMeta(p);
}

bool FaultyFileSystem::applyFileMeta(const QString& p, const platform::FileMeta& m)
{
    return !writeFails("applyFileMeta", p) && inner().applyFileMeta(p, m);
}

platform::UniqueFd FaultyFileSystem::openForRead(const QString& p)
{
    // A failed open returns a default-constructed UniqueFd, the layer's empty handle.
    return readFails("openForRead", p) ? platform::UniqueFd() : inner().openForRead(p);
}

platform::UniqueFd FaultyFileSystem::createNew(const QString& p)
{
    return writeFails("createNew", p) ? platform::UniqueFd() : inner().createNew(p);
}

std::optional<platform::FileMeta> FaultyFileSystem::fileMetaOf(int fd)
{
    return readFails("fileMetaOf", handle(fd)) ? std::nullopt : inner().fileMetaOf(fd);
}

bool FaultyFileSystem::applyFileMetaTo(int fd, const platform::FileMeta& m)
{
    return !writeFails("applyFileMetaTo", handle(fd)) && inner().applyFileMetaTo(fd, m);
}

bool FaultyFileSystem::createDirAs(const QString& p, const platform::FileMeta& m)
{
    return !writeFails("createDirAs", p) && inner().createDirAs(p, m);
}

bool FaultyFileSystem::isTrustedFolder(const QString& p)
{
    return !readFails("isTrustedFolder", p) && inner().isTrustedFolder(p);
}

bool FaultyFileSystem::setModifiedTime(const QString& p, qint64 t)
{
    return !writeFails("setModifiedTime", p) && inner().setModifiedTime(p, t);
}

bool FaultyFileSystem::syncFile(int fd)
{
    return !writeFails("syncFile", handle(fd)) && inner().syncFile(fd);
}

bool FaultyFileSystem::syncDir(const QString& p)
{
    return !writeFails("syncDir", p) && inner().syncDir(p);
}

bool FaultyFileSystem::createExclusive(const QString& p)
{
    return !writeFails("createExclusive", p) && inner().createExclusive(p);
}

bool FaultyFileSystem::clearReadOnly(const QString& p)
{
    return !writeFails("clearReadOnly", p) && inner().clearReadOnly(p);
}
