#pragma once

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

#include <memory>

namespace platform {

// The file services on Linux: Windows-form paths go through the drive table to host paths.
class PosixFileSystem final : public FileSystem
{
public:
    explicit PosixFileSystem(std::shared_ptr<const DriveTable> drives);

    bool fileExists(const QString& path) override;
    bool dirExists(const QString& path) override;
    std::optional<QList<DirEntry>> listDir(const QString& path) override;
    bool moveFile(const QString& from, const QString& to) override;
    bool copyFile(const QString& from, const QString& to, bool failIfExists) override;
    bool deleteFile(const QString& path) override;
    bool createDir(const QString& path) override;
    bool forceDirs(const QString& path) override;
    bool removeDir(const QString& path) override;
    std::optional<quint32> attributes(const QString& path) override;
    bool setAttributes(const QString& path, quint32 attributes) override;
    bool canOpenExclusively(const QString& path) override;
    std::optional<FileMeta> fileMeta(const QString& path) override;
    bool applyFileMeta(const QString& path, const FileMeta& meta) override;
    QString nativePath(const QString& path) override;
    QString windowsPath(const QString& nativePath) override;
    bool syncFile(int fileHandle) override;
    bool syncDir(const QString& path) override;
    bool createExclusive(const QString& path) override;
    bool clearReadOnly(const QString& path) override;
    bool startWriteBack(int fileHandle, qint64 offset, qint64 length) override;

private:
    std::shared_ptr<const DriveTable> m_drives;

    // The host path as bytes for the system calls; empty (and PathNotFound set) when unmapped.
    QByteArray host(const QString& path);
};

} // namespace platform
