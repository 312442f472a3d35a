/*
 * Opens a file through the file services and lays an unbuffered QFile over its descriptor, which
 * alone closes it.
 */
#include "engine/OpenedFile.h"

#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace engine {

bool OpenedFile::open(platform::FileSystem& files, const QString& path)
{
    m_file.close();
    m_fd = files.openForRead(path);
    if (!m_fd)
        return false;
    if (!m_file.open(m_fd.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        // A failed QFile open releases the descriptor, so nothing stays open.
        m_fd.reset();
        platform::setLastError(platform::winerr::AccessDenied);
        return false;
    }
    return true;
}

} // namespace engine
