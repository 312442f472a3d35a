#pragma once

#include <functional>
#include <memory>

namespace platform {

// A system-wide hot key: it reaches the program whichever window has the focus, also while the
// program shows no window at all.
class GlobalHotKey
{
public:
    virtual ~GlobalHotKey() = default;
    // Takes the key for this program; false when the system refuses (another program holds it, no
    // display). onPressed runs on the GUI thread at every press.
    virtual bool grab(std::function<void()> onPressed) = 0;
    // Gives the key back; nothing when it was not taken.
    virtual void release() = 0;
};

// Ctrl+Alt+Shift+Z, the stealth-mode key.
std::unique_ptr<GlobalHotKey> createStealthHotKey();

} // namespace platform
