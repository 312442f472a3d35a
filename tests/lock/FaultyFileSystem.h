#pragma once

#include "FaultPlan.h"

#include "platform/ForwardingFileSystem.h"

// A file layer that asks a FaultPlan before every call that changes a file or reads one, and fails
// the call the plan picks as the layer fails one: errno and the thread's last error (Windows terms)
// set, false or an empty answer returned, nothing done. Names and hints (nativePath, windowsPath,
// startWriteBack) are neither counted nor failed. Content is written through the handle createNew
// gives, outside the layer: a write that fails shows as the flush (syncFile) that fails.
class FaultyFileSystem final : public platform::ForwardingFileSystem
{
public:
    FaultyFileSystem(std::unique_ptr<platform::FileSystem> inner, FaultPlan& plan);

    bool fileExists(const QString& p) override;
    bool dirExists(const QString& p) override;
    std::optional<QList<platform::DirEntry>> listDir(const QString& p) override;
    bool moveFile(const QString& a, const QString& b) override;
    bool moveFileOnly(const QString& a, const QString& b) override;
    bool copyFile(const QString& a, const QString& b, bool f) override;
    bool deleteFile(const QString& p) override;
    bool createDir(const QString& p) override;
    bool forceDirs(const QString& p) override;
    bool removeDir(const QString& p) override;
    std::optional<quint32> attributes(const QString& p) override;
    bool setAttributes(const QString& p, quint32 a) override;
    bool canOpenExclusively(const QString& p) override;
    std::optional<platform::EntryKind> entryKind(const QString& p) override;
    std::optional<platform::FileMeta> fileMeta(const QString& p) override;
    bool applyFileMeta(const QString& p, const platform::FileMeta& m) override;
    platform::UniqueFd openForRead(const QString& p) override;
    platform::UniqueFd createNew(const QString& p) override;
    std::optional<platform::FileMeta> fileMetaOf(int fd) override;
    bool applyFileMetaTo(int fd, const platform::FileMeta& m) override;
    bool createDirAs(const QString& p, const platform::FileMeta& m) override;
    bool isTrustedFolder(const QString& p) override;
    bool setModifiedTime(const QString& p, qint64 t) override;
    bool syncFile(int fd) override;
    bool syncDir(const QString& p) override;
    bool createExclusive(const QString& p) override;
    bool clearReadOnly(const QString& p) override;

private:
    FaultPlan& m_plan;

    // True, with the error set, when the plan fails this call.
    bool fails(FaultPlan::Access access, const char* function, const QString& path,
               const QString& other = QString());
    bool changeFails(const char* function, const QString& path, const QString& other = QString())
    {
        return fails(FaultPlan::Access::Change, function, path, other);
    }
    bool readFails(const char* function, const QString& path)
    {
        return fails(FaultPlan::Access::Read, function, path);
    }
    static QString handle(int fd);
};
