/*
 * Runs one unlock run on the worker thread against the program's shared state.
 */
#include "engine/TUnlocker.h"

#include "core/AppState.h"
#include "engine/UnlockRun.h"

void TUnlocker::Execute()
{
    engine::UnlockRun run(host(), core::state());
    run.UnlockNow();
}
