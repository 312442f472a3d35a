#pragma once

#include "engine/ContentStream.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QString>

// A file written under a temporary name in the vault folder ("17.db.part"), flushed to the storage
// device, and given its final name only when complete, by a move that never replaces an existing
// file. The temporary name always lies in the vault, never in the user's folders, so that a run that
// dies halfway leaves nothing in a restored tree. A part file that never got its final name is
// removed when the object goes; one left by a run that died goes at the next run (VaultIndex). Where
// the final name lies on another volume than the vault, the move into place copies the file there
// unnamed and names it only when complete (the file layer's move).
namespace engine {

class PartFile
{
public:
    // tempPath: a name in the vault folder that ends in PartSuffix.
    PartFile(platform::FileSystem& files, QString finalPath, QString tempPath);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary file. One that is there already was left by a run that died (only one
    // copy of the program runs, and a part file is never the only copy of anything): it goes.
    bool open();
    QFile& file() { return m_file; }
    // Appends to the file, and has what is written go to the storage device as it comes, so that
    // finish() has little left to wait for.
    bool write(const char* data, qint64 size);
    // write() as a stream's sink.
    ByteSink sink()
    {
        return [this](const char* data, qint64 size) { return write(data, size); };
    }
    // Flushes the content to the storage device, gives the file its meta (owner, group, permission
    // bits, modification time) through its handle, and closes it. False (last error set) when the
    // content or the meta did not take: a file that would come back as another user's, or open to
    // others, is no finished file. (A file system that keeps no owners or modes, like FAT, is no
    // failure: the file layer takes what it can keep.)
    bool finish(const platform::FileMeta& meta);
    // Gives the finished file its final name; false (last error set) when that name is taken.
    bool commit();
    // Removes the temporary file (nothing when it got its final name).
    void discard();

    const QString& finalPath() const { return m_finalPath; }
    const QString& tempPath() const { return m_tempPath; }
    bool committed() const { return m_committed; }

private:
    platform::FileSystem& m_files;
    QString m_finalPath;
    QString m_tempPath;
    platform::UniqueFd m_fd;
    QFile m_file; // over m_fd
    qint64 m_written = 0;
    qint64 m_writeBackFrom = 0;
    bool m_created = false;
    bool m_committed = false;
};

// The suffix of every part file; no vault or restored file name ends in it.
inline const QString PartSuffix = QStringLiteral(".part");

} // namespace engine
