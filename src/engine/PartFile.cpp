/*
 * Writes a vault file under its temporary name, flushes it and gives it its meta, then moves it to
 * its final name, deleting the temporary file whenever it was not committed. The calls must come
 * in the order open, write, finish, commit: commit refuses a file that was never created, is still
 * open or is already committed. The destructor calls discard, so an object dropped on any failure
 * path leaves no part file behind.
 */
#include "engine/PartFile.h"

#include "platform/WinError.h"
#include "platform/WinPath.h"

namespace engine {

namespace {
// Once 8 MiB (8 << 20 bytes) have been written since the last hint, write() asks the file layer to
// start writing back that stretch.
constexpr qint64 kWriteBackStep = 8 << 20;
constexpr qint64 kWriteSlice = 128 << 10;
} // namespace

PartFile::PartFile(platform::FileSystem& files, QString finalPath, QString tempPath)
    : m_files(files), m_finalPath(std::move(finalPath)), m_tempPath(std::move(tempPath))
{
}

PartFile::~PartFile()
{
    discard();
}

bool PartFile::open()
{
    // At most two tries: when the name already exists, the leftover is deleted and creation tried
    // once more; any other error, or a failed delete, gives false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_fd = m_files.createNew(m_tempPath);
        if (m_fd) {
            if (!m_file.open(m_fd.get(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                             QFileDevice::DontCloseHandle))
                return platform::failWithErrno();
            m_created = true;
            return true;
        }
        if (platform::lastError() != platform::winerr::FileExists || !m_files.deleteFile(m_tempPath))
            break;
    }
    return false;
}

bool PartFile::write(const char* data, qint64 size)
{
    // Into the page cache in slices: single writes of a megabyte are markedly slower there.
    for (qint64 done = 0; done < size;) {
        const qint64 slice = std::min(size - done, kWriteSlice);
        if (m_file.write(data + done, slice) != slice)
            return false;
        done += slice;
    }
    m_written += size;
    if (m_written - m_writeBackFrom >= kWriteBackStep) {
        (void)m_files.startWriteBack(m_fd.get(), m_writeBackFrom, m_written - m_writeBackFrom); // a hint
        m_writeBackFrom = m_written;
    }
    return true;
}

bool PartFile::finish(const platform::FileMeta& meta)
{
    if (!m_file.isOpen())
        return false;
    const bool flushed = m_file.flush() && m_files.syncFile(m_fd.get());
    const bool ready = flushed && m_files.applyFileMetaTo(m_fd.get(), meta);
    // The error is taken before close and reset, so the caller sees the flush or meta failure and
    // not what closing leaves behind.
    const int error = platform::lastError();
    m_file.close();
    m_fd.reset();
    if (!ready) {
        platform::setLastError(error);
        return false;
    }
    return m_file.error() == QFileDevice::NoError || platform::failWithErrno();
}

bool PartFile::commit()
{
    if (!m_created || m_file.isOpen() || m_committed)
        return false;
    if (!m_files.moveFileOnly(m_tempPath, m_finalPath))
        return false;
    m_committed = true;
    const QString folder = winpath::excludeTrailingBackslash(winpath::filePath(m_finalPath));
    (void)m_files.syncDir(folder); // the name is given; flushing the folder only hastens it
    return true;
}

void PartFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    m_fd.reset();
    if (m_created && !m_committed) {
        // Deleting the temporary file keeps the caller's last error, so a discard on a failure
        // path does not hide the reason for the failure.
        const int saved = platform::lastError();
        m_files.deleteFile(m_tempPath);
        platform::setLastError(saved);
        m_created = false;
    }
}

} // namespace engine
