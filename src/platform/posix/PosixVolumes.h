#pragma once

#include "platform/DriveTable.h"
#include "platform/Volumes.h"

#include <memory>

namespace platform {

// Volume information of the drive table's drives: pinned values first, then the file system's
// own UUID and label (through libblkid), then the file system id.
class PosixVolumes final : public Volumes
{
public:
    explicit PosixVolumes(std::shared_ptr<const DriveTable> drives);

    QStringList logicalDrives() override;
    bool isReady(const QString& drive) override;
    std::optional<quint32> serialNumber(const QString& drive) override;
    QString label(const QString& drive) override;
    std::optional<std::pair<qint64, qint64>> space(const QString& drive) override;

    // The serial a file system UUID gives: its first 32 bits ("0A1B-2C3D" for FAT is the serial).
    static std::optional<quint32> serialFromUuid(const QString& uuid);

private:
    std::shared_ptr<const DriveTable> m_drives;

    struct Probe
    {
        QString uuid;
        QString label;
        QString type;
    };
    Probe probe(const QString& hostPath);
};

} // namespace platform
