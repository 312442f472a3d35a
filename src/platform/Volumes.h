#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Logical drives and their volume information.
class Volumes
{
public:
    virtual ~Volumes() = default;

    // "C:", "D:", ... in letter order.
    virtual QStringList logicalDrives() = 0;
    // The drive's folder exists and answers a size query.
    virtual bool isReady(const QString& drive) = 0;
    // The 32-bit volume serial number; empty when the volume information cannot be read.
    virtual std::optional<quint32> serialNumber(const QString& drive) = 0;
    virtual QString label(const QString& drive) = 0;
    // Free and total bytes of the drive's volume.
    virtual std::optional<std::pair<qint64, qint64>> space(const QString& drive) = 0;
};

} // namespace platform
