/*
 * Keeps a per-thread error number in Windows terms and translates into it. POSIX failures become
 * winerr codes through winErrorFromErrno, and systemErrorMessage turns a code into its Windows
 * wording. A failing call records its code with setLastError or failWithErrno, and the caller
 * reads it back with lastError on the same thread. A later failure on that thread overwrites an
 * earlier one.
 */
#include "platform/WinError.h"

#include <cerrno>

namespace platform {

namespace {
// Each thread sees only its own failures. The value starts at Success, and nothing here resets it
// when a call succeeds.
thread_local int t_lastError = winerr::Success;
} // namespace

int lastError()
{
    return t_lastError;
}

void setLastError(int code)
{
    t_lastError = code;
}

int winErrorFromErrno(int err)
{
    // Several errno values fold into one code, so EPERM, EACCES and EISDIR all give AccessDenied
    // (5). InvalidDrive, LockViolation and FileExists are never produced by this mapping.
    switch (err) {
    case 0:
        return winerr::Success;
    case ENOENT:
        return winerr::FileNotFound;
    case ENOTDIR:
        return winerr::PathNotFound;
    case EMFILE:
    case ENFILE:
        return winerr::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return winerr::AccessDenied;
    case ENOMEM:
        return winerr::NotEnoughMemory;
    case EXDEV:
        return winerr::NotSameDevice;
    case EROFS:
        return winerr::WriteProtect;
    case ENODEV:
    case ENXIO:
        return winerr::NotReady;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return winerr::SharingViolation;
    case EEXIST:
        return winerr::AlreadyExists;
    case EINVAL:
        return winerr::InvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return winerr::DiskFull;
    case ENAMETOOLONG:
        return winerr::FilenameExcedRange;
    case ENOTEMPTY:
        return winerr::DirNotEmpty;
    case EILSEQ:
        return winerr::InvalidName;
    // Any errno not listed, including unknown ones, reads as the generic device error 1117.
    default:
        return winerr::IoDevice;
    }
}

bool failWithErrno()
{
    // errno is read here, so no call that may change errno can come between the failing call and
    // this one.
    setLastError(winErrorFromErrno(errno));
    return false;
}

QString systemErrorMessage(int code)
{
    switch (code) {
    case winerr::Success:
        return QStringLiteral("The operation completed successfully.");
    case winerr::FileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case winerr::PathNotFound:
        return QStringLiteral("The system cannot find the path specified.");
    case winerr::TooManyOpenFiles:
        return QStringLiteral("The system cannot open the file.");
    case winerr::AccessDenied:
        return QStringLiteral("Access is denied.");
    case winerr::NotEnoughMemory:
        return QStringLiteral("Not enough memory resources are available to process this command.");
    case winerr::InvalidDrive:
        return QStringLiteral("The system cannot find the drive specified.");
    case winerr::NotSameDevice:
        return QStringLiteral("The system cannot move the file to a different disk drive.");
    case winerr::WriteProtect:
        return QStringLiteral("The media is write protected.");
    case winerr::NotReady:
        return QStringLiteral("The device is not ready.");
    case winerr::SharingViolation:
        return QStringLiteral(
            "The process cannot access the file because it is being used by another process.");
    case winerr::LockViolation:
        return QStringLiteral(
            "The process cannot access the file because another process has locked a portion of the file.");
    case winerr::FileExists:
        return QStringLiteral("The file exists.");
    case winerr::InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case winerr::DiskFull:
        return QStringLiteral("There is not enough space on the disk.");
    case winerr::InvalidName:
        return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    case winerr::DirNotEmpty:
        return QStringLiteral("The directory is not empty.");
    case winerr::AlreadyExists:
        return QStringLiteral("Cannot create a file when that file already exists.");
    case winerr::FilenameExcedRange:
        return QStringLiteral("The filename or extension is too long.");
    // Codes without their own wording, IoDevice among them, share this message, so any number
    // still yields some text.
    default:
        return QStringLiteral("The request could not be performed because of an I/O device error.");
    }
}

} // namespace platform
