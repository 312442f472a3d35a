#pragma once

#include "engine/RunThread.h"

// The unlock worker: one unlock run (UnlockNow) on a thread of its own.
class TUnlocker : public engine::RunThread
{
    Q_OBJECT

public:
    using RunThread::RunThread;

protected:
    void Execute() override;
};
