#pragma once

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/posix/DriveWalk.h"

#include <memory>

namespace platform {

// The file services on Linux. Every operation walks from a handle of the drive's root folder down to
// the folder that holds its name (DriveWalk: no link followed, nothing outside the drive), then acts
// on that folder handle with the *at calls, or on a handle of the name it opened and checked.
class PosixFileSystem final : public FileSystem
{
public:
    explicit PosixFileSystem(std::shared_ptr<const DriveTable> drives);

    bool fileExists(const QString& path) override;
    bool dirExists(const QString& path) override;
    std::optional<QList<DirEntry>> listDir(const QString& path, bool withSizes = false) override;
    bool moveFile(const QString& from, const QString& to) override;
    bool moveFileOnly(const QString& from, const QString& to) override;
    bool moveFileWritable(const QString& from, const QString& to,
                          const FileIdentity* looked = nullptr) override;
    bool moveFromOwnFolder(const QString& from, const QString& to) override;
    bool copyFile(const QString& from, const QString& to, bool failIfExists) override;
    bool deleteFile(const QString& path) override;
    bool createDir(const QString& path) override;
    bool forceDirs(const QString& path) override;
    bool removeDir(const QString& path) override;
    std::optional<quint32> attributes(const QString& path) override;
    bool setAttributes(const QString& path, quint32 attributes) override;
    bool canOpenExclusively(const QString& path, FileIdentity* identity = nullptr) override;
    std::optional<EntryKind> entryKind(const QString& path) override;
    std::optional<FileMeta> fileMeta(const QString& path) override;
    bool applyFileMeta(const QString& path, const FileMeta& meta) override;
    UniqueFd openForRead(const QString& path) override;
    UniqueFd createNew(const QString& path) override;
    std::optional<FileMeta> fileMetaOf(int fileHandle) override;
    bool applyFileMetaTo(int fileHandle, const FileMeta& meta) override;
    bool createDirAs(const QString& path, const FileMeta& meta) override;
    bool isTrustedFolder(const QString& path) override;
    bool setModifiedTime(const QString& path, qint64 mtimeNs) override;
    QString nativePath(const QString& path) override;
    QString windowsPath(const QString& nativePath) override;
    bool syncFile(int fileHandle) override;
    bool syncDir(const QString& path) override;
    bool createExclusive(const QString& path) override;
    bool clearReadOnly(const QString& path) override;
    bool startWriteBack(int fileHandle, qint64 offset, qint64 length) override;

private:
    std::shared_ptr<const DriveTable> m_drives;
    DriveWalk m_walk;

    enum class MoveWhat { Anything, FileOnly, WritableFile };
    bool move(const QString& from, const QString& to, MoveWhat what, const FileIdentity* looked = nullptr,
              bool ownFolderAsItIs = false);
};

} // namespace platform
