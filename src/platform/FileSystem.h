#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// Windows file attribute bits, as the program reads and sets them.
namespace attr {
inline constexpr quint32 ReadOnly = 0x1;
inline constexpr quint32 Hidden = 0x2;
inline constexpr quint32 System = 0x4;
inline constexpr quint32 Directory = 0x10;
inline constexpr quint32 Archive = 0x20;
inline constexpr quint32 Normal = 0x80;
} // namespace attr

struct DirEntry
{
    QString name;
    bool isDir = false;
    qint64 size = 0;
};

// Who owns a file and how it may be used: kept when a file goes into the vault and comes back.
struct FileMeta
{
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0; // permission bits
    qint64 mtimeNs = 0;
    qint64 size = 0;
};

// The file services of the platform, on Windows-form paths ("D:\a\b.txt", "\\?\D:\a", shares).
// Every call that fails sets the thread's last error (platform/WinError.h) and returns false or empty.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    virtual bool fileExists(const QString& path) = 0;
    virtual bool dirExists(const QString& path) = 0;
    // Every entry, hidden ones included, with "." and ".." first for every folder but a drive's root.
    virtual std::optional<QList<DirEntry>> listDir(const QString& path) = 0;
    // Moves a file; fails when the target exists (never replaces it).
    virtual bool moveFile(const QString& from, const QString& to) = 0;
    virtual bool copyFile(const QString& from, const QString& to, bool failIfExists) = 0;
    virtual bool deleteFile(const QString& path) = 0;
    // One level; fails when the parent is missing or the folder exists.
    virtual bool createDir(const QString& path) = 0;
    // With every missing parent; true when the folder exists afterwards.
    virtual bool forceDirs(const QString& path) = 0;
    // Removes an empty folder.
    virtual bool removeDir(const QString& path) = 0;
    virtual std::optional<quint32> attributes(const QString& path) = 0;
    virtual bool setAttributes(const QString& path, quint32 attributes) = 0;
    // True when the file can be opened for reading while nobody else has it open.
    virtual bool canOpenExclusively(const QString& path) = 0;
    virtual std::optional<FileMeta> fileMeta(const QString& path) = 0;
    // Sets owner, group, permission bits and modification time (what the platform allows).
    virtual bool applyFileMeta(const QString& path, const FileMeta& meta) = 0;
    // The path a QFile opens for this Windows-form path; empty when no drive maps it.
    virtual QString nativePath(const QString& path) = 0;
    // The Windows-form path of a native path; empty when no drive holds it.
    virtual QString windowsPath(const QString& nativePath) = 0;
    // Flushes an open file's data to the storage device.
    virtual bool syncFile(int fileHandle) = 0;
    // Flushes a folder's entries (a rename or create in it) to the storage device.
    virtual bool syncDir(const QString& path) = 0;
    // Creates a new, empty file and fails when anything exists at the path.
    virtual bool createExclusive(const QString& path) = 0;
    // Takes the read-only attribute off a file (nothing when it has none); true when it is off.
    virtual bool clearReadOnly(const QString& path)
    {
        const std::optional<quint32> current = attributes(path);
        return current && ((*current & attr::ReadOnly) == 0 || setAttributes(path, *current & ~attr::ReadOnly));
    }
    // Starts writing a range of an open file to the storage device without waiting for it, so that a
    // later syncFile has little left to wait for. Only a hint: platforms without it do nothing.
    virtual bool startWriteBack(int fileHandle, qint64 offset, qint64 length)
    {
        (void)fileHandle;
        (void)offset;
        (void)length;
        return true;
    }
};

} // namespace platform
