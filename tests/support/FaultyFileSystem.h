#pragma once

#include "platform/ForwardingFileSystem.h"

#include <QMutex>

#include <functional>
#include <memory>

namespace core {
struct AppState;
}

// A file layer that fails the calls a rule picks, as a full, failing or read-only disk would: the
// call sets errno and the thread's last error (in Windows terms) as the layer does, returns false or
// an empty answer, and does nothing. Everything else goes to the layer inside. Names and hints
// (nativePath, windowsPath, startWriteBack) are never failed. Content is written through the handle
// createNew gives, outside the layer: a write that fails shows as the flush (syncFile) that fails.
class FaultyFileSystem final : public platform::ForwardingFileSystem
{
public:
    enum class Op { Read, Write };
    struct Call
    {
        Op op = Op::Read;
        const char* function = ""; // "moveFileOnly", "entryKind", ...
        QString path;              // "(a handle)" for a call on a handle
        QString other;             // the target of a move or a copy
    };
    // The errno value the call fails with; 0 lets it through.
    using Rule = std::function<int(const Call& call)>;

    explicit FaultyFileSystem(std::unique_ptr<platform::FileSystem> inner);
    // Puts a faulty layer around the state's file layer; the state owns it.
    static FaultyFileSystem& install(core::AppState& state);

    void setRule(Rule rule);
    // Fails one call of a function on a path with an errno value: the next one, or the one after
    // the given number of such calls went through.
    void failOnce(const char* function, const QString& path, int error, int after = 0);

    bool fileExists(const QString& p) override;
    bool dirExists(const QString& p) override;
    std::optional<QList<platform::DirEntry>> listDir(const QString& p, bool withSizes = false) override;
    bool moveFile(const QString& a, const QString& b) override;
    bool moveFileOnly(const QString& a, const QString& b) override;
    bool copyFile(const QString& a, const QString& b, bool f) override;
    bool deleteFile(const QString& p) override;
    bool createDir(const QString& p) override;
    bool forceDirs(const QString& p) override;
    bool removeDir(const QString& p) override;
    std::optional<quint32> attributes(const QString& p) override;
    bool setAttributes(const QString& p, quint32 a) override;
    bool canOpenExclusively(const QString& p, platform::FileIdentity* identity = nullptr) override;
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
    QMutex m_mutex;
    Rule m_rule;

    // True, with errno and the last error set, when the rule fails this call.
    bool fails(Op op, const char* function, const QString& path, const QString& other = QString());
    bool writeFails(const char* function, const QString& path, const QString& other = QString())
    {
        return fails(Op::Write, function, path, other);
    }
    bool readFails(const char* function, const QString& path) { return fails(Op::Read, function, path); }
    static QString handle(int fd);
};
