/*
 * Wraps a platform::FileSystem and forwards each call to the inner one unless the FaultPlan says
 * that call fails. Methods that only look at a file go through readFails and those that alter one
 * through changeFails, so the plan counts them as separate sequences. A failed call never reaches
 * the inner file system and returns the method's failure value: false, std::nullopt or an empty
 * UniqueFd. Calls on an open handle are described by handle() instead of a path.
 */
#include "FaultyFileSystem.h"

#include "platform/WinError.h"

#include <cerrno>

// The plan is held by reference and must outlive this wrapper.
FaultyFileSystem::FaultyFileSystem(std::unique_ptr<platform::FileSystem> inner, FaultPlan& plan)
    : ForwardingFileSystem(std::move(inner)), m_plan(plan)
{
}

bool FaultyFileSystem::fails(FaultPlan::Access access, const char* function, const QString& path,
                             const QString& other)
{
    // The same "function path -> other" text that the plan's traces record.
    QString what = QString::fromLatin1(function) + u' ' + path;
    if (!other.isEmpty())
        what += QStringLiteral(" -> ") + other;
    if (!m_plan.fails(FaultPlan::Layer::Files, access, what))
        return false;
    // errno is set first because the last error is derived from it; callers can read either one.
    errno = m_plan.fileError();
    platform::setLastError(platform::winErrorFromErrno(errno));
    return true;
}

QString FaultyFileSystem::handle(int fd)
{
    // Handle numbers differ from run to run; the calls of a run must read the same each time.
    return fd >= 0 ? QStringLiteral("(a handle)") : QStringLiteral("(no handle)");
}

bool FaultyFileSystem::fileExists(const QString& p)
{
    // The fault check comes first, so the plan counts the call even when the inner call would have
    // failed anyway.
    return !readFails("fileExists", p) && inner().fileExists(p);
}

bool FaultyFileSystem::dirExists(const QString& p)
{
    return !readFails("dirExists", p) && inner().dirExists(p);
}

std::optional<QList<platform::DirEntry>> FaultyFileSystem::listDir(const QString& p)
{
    // A fault looks to the caller like the inner file system finding nothing.
    return readFails("listDir", p) ? std::nullopt : inner().listDir(p);
}

bool FaultyFileSystem::moveFile(const QString& a, const QString& b)
{
    // Counted once as a change, with both paths in its description.
    return !changeFails("moveFile", a, b) && inner().moveFile(a, b);
}

bool FaultyFileSystem::moveFileOnly(const QString& a, const QString& b)
{
    return !changeFails("moveFileOnly", a, b) && inner().moveFileOnly(a, b);
}

bool FaultyFileSystem::copyFile(const QString& a, const QString& b, bool f)
{
    return !changeFails("copyFile", a, b) && inner().copyFile(a, b, f);
}

bool FaultyFileSystem::deleteFile(const QString& p)
{
    return !changeFails("deleteFile", p) && inner().deleteFile(p);
}

bool FaultyFileSystem::createDir(const QString& p)
{
    return !changeFails("createDir", p) && inner().createDir(p);
}

bool FaultyFileSystem::forceDirs(const QString& p)
{
    return !changeFails("forceDirs", p) && inner().forceDirs(p);
}

bool FaultyFileSystem::removeDir(const QString& p)
{
    return !changeFails("removeDir", p) && inner().removeDir(p);
}

std::optional<quint32> FaultyFileSystem::attributes(const QString& p)
{
    return readFails("attributes", p) ? std::nullopt : inner().attributes(p);
}

bool FaultyFileSystem::setAttributes(const QString& p, quint32 a)
{
    return !changeFails("setAttributes", p) && inner().setAttributes(p, a);
}

bool FaultyFileSystem::canOpenExclusively(const QString& p)
{
    return !readFails("canOpenExclusively", p) && inner().canOpenExclusively(p);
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
    return !changeFails("applyFileMeta", p) && inner().applyFileMeta(p, m);
}

platform::UniqueFd FaultyFileSystem::openForRead(const QString& p)
{
    // A fault yields an empty handle.
    return readFails("openForRead", p) ? platform::UniqueFd() : inner().openForRead(p);
}

platform::UniqueFd FaultyFileSystem::createNew(const QString& p)
{
    return changeFails("createNew", p) ? platform::UniqueFd() : inner().createNew(p);
}

std::optional<platform::FileMeta> FaultyFileSystem::fileMetaOf(int fd)
{
    // Described through handle(fd), so the text does not carry the fd number.
    return readFails("fileMetaOf", handle(fd)) ? std::nullopt : inner().fileMetaOf(fd);
}

bool FaultyFileSystem::applyFileMetaTo(int fd, const platform::FileMeta& m)
{
    return !changeFails("applyFileMetaTo", handle(fd)) && inner().applyFileMetaTo(fd, m);
}

bool FaultyFileSystem::createDirAs(const QString& p, const platform::FileMeta& m)
{
    return !changeFails("createDirAs", p) && inner().createDirAs(p, m);
}

bool FaultyFileSystem::isTrustedFolder(const QString& p)
{
    // A fault makes the folder come back as not trusted.
    return !readFails("isTrustedFolder", p) && inner().isTrustedFolder(p);
}

bool FaultyFileSystem::setModifiedTime(const QString& p, qint64 t)
{
    return !changeFails("setModifiedTime", p) && inner().setModifiedTime(p, t);
}

bool FaultyFileSystem::syncFile(int fd)
{
    // A sync goes through changeFails, so it takes a place in the change count.
    return !changeFails("syncFile", handle(fd)) && inner().syncFile(fd);
}

bool FaultyFileSystem::syncDir(const QString& p)
{
    return !changeFails("syncDir", p) && inner().syncDir(p);
}

bool FaultyFileSystem::createExclusive(const QString& p)
{
    return !changeFails("createExclusive", p) && inner().createExclusive(p);
}

bool FaultyFileSystem::clearReadOnly(const QString& p)
{
    return !changeFails("clearReadOnly", p) && inner().clearReadOnly(p);
}
