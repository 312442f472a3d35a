/*
 * Runs a private dbus-daemon for a test and points the process's session bus at it. start launches
 * the daemon with --print-address, takes the bus address from its first output line, and sets
 * DBUS_SESSION_BUS_ADDRESS before connecting. The destructor kills the daemon if it still runs.
 */
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QStandardPaths>

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        // Waiting collects the killed process, so QProcess is not destroyed while its child runs.
        m_daemon.waitForFinished();
    }
}

bool PrivateSessionBus::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateSessionBus::start(QString* error)
{
    if (!available()) {
        *error = QStringLiteral("dbus-daemon is needed");
        return false;
    }
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address")});
    // The daemon prints its address once it listens; up to 10000 ms are allowed for that first
    // output.
    if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // Before anything asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // sessionBus() connects with the address just set, and an empty address fails before that.
    if (m_address.isEmpty() || !QDBusConnection::sessionBus().isConnected()) {
        *error = QStringLiteral("the private session bus cannot be reached");
        return false;
    }
    return true;
}
