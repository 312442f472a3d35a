/*
 * Both exit-sequence backup steps have empty bodies, so calling either has no effect.
 */
#include "list/BackupOnExitSeam.h"

namespace list {

void BackupOnExitSeam() {}

void ClearBackupDirsSeam() {}

} // namespace list
