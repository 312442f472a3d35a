#include "engine/TLocker.h"

#include "app/AppState.h"
#include "engine/LockRun.h"

void TLocker::Execute()
{
    engine::LockRun run(host(), app::state());
    run.LockNow();
}
