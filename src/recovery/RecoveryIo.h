#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "recovery/DrivePath.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DriveTable;
}

namespace recovery {

// The few file accesses of backup and recovery that act on content: reading a backup file,
// writing one whole, writing a recovered file, reading a vault file, removing a stale backup
// folder. Every one walks from the drive's root folder down, one name at a time, and follows no
// link on the way or at the end; what it opens it checks through the handle it holds. The program
// runs as root among folders other users can change, so nothing is acted on by a second look-up of a
// path. Callers name places by DrivePath only: this class alone knows how the walk is made.
class RecoveryIo
{
public:
    // Writes a file's content into the open handle; false with *error set when it could not.
    using Producer = std::function<bool(int fd, QString* error)>;

    explicit RecoveryIo(std::shared_ptr<const platform::DriveTable> drives);
    // The drive table of the running program.
    static RecoveryIo forState();

    const platform::DriveTable& drives() const { return *m_drives; }

    // Is there an entry at the path (of any kind, a link too)?
    bool entryExists(const DrivePath& path) const;
    // Is the folder one of the program's own at a drive's root (vault, backup): a real folder that
    // belongs to this process's user and that nobody else may write to? With create, a missing one
    // is made (mode 0700).
    bool isOwnFolder(const DrivePath& folder, bool create, QString* error) const;
    // The names in a folder of the program's own (isOwnFolder), in Windows form; none when it is not one.
    std::optional<QSet<QString>> ownFolderNames(const DrivePath& folder) const;
    // A regular file, for reading; *meta gets its owner, group, mode and size. With inOwnFolder, only
    // from a folder of the program's own, checked on the very handle the file is opened from.
    platform::UniqueFd openForRead(const DrivePath& file, bool inOwnFolder, platform::FileMeta* meta,
                                   QString* error) const;
    // Reads a regular file whole; empty with *error set when it cannot (more than maxBytes: too big).
    std::optional<QByteArray> readFile(const DrivePath& file, qint64 maxBytes, QString* error) const;
    // Writes a file under a name of its own first, flushed to the storage device, and gives it its
    // name only when it is complete. Without replace an existing entry of the name makes it fail;
    // with replace the entry is replaced (a link itself, never what it points to). meta, when given:
    // owner, group, permission bits and modification time of the new file. createFoldersAs, when
    // given: missing folders on the way are made with its owner, group and permission bits.
    bool writeFile(const DrivePath& file, const Producer& produce, const platform::FileMeta* meta,
                   const platform::FileMeta* createFoldersAs, bool replace, QString* error) const;
    // writeFile with fixed content, in an existing folder.
    bool writeFile(const DrivePath& file, const QByteArray& content, bool replace, QString* error) const;
    // Removes what is at the path: a folder with everything in it, a file or a link itself.
    bool removeTree(const DrivePath& path, QString* error) const;

    // Writes every byte to a file handle; false (errno set) when it could not.
    static bool writeAll(int fd, const char* data, qint64 size);
    // The text of the last system error (errno), worded as the program shows system errors.
    static QString errnoText();

private:
    std::shared_ptr<const platform::DriveTable> m_drives;

    // A folder, opened by the walk. With createAs, missing folders are made on the way and get its
    // owner, group and permission bits.
    platform::UniqueFd openFolder(const DrivePath& folder, const platform::FileMeta* createAs,
                                  QString* error) const;
    platform::UniqueFd openOwnFolder(const DrivePath& folder, bool create, QString* error) const;
    bool writeInto(int dirFd, const QString& name, const Producer& produce, const platform::FileMeta* meta,
                   bool replace, QString* error) const;
};

} // namespace recovery
