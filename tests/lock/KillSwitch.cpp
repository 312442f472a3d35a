#include "KillSwitch.h"

#include <csignal>
#include <unistd.h>

namespace killswitch {

namespace {
qint64 s_killAt = -1;
qint64 s_steps = 0;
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
