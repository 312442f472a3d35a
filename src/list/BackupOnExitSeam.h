#pragma once

namespace list {

// The backup steps of the main window's exit sequence. The registry backup (BackupOnExit: a dated
// ".bak" file in the application folder, copied beside every vault folder) and the removal of stale
// backup folders (ClearBackupDirs) come with the backup subsystem; until then these calls are the
// places where the exit sequence runs them, and they do nothing.
void BackupOnExitSeam();
void ClearBackupDirsSeam();

} // namespace list
