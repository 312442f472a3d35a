#pragma once

#include "platform/TaskbarProgress.h"

#include <QString>

namespace platform {

// Taskbar progress through the com.canonical.Unity.LauncherEntry D-Bus signal, which docks and
// task managers of the Linux desktops show on the program's launcher.
class LauncherEntryProgress final : public TaskbarProgress
{
public:
    explicit LauncherEntryProgress(QString appUri);
    void setState(State state) override;
    void setProgress(double fraction) override;

private:
    QString m_appUri;
    State m_state = State::None;
    double m_fraction = 0;

    void send() const;
};

} // namespace platform
