#pragma once

#include "engine/RunThread.h"

// The lock worker: one lock run (LockNow) on a thread of its own.
class TLocker : public engine::RunThread
{
    Q_OBJECT

public:
    using RunThread::RunThread;

protected:
    void Execute() override;
};
