/*
 * Makes the "mutex" folder under the machine folder and opens a file of the given name there,
 * creating it with owner-only mode 0600 if needed. The descriptor is kept for the object's
 * lifetime and closed on destruction.
 */
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

NamedMutex::NamedMutex(const QString& machineDir, const QString& name)
{
    const QString dir = machineDir + QStringLiteral("/mutex");
    QDir().mkpath(dir);
    m_fd = ::open(QFile::encodeName(dir + u'/' + name).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
}

NamedMutex::~NamedMutex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
