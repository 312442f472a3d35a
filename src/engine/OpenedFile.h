#pragma once

#include "platform/UniqueFd.h"

#include <QFile>
#include <QString>

namespace platform {
class FileSystem;
}

namespace engine {

// A regular file opened for reading through the file services (never through a link, never a pipe
// or a device), read through a QFile over that handle.
class OpenedFile
{
public:
    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // False (the thread's last error set) when the file cannot be opened or is no regular file.
    bool open(platform::FileSystem& files, const QString& path);
    QFile& file() { return m_file; }
    int handle() const { return m_fd.get(); }

private:
    platform::UniqueFd m_fd;
    QFile m_file; // over m_fd; declared after it, so it is closed first
};

} // namespace engine
