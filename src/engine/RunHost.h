#pragma once

#include "store/ItemRow.h"

#include <QString>

namespace engine {

// What a lock or unlock run needs of the main window. Every call comes on the GUI thread (the
// worker makes them synchronously) and nothing else of the window is touched by a run.
class RunHost
{
public:
    virtual ~RunHost() = default;

    // The start call: make the window busy (menus, toolbar and list disabled, fixed border,
    // "Processing..." in the first status panel, taskbar progress indeterminate) and return the
    // rows as they are now; the run works on this snapshot.
    virtual store::ItemRows runStarted() = 0;
    // SubItemDegistir: set the status column of a row.
    virtual void setRowStatus(int row, const QString& status) = 0;
    // The end call: restore the window and show text in the first status panel.
    virtual void runEnded(const QString& completedText) = 0;
    // The current, translated captions of the Process menu and of the toggle "Ignore Failed Files
    // While Unlocking" (for the failed-file message).
    virtual QString processMenuCaption() const = 0;
    virtual QString ignoreFailedFilesCaption() const = 0;
};

} // namespace engine
