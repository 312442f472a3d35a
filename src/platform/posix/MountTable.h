#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct MountInfo
{
    QString mountPoint;
    QString source; // "/dev/vda1", "server:/export", ...
    QString fsType;
};

// The mounts of this process's mount namespace (/proc/self/mountinfo), in mount order.
QList<MountInfo> readMounts();
// The mount points of real file systems (block devices or network file systems), "/" first.
QStringList realMountPoints(const QList<MountInfo>& mounts);
// The mount that holds a host path (the longest mount point that is a prefix of it).
std::optional<MountInfo> mountOf(const QList<MountInfo>& mounts, const QString& hostPath);

} // namespace platform
