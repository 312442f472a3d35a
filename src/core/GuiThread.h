#pragma once

#include <functional>

namespace core {

// Runs fn on the application's (GUI) thread and waits for it; runs it at once when called there.
void callOnGuiThread(const std::function<void()>& fn);
bool onGuiThread();

} // namespace core
