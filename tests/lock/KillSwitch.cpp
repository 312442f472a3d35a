#include "KillSwitch.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace killswitch {

namespace {
qint64 s_killAt = -1;
// Counted from every thread of the run (the records of a batch are written beside the moves).
std::atomic<qint64> s_steps = 0;
} // namespace

void arm(qint64 killAt)
{
    s_killAt = killAt;
    s_steps = 0;
}

qint64 steps()
{
    return s_steps;
}

void step()
{
    if (++s_steps == s_killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace killswitch
