#pragma once

#include "platform/FileSystem.h"
#include "platform/RegistryStore.h"

#include <memory>

// Kills the process (SIGKILL, no clean-up of any kind) at the k-th step that changes a file or the
// records, so that a test can stop a run at every point of it. Steps are counted across the file
// system and the registry; the count so far is printed on exit when the process is not killed.
namespace killswitch {

void arm(qint64 killAt);
qint64 steps();
// Counts one step and dies when it is the chosen one.
void step();

class FileSystem final : public platform::FileSystem
{
public:
    explicit FileSystem(std::unique_ptr<platform::FileSystem> inner) : m_inner(std::move(inner)) {}

    bool fileExists(const QString& p) override { return m_inner->fileExists(p); }
    bool dirExists(const QString& p) override { return m_inner->dirExists(p); }
    std::optional<QList<platform::DirEntry>> listDir(const QString& p) override
    {
        return m_inner->listDir(p);
    }
    bool moveFile(const QString& a, const QString& b) override { return counted(m_inner->moveFile(a, b)); }
    bool copyFile(const QString& a, const QString& b, bool f) override
    {
        return counted(m_inner->copyFile(a, b, f));
    }
    bool deleteFile(const QString& p) override { return counted(m_inner->deleteFile(p)); }
    bool createDir(const QString& p) override { return counted(m_inner->createDir(p)); }
    bool forceDirs(const QString& p) override { return counted(m_inner->forceDirs(p)); }
    bool removeDir(const QString& p) override { return counted(m_inner->removeDir(p)); }
    std::optional<quint32> attributes(const QString& p) override { return m_inner->attributes(p); }
    bool setAttributes(const QString& p, quint32 a) override { return counted(m_inner->setAttributes(p, a)); }
    bool canOpenExclusively(const QString& p) override { return m_inner->canOpenExclusively(p); }
    std::optional<platform::FileMeta> fileMeta(const QString& p) override { return m_inner->fileMeta(p); }
    bool applyFileMeta(const QString& p, const platform::FileMeta& m) override
    {
        return counted(m_inner->applyFileMeta(p, m));
    }
    QString nativePath(const QString& p) override { return m_inner->nativePath(p); }
    QString windowsPath(const QString& p) override { return m_inner->windowsPath(p); }
    bool syncFile(int fd) override { return counted(m_inner->syncFile(fd)); }
    bool syncDir(const QString& p) override { return counted(m_inner->syncDir(p)); }
    bool createExclusive(const QString& p) override { return counted(m_inner->createExclusive(p)); }

private:
    std::unique_ptr<platform::FileSystem> m_inner;

    // Dies right after the step has taken effect (records die right before theirs).
    static bool counted(bool result)
    {
        step();
        return result;
    }
};

class RegistryStore final : public platform::RegistryStore
{
public:
    explicit RegistryStore(std::shared_ptr<platform::RegistryStore> inner) : m_inner(std::move(inner)) {}

    platform::ReadStatus keyStatus(const QString& k) override { return m_inner->keyStatus(k); }
    bool createKey(const QString& k) override
    {
        step();
        return m_inner->createKey(k);
    }
    bool deleteKey(const QString& k) override
    {
        step();
        return m_inner->deleteKey(k);
    }
    platform::ReadResult<QStringList> readSubKeys(const QString& k) override
    {
        return m_inner->readSubKeys(k);
    }
    platform::ReadResult<QStringList> readValueNames(const QString& k) override
    {
        return m_inner->readValueNames(k);
    }
    platform::ReadResult<QList<platform::RegValue>> readValues(const QString& k) override
    {
        return m_inner->readValues(k);
    }
    platform::ReadResult<platform::RegValue> readValue(const QString& k, const QString& n) override
    {
        return m_inner->readValue(k, n);
    }
    bool setValue(const QString& k, const platform::RegValue& v) override
    {
        step();
        return m_inner->setValue(k, v);
    }
    bool deleteValue(const QString& k, const QString& n) override
    {
        step();
        return m_inner->deleteValue(k, n);
    }
    QString lastErrorText() const override { return m_inner->lastErrorText(); }

private:
    std::shared_ptr<platform::RegistryStore> m_inner;
};

} // namespace killswitch
