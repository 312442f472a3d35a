#pragma once

#include "platform/ReadResult.h"
#include "platform/UniqueFd.h"
#include "platform/WinError.h"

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

// What a name of a folder is. A link is a file of its own: it is never followed.
enum class EntryKind { File, Folder, Link, Special /* pipe, socket, device */ };

struct DirEntry
{
    QString name;
    bool isDir = false;
    qint64 size = 0; // of a file, when the listing was asked for sizes
};

// Which file a look at a name found, and whether it could be written then.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool writable = false;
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
// No call follows a link on a drive: a link on the way to a name fails the call (AccessDenied), and a
// link that is the name itself is acted on as the link (moved, deleted), never as what it points to.
// ".", ".." and empty names are refused (InvalidName). Content is read and written only through the
// handles openForRead and createNew give.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // A file is anything but a folder: links, pipes, sockets and devices are files here.
    virtual bool fileExists(const QString& path) = 0;
    virtual bool dirExists(const QString& path) = 0;
    // Every entry, hidden ones included, with "." and ".." first for every folder but a drive's root.
    // The sizes of files only when withSizes: they cost a look at every entry.
    virtual std::optional<QList<DirEntry>> listDir(const QString& path, bool withSizes = false) = 0;
    // Moves a file; fails when the target exists (never replaces it).
    virtual bool moveFile(const QString& from, const QString& to) = 0;
    // moveFile for anything but a folder (a link moves as itself). A folder put in the file's place
    // while it moves is moved back, and the call fails (AccessDenied).
    virtual bool moveFileOnly(const QString& from, const QString& to) = 0;
    // moveFileOnly of a file whose read-only attribute is taken off first (a file that stays
    // read-only still moves). Platforms may do both with one look at the file, or with the look of
    // canOpenExclusively a moment before (looked): then the name is checked after the move to have
    // been that file. Wrappers that watch the single calls leave this one to the base, which makes them.
    virtual bool moveFileWritable(const QString& from, const QString& to,
                                  const FileIdentity* looked = nullptr)
    {
        (void)looked;
        (void)clearReadOnly(from);
        return moveFileOnly(from, to);
    }
    // moveFileWritable of a file in a folder that is ours alone (our owner, writable by nobody else),
    // which holds only what we put there: regular files, made writable on their way in. Platforms
    // may then move it without a look at it; from any other folder it is moveFileWritable.
    virtual bool moveFromOwnFolder(const QString& from, const QString& to)
    {
        return moveFileWritable(from, to);
    }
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
    // True when the file can be opened for reading while nobody else has it open; identity (when
    // given) is then the file that was opened.
    virtual bool canOpenExclusively(const QString& path, FileIdentity* identity = nullptr) = 0;
    // What is at the path, the link itself for a link; empty (last error set) when nothing is there or
    // it cannot be looked at.
    virtual std::optional<EntryKind> entryKind(const QString& path) = 0;
    // entryKind with "nothing there" told from "could not look": Absent when the name, or a folder on
    // the way to it, is missing; Failed (the system's message; the thread's last error set) when the
    // device failed or the walk was refused. A caller that removes or finishes something on the
    // strength of "absent" asks this, never fileExists.
    ReadResult<EntryKind> lookAt(const QString& path)
    {
        if (const std::optional<EntryKind> kind = entryKind(path))
            return ReadResult<EntryKind>::found(*kind);
        const int error = lastError();
        if (error == winerr::FileNotFound || error == winerr::PathNotFound)
            return ReadResult<EntryKind>::absent();
        return ReadResult<EntryKind>::failed(systemErrorMessage(error));
    }
    // The meta of the name itself (a link's own, never its target's).
    virtual std::optional<FileMeta> fileMeta(const QString& path) = 0;
    // Sets owner, group, permission bits and modification time (what the platform allows) of a
    // regular file or a folder, through a handle of it; a link or a special file is refused.
    virtual bool applyFileMeta(const QString& path, const FileMeta& meta) = 0;
    // Opens a regular file for reading; anything else (a link, a pipe, a device) is refused.
    virtual UniqueFd openForRead(const QString& path) = 0;
    // Creates a new, empty regular file for writing, readable by its creator only until
    // applyFileMetaTo gives it its meta; fails when anything exists at the path.
    virtual UniqueFd createNew(const QString& path) = 0;
    // The meta of an open file, and setting it through the handle.
    virtual std::optional<FileMeta> fileMetaOf(int fileHandle) = 0;
    virtual bool applyFileMetaTo(int fileHandle, const FileMeta& meta) = 0;
    // Creates one folder and gives it owner, group, permission bits and modification time through a
    // handle of the folder it made (never through a second look-up of the name).
    virtual bool createDirAs(const QString& path, const FileMeta& meta) = 0;
    // True when the path is a real folder (not a link) that belongs to the user the program runs as
    // and that nobody else may write to; false (AccessDenied) otherwise.
    virtual bool isTrustedFolder(const QString& path) = 0;
    // Sets the modification time of a folder or a regular file through a handle of it.
    virtual bool setModifiedTime(const QString& path, qint64 mtimeNs) = 0;
    // The host path of this Windows-form path, for showing it or handing it to a file manager;
    // empty when no drive maps it. Nothing on a drive is opened by it.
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
        return current &&
               ((*current & attr::ReadOnly) == 0 || setAttributes(path, *current & ~attr::ReadOnly));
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
