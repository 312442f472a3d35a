#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Copying and renaming between folder handles, the way the file services need them.
namespace platform::fdcopy {

// renameat2(RENAME_NOREPLACE) between two folder handles. Where the file system lacks it: a hard
// link and an unlink (which fail on an existing name just the same), and for folders or file
// systems without hard links a test and a plain rename (the one window that remains, see the
// file-layer note). Returns 0 or -1 with errno set (EEXIST for a taken name).
int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);

// How copyBeside writes the copy before it has its name.
enum class CopyTemp {
    // Unnamed (O_TMPFILE) until complete, so that a copy cut short by a kill leaves nothing behind;
    // on a file system without unnamed files the copy is refused (NotSameDevice).
    UnnamedOnly,
    // Unnamed where the file system can, else under a temporary name beside the target.
    UnnamedOrNamed,
};

// Copies the open regular file src (whose status is st) to toName in the folder toDir: written
// unnamed or under a temporary name beside it (temp), flushed, given the source's owner, group,
// permission bits and times, and then given its name (never replacing anything when failIfExists).
// Sets the last error and returns false on failure; nothing is left behind then.
bool copyBeside(int src, const struct stat& st, int toDir, const QByteArray& toName, bool failIfExists,
                CopyTemp temp);

// Gives an unnamed file (O_TMPFILE) the name in the folder; fails (errno EEXIST) when it is taken.
bool linkUnnamed(int fd, int dirFd, const QByteArray& name);

} // namespace platform::fdcopy
