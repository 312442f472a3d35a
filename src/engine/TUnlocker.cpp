#include "engine/TUnlocker.h"

#include "app/AppState.h"
#include "engine/UnlockRun.h"

void TUnlocker::Execute()
{
    engine::UnlockRun run(host(), app::state());
    run.UnlockNow();
}
