#pragma once

#include <functional>

namespace core {

// The system's default beep. The window connects the real sound; the count lets a test hear it.
class SystemBeep
{
public:
    static void beep();
    static int count();
    static void setSound(std::function<void()> sound);
};

} // namespace core
