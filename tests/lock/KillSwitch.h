#pragma once

#include "platform/ForwardingFileSystem.h"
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

// Counts every call that changes a file; everything else goes straight through.
class FileSystem final : public platform::ForwardingFileSystem
{
public:
    explicit FileSystem(std::unique_ptr<platform::FileSystem> inner) : ForwardingFileSystem(std::move(inner))
    {
    }

    bool moveFile(const QString& a, const QString& b) override { return counted(inner().moveFile(a, b)); }
    bool moveFileOnly(const QString& a, const QString& b) override
    {
        return counted(inner().moveFileOnly(a, b));
    }
    bool copyFile(const QString& a, const QString& b, bool f) override
    {
        return counted(inner().copyFile(a, b, f));
    }
    bool deleteFile(const QString& p) override { return counted(inner().deleteFile(p)); }
    bool createDir(const QString& p) override { return counted(inner().createDir(p)); }
    bool forceDirs(const QString& p) override { return counted(inner().forceDirs(p)); }
    bool removeDir(const QString& p) override { return counted(inner().removeDir(p)); }
    bool setAttributes(const QString& p, quint32 a) override { return counted(inner().setAttributes(p, a)); }
    bool applyFileMeta(const QString& p, const platform::FileMeta& m) override
    {
        return counted(inner().applyFileMeta(p, m));
    }
    platform::UniqueFd createNew(const QString& p) override
    {
        platform::UniqueFd fd = inner().createNew(p);
        step();
        return fd;
    }
    bool applyFileMetaTo(int fd, const platform::FileMeta& m) override
    {
        return counted(inner().applyFileMetaTo(fd, m));
    }
    bool createDirAs(const QString& p, const platform::FileMeta& m) override
    {
        return counted(inner().createDirAs(p, m));
    }
    bool setModifiedTime(const QString& p, qint64 t) override
    {
        return counted(inner().setModifiedTime(p, t));
    }
    bool syncFile(int fd) override { return counted(inner().syncFile(fd)); }
    bool syncDir(const QString& p) override { return counted(inner().syncDir(p)); }
    bool createExclusive(const QString& p) override { return counted(inner().createExclusive(p)); }

private:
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
