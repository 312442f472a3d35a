/*
 * Remembers the last menu closing and lets shouldOpen refuse the one click that matches it.
 */
#include "list/ButtonMenuGate.h"

namespace list {

bool ButtonMenuGate::shouldOpen(const void* button, const void* menu, quint32 nowMs)
{
    // Unsigned subtraction survives a tick wrap: a close at 4294967290 and a click at 10 give 16
    // ms, so the click is refused; clearing the pair lets the next click open the menu.
    if (m_button != nullptr && button == m_button && menu == m_menu &&
        quint32(nowMs - m_closedAt) < ReopenDelayMs) {
        m_button = nullptr;
        m_menu = nullptr;
        return false;
    }
    return true;
}

void ButtonMenuGate::closed(const void* button, const void* menu, quint32 nowMs)
{
    m_button = button;
    m_menu = menu;
    m_closedAt = nowMs;
}

} // namespace list
