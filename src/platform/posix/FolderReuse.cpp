/*
 * Scoped guard: construction begins DriveWalk folder reuse, destruction ends it.
 */
#include "platform/FolderReuse.h"

#include "platform/posix/DriveWalk.h"

namespace platform {

FolderReuse::FolderReuse()
{
    DriveWalk::beginFolderReuse();
}

FolderReuse::~FolderReuse()
{
    DriveWalk::endFolderReuse();
}

} // namespace platform
