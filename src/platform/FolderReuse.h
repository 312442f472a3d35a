#pragma once

namespace platform {

// While one lives on a thread, the file services of that thread use again the folders they reached a
// moment ago instead of walking to them from the drive root for every name: a lock or unlock run
// moves the files of one folder one after the other, each into the same vault folder. A folder
// handle kept this way is the folder a walk reached without a link; if that folder is renamed
// meanwhile, the handle still names the same folder, never what took its name. A folder removed by
// the file services is forgotten at once. Scopes nest.
class FolderReuse
{
public:
    FolderReuse();
    ~FolderReuse();
    FolderReuse(const FolderReuse&) = delete;
    FolderReuse& operator=(const FolderReuse&) = delete;
};

} // namespace platform
