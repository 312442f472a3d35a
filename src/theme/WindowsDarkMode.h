#pragma once

#include <QDBusVariant>
#include <QObject>

// The system's light or dark preference. On Linux it comes from the freedesktop settings portal
// (org.freedesktop.appearance color-scheme: 1 asks for dark); no portal, no session bus or any
// other answer means light.

// True exactly when the system asks applications for the dark look.
bool SystemUsesDarkTheme();

namespace theme {

// Tells when the system's appearance settings change (the portal's SettingChanged signal for the
// org.freedesktop.appearance namespace). The details are not looked at: the receiver asks again.
class SystemThemeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SystemThemeWatcher(QObject* parent = nullptr);
    ~SystemThemeWatcher() override;
    // Whether the watcher listens on a session bus.
    bool listening() const { return m_listening; }

Q_SIGNALS:
    void settingChanged();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool m_listening = false;
};

} // namespace theme
