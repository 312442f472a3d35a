/*
 * Grabs one key combination on the X root window. grab opens a private XCB connection, finds the
 * key codes of the key symbol, grabs each one with the modifiers plus every lock variant, and
 * watches the connection's socket with a QSocketNotifier. readEvents drains the event queue and
 * calls the stored callback for each press of a grabbed key code. release undoes the grabs and
 * closes the connection, and the destructor calls it.
 */
#include "platform/posix/QtXcbGlobalHotKey.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr std::uint32_t KeysymLowerZ = 0x007a;
// Caps Lock is the lock modifier, Num Lock usually Mod2.
constexpr std::uint16_t LockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                          XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
} // namespace

QtXcbGlobalHotKey::QtXcbGlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers)
    : m_keysym(keysym), m_modifiers(modifiers)
{
}

QtXcbGlobalHotKey::~QtXcbGlobalHotKey()
{
    release();
}

bool QtXcbGlobalHotKey::grab(std::function<void()> onPressed)
{
    // A second grab drops the previous one first.
    release();
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so that object is still
    // disconnected through release.
    if (xcb_connection_has_error(m_connection)) {
        release();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, m_keysym)) {
        // One key symbol can sit on several key codes. The returned list ends with XCB_NO_SYMBOL
        // and is freed with free.
        for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
            m_keycodes.append(*c);
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    bool grabbed = false;
    for (const std::uint8_t code : std::as_const(m_keycodes)) {
        for (const std::uint16_t variant : LockVariants) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(m_connection, 1, m_root, std::uint16_t(m_modifiers | variant), code,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // A refused grab, such as one another client holds, is skipped. grab succeeds if at
            // least one variant of one key code was taken; it also fails when the symbol has no
            // key code.
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie))
                std::free(error);
            else
                grabbed = true;
        }
    }
    if (!grabbed) {
        release();
        return false;
    }
    xcb_flush(m_connection);
    m_onPressed = std::move(onPressed);
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
    // Events that arrived with the replies above wait in the queue already.
    readEvents();
    return true;
}

void QtXcbGlobalHotKey::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // Masking with 0x7f drops the bit that marks an event sent by another client, so such a
        // key press counts too.
        const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS &&
                           m_keycodes.contains(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
        std::free(event);
        // The event is freed before the callback runs, so the callback may call release or grab.
        if (press && m_onPressed)
            m_onPressed();
    }
}

void QtXcbGlobalHotKey::release()
{
    // The notifier is destroyed first, so no read is triggered on a socket being closed.
    // Ungrabbing is skipped on a broken connection, and a second call finds no connection and only
    // clears the key codes.
    m_notifier.reset();
    if (m_connection && !xcb_connection_has_error(m_connection)) {
        for (const std::uint8_t code : std::as_const(m_keycodes)) {
            for (const std::uint16_t variant : LockVariants)
                xcb_ungrab_key(m_connection, code, m_root, std::uint16_t(m_modifiers | variant));
        }
        xcb_flush(m_connection);
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_keycodes.clear();
}

std::unique_ptr<GlobalHotKey> createStealthHotKey()
{
    // The combination is Control+Shift+Mod1 (commonly Alt) with the z key.
    return std::make_unique<QtXcbGlobalHotKey>(
        KeysymLowerZ, std::uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

} // namespace platform
