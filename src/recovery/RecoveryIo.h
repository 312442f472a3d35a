#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "recovery/DrivePath.h"

#include <QByteArray>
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
// runs as root among folders other users can change, so no path is looked up twice.
class RecoveryIo
{
public:
    // Writes a file's content into the open handle; false with *error set when it could not.
    using Producer = std::function<bool(int fd, QString* error)>;

    explicit RecoveryIo(std::shared_ptr<const platform::DriveTable> drives);
    // The drive table of the running program.
    static RecoveryIo forState();

    const platform::DriveTable& drives() const { return *m_drives; }

    // A folder, opened by the walk. With createAs, missing folders are made on the way and get its
    // owner, group and permission bits.
    platform::UniqueFd openFolder(const DrivePath& folder, const platform::FileMeta* createAs,
                                  QString* error) const;
    // One of the program's own folders at a drive's root (vault, backup): opened only when it is a
    // real folder that belongs to this process's user and nobody else may write to. With create, a
    // missing one is made (mode 0700).
    platform::UniqueFd openOwnFolder(const DrivePath& folder, bool create, QString* error) const;
    // A regular file in an open folder, for reading; *meta gets its owner, group, mode and size.
    platform::UniqueFd openRegular(int dirFd, const QString& name, platform::FileMeta* meta,
                                   QString* error) const;
    // Is there an entry of that name in the open folder (of any kind, a link too)?
    static bool entryExists(int dirFd, const QString& name);
    // Reads a regular file whole; empty with *error set when it cannot (more than maxBytes: too big).
    std::optional<QByteArray> readFile(const DrivePath& file, qint64 maxBytes, QString* error) const;
    // Writes a file in an open folder under a name of its own first, flushed to the storage device,
    // and gives it its name only when it is complete. Without replace an existing entry of the name
    // makes it fail; with replace the entry is replaced (a link itself, never what it points to).
    // meta, when given: owner, group, permission bits and modification time of the new file.
    bool writeFile(int dirFd, const QString& name, const Producer& produce, const platform::FileMeta* meta,
                   bool replace, QString* error) const;
    // writeFile with fixed content.
    bool writeFile(int dirFd, const QString& name, const QByteArray& content, bool replace,
                   QString* error) const;
    // Removes an entry of an open folder: a folder with everything in it, a file or a link itself.
    static bool removeTree(int dirFd, const QString& name, QString* error);

    // A name of a Windows path in its host form.
    static QByteArray hostName(const QString& windowsName);
    // Writes every byte to a file handle; false (errno set) when it could not.
    static bool writeAll(int fd, const char* data, qint64 size);
    // The text of the last system error (errno), worded as the program shows system errors.
    static QString errnoText();

private:
    std::shared_ptr<const platform::DriveTable> m_drives;
};

} // namespace recovery
