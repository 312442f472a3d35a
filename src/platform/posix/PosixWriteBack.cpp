/*
 * Starts writing a byte range of a file to disk without waiting for it to finish; a failure is
 * reported through failWithErrno.
 */
#include "platform/posix/PosixFileSystem.h"

#include "platform/WinError.h"

#include <fcntl.h>

namespace platform {

bool PosixFileSystem::startWriteBack(int fileHandle, qint64 offset, qint64 length)
{
    return ::sync_file_range(fileHandle, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE) == 0 ||
           failWithErrno();
}

} // namespace platform
