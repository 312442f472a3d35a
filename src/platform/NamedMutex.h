#pragma once

#include <QString>

namespace platform {

// A named, system-wide mutex, created and held open until the process ends. Nobody owns or waits
// for it: it only marks that a copy of the program runs.
class NamedMutex
{
public:
    NamedMutex(const QString& machineDir, const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

private:
    int m_fd = -1;
};

} // namespace platform
