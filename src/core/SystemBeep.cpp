/*
 * Counts every beep and plays the sound set by setSound, if any; with none set a beep is only
 * counted.
 */
#include "core/SystemBeep.h"

#include <atomic>

namespace core {

namespace {
std::atomic<int> g_count{0};
std::function<void()>& sound()
{
    static std::function<void()> s;
    return s;
}
} // namespace

void SystemBeep::beep()
{
    ++g_count;
    if (sound())
        sound()();
}

int SystemBeep::count()
{
    return g_count;
}

void SystemBeep::setSound(std::function<void()> s)
{
    sound() = std::move(s);
}

} // namespace core
