/*
 * Hands each virtual call of FileSystem straight to an inner file system, so a subclass overrides
 * only the calls it watches or fails. The inner one is either borrowed by reference or owned
 * through a unique_ptr, and every forward goes through m_inner either way. moveFileWritable and
 * moveFromOwnFolder are left to the base, so they reach the inner file system as this object's own
 * clearReadOnly and moveFileOnly calls, which a subclass can intercept.
 */
#pragma once

#include "platform/FileSystem.h"

#include <memory>

namespace platform {

// A file system that hands every call to another one: the base of wrappers that watch, count or
// fail some calls (tests, fault injection) and leave the rest alone.
class ForwardingFileSystem : public FileSystem
{
public:
    // Borrows inner: the caller must keep it alive for as long as this wrapper is used.
    explicit ForwardingFileSystem(FileSystem& inner) : m_inner(inner) {}
    // Takes ownership. m_owned is declared before m_inner, so it is set first and m_inner can bind
    // to *m_owned; swapping the two fields would bind the reference before the pointer holds
    // anything.
    explicit ForwardingFileSystem(std::unique_ptr<FileSystem> inner)
        : m_owned(std::move(inner)), m_inner(*m_owned)
    {
    }

    bool fileExists(const QString& p) override { return m_inner.fileExists(p); }
    bool dirExists(const QString& p) override { return m_inner.dirExists(p); }
    std::optional<QList<DirEntry>> listDir(const QString& p, bool withSizes = false) override
    {
        return m_inner.listDir(p, withSizes);
    }
    bool moveFile(const QString& a, const QString& b) override { return m_inner.moveFile(a, b); }
    bool moveFileOnly(const QString& a, const QString& b) override { return m_inner.moveFileOnly(a, b); }
    // moveFileWritable is left to the base: it makes the two single calls, which a wrapper watches.
    bool copyFile(const QString& a, const QString& b, bool f) override { return m_inner.copyFile(a, b, f); }
    bool deleteFile(const QString& p) override { return m_inner.deleteFile(p); }
    bool createDir(const QString& p) override { return m_inner.createDir(p); }
    bool forceDirs(const QString& p) override { return m_inner.forceDirs(p); }
    bool removeDir(const QString& p) override { return m_inner.removeDir(p); }
    std::optional<quint32> attributes(const QString& p) override { return m_inner.attributes(p); }
    bool setAttributes(const QString& p, quint32 a) override { return m_inner.setAttributes(p, a); }
    // The default argument repeats the base's, since a call through a FileSystem pointer takes its
    // default from the base declaration.
    bool canOpenExclusively(const QString& p, FileIdentity* identity = nullptr) override
    {
        return m_inner.canOpenExclusively(p, identity);
    }
    // The base's lookAt also lands here, then reads the thread's last error that the inner call
    // set.
    std::optional<EntryKind> entryKind(const QString& p) override { return m_inner.entryKind(p); }
    std::optional<FileMeta> fileMeta(const QString& p) override { return m_inner.fileMeta(p); }
    bool applyFileMeta(const QString& p, const FileMeta& m) override { return m_inner.applyFileMeta(p, m); }
    UniqueFd openForRead(const QString& p) override { return m_inner.openForRead(p); }
    UniqueFd createNew(const QString& p) override { return m_inner.createNew(p); }
    std::optional<FileMeta> fileMetaOf(int fd) override { return m_inner.fileMetaOf(fd); }
    bool applyFileMetaTo(int fd, const FileMeta& m) override { return m_inner.applyFileMetaTo(fd, m); }
    bool createDirAs(const QString& p, const FileMeta& m) override { return m_inner.createDirAs(p, m); }
    bool isTrustedFolder(const QString& p) override { return m_inner.isTrustedFolder(p); }
    bool setModifiedTime(const QString& p, qint64 t) override { return m_inner.setModifiedTime(p, t); }
    QString nativePath(const QString& p) override { return m_inner.nativePath(p); }
    QString windowsPath(const QString& p) override { return m_inner.windowsPath(p); }
    bool syncFile(int fd) override { return m_inner.syncFile(fd); }
    bool syncDir(const QString& p) override { return m_inner.syncDir(p); }
    bool createExclusive(const QString& p) override { return m_inner.createExclusive(p); }
    // Runs the inner file system's own clearReadOnly, so a subclass that watches attributes or
    // setAttributes sees no calls from it.
    bool clearReadOnly(const QString& p) override { return m_inner.clearReadOnly(p); }
    bool startWriteBack(int fd, qint64 offset, qint64 length) override
    {
        return m_inner.startWriteBack(fd, offset, length);
    }

protected:
    // Lets a subclass reach the inner file system directly, past its own overrides.
    FileSystem& inner() { return m_inner; }

private:
    // Null when the wrapper was built on a borrowed reference.
    std::unique_ptr<FileSystem> m_owned;
    FileSystem& m_inner;
};

} // namespace platform
