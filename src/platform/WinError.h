#pragma once

#include <QString>

namespace platform {

// Error numbers in Windows terms, as the program shows them ("Error No: 5").
namespace winerr {
inline constexpr int Success = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int NotEnoughMemory = 8;
inline constexpr int InvalidDrive = 15;
inline constexpr int NotSameDevice = 17;
inline constexpr int WriteProtect = 19;
inline constexpr int NotReady = 21;
inline constexpr int SharingViolation = 32;
inline constexpr int LockViolation = 33;
inline constexpr int FileExists = 80;
inline constexpr int InvalidParameter = 87;
inline constexpr int DiskFull = 112;
inline constexpr int InvalidName = 123;
inline constexpr int DirNotEmpty = 145;
inline constexpr int AlreadyExists = 183;
inline constexpr int FilenameExcedRange = 206;
inline constexpr int IoDevice = 1117;
} // namespace winerr

// The error of the last failed platform call on this thread (GetLastError's counterpart).
int lastError();
void setLastError(int code);

// Maps a POSIX errno value to the closest Windows error number.
int winErrorFromErrno(int err);
// Sets the thread's last error from errno and returns false, for "return failWithErrno();".
bool failWithErrno();

// The system's message for an error number, worded as Windows words it.
QString systemErrorMessage(int code);

} // namespace platform
