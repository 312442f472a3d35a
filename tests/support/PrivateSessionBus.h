#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own (dbus-daemon), made the process's session bus before
// anything asks for one. start() is false when dbus-daemon is not installed or does not come up.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether dbus-daemon is installed.
    static bool available();
    bool start(QString* error);
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
