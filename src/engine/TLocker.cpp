/*
 * Runs one lock run on the worker thread against the program's shared state.
 */
#include "engine/TLocker.h"

#include "core/AppState.h"
#include "engine/LockRun.h"

void TLocker::Execute()
{
    engine::LockRun run(host(), core::state());
    run.LockNow();
}
