#pragma once

#include <QtGlobal>

namespace list {

// Keeps a click that closes a button's drop-down menu from opening it again at once: the same
// button and menu within 100 ms (unsigned tick difference) of the menu's closing do not reopen it.
class ButtonMenuGate
{
public:
    static constexpr quint32 ReopenDelayMs = 100;

    // True when the menu should drop down; false forgets the last closing.
    bool shouldOpen(const void* button, const void* menu, quint32 nowMs);
    void closed(const void* button, const void* menu, quint32 nowMs);

private:
    const void* m_button = nullptr;
    const void* m_menu = nullptr;
    quint32 m_closedAt = 0;
};

} // namespace list
