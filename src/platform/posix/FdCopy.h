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

// Copies the open regular file src (whose status is st) to toName in the folder toDir: written
// under a temporary name beside it, flushed, given the source's owner, group, permission bits and
// times, and then given its name (never replacing anything when failIfExists). Sets the last error
// and returns false on failure; nothing is left behind then.
bool copyBeside(int src, const struct stat& st, int toDir, const QByteArray& toName, bool failIfExists);

} // namespace platform::fdcopy
