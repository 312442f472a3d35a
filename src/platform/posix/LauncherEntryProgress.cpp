#include "platform/posix/LauncherEntryProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <cmath>

namespace platform {

LauncherEntryProgress::LauncherEntryProgress(QString appUri) : m_appUri(std::move(appUri)) {}

void LauncherEntryProgress::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    send();
}

void LauncherEntryProgress::setProgress(double fraction)
{
    // Steps of a hundredth are all a launcher can show.
    if (std::abs(fraction - m_fraction) < 0.01)
        return;
    m_fraction = fraction;
    if (m_state == State::Normal)
        send();
}

void LauncherEntryProgress::send() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/murkvane"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // An indeterminate display has no such property: it shows as a full bar that docks animate.
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), m_state != State::None);
    properties.insert(QStringLiteral("progress"), m_state == State::Normal ? m_fraction : 1.0);
    signal << m_appUri << properties;
    bus.send(signal);
}

std::unique_ptr<TaskbarProgress> createTaskbarProgress()
{
    return std::make_unique<LauncherEntryProgress>(QStringLiteral("application://murkvane.desktop"));
}

} // namespace platform
