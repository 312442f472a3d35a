#pragma once

#include "platform/GlobalHotKey.h"

#include <QList>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace platform {

// A hot key through an X11 key grab on the root window, on a connection of its own, so that it
// works whatever Qt's own platform is and while no window of the program is shown. The grab is made
// for every combination of Caps Lock and Num Lock with the key's modifiers.
class QtXcbGlobalHotKey final : public GlobalHotKey
{
public:
    // keysym: the X key symbol; modifiers: the X modifier mask.
    QtXcbGlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers);
    ~QtXcbGlobalHotKey() override;
    QtXcbGlobalHotKey(const QtXcbGlobalHotKey&) = delete;
    QtXcbGlobalHotKey& operator=(const QtXcbGlobalHotKey&) = delete;

    bool grab(std::function<void()> onPressed) override;
    void release() override;

private:
    std::uint32_t m_keysym;
    std::uint16_t m_modifiers;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    QList<std::uint8_t> m_keycodes;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onPressed;

    void readEvents();
};

} // namespace platform
