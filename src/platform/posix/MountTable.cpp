/*
 * Reads this process's mount table from /proc/self/mountinfo into mount point, source and type
 * records, then answers two questions over that list: which mount points belong to real file
 * systems, and which mount holds a given host path. readMounts parses; realMountPoints and mountOf
 * only filter the list it returns, keeping its order.
 */
#include "platform/posix/MountTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace platform {

namespace {
// mountinfo escapes blanks and a few other characters as \ooo.
QString unescape(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three characters that parse as octal is decoded, so "\040"
        // becomes a space; any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool isNetworkFs(const QString& type)
{
    static const QSet<QString> kNetwork = {QStringLiteral("nfs"),        QStringLiteral("nfs4"),
                                           QStringLiteral("cifs"),       QStringLiteral("smb3"),
                                           QStringLiteral("smbfs"),      QStringLiteral("fuse.sshfs"),
                                           QStringLiteral("9p"),         QStringLiteral("ceph"),
                                           QStringLiteral("glusterfs"),  QStringLiteral("fuse.glusterfs")};
    return kNetwork.contains(type);
}
} // namespace

QList<MountInfo> readMounts()
{
    QList<MountInfo> mounts;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return mounts;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The optional fields before " - " vary in number, so the line is split there: left[4] is
        // the mount point, right[0] the type, right[1] the source.
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QList<QByteArray> left = line.left(dash).split(' ');
        const QList<QByteArray> right = line.mid(dash + 3).split(' ');
        if (left.size() < 5 || right.size() < 2)
            continue;
        mounts.append({unescape(left[4]), unescape(right[1]), QString::fromUtf8(right[0])});
    }
    return mounts;
}

QStringList realMountPoints(const QList<MountInfo>& mounts)
{
    QStringList points;
    for (const MountInfo& m : mounts) {
        // For example, a tmpfs mount with source "tmpfs" is neither a device nor a network type,
        // so it is skipped.
        const bool real = m.source.startsWith(QStringLiteral("/dev/")) || isNetworkFs(m.fsType);
        if (!real || m.mountPoint == QStringLiteral("/") || points.contains(m.mountPoint))
            continue;
        if (!QFileInfo(m.mountPoint).isDir()) // bind-mounted single files
            continue;
        points.append(m.mountPoint);
    }
    return points;
}

std::optional<MountInfo> mountOf(const QList<MountInfo>& mounts, const QString& hostPath)
{
    std::optional<MountInfo> best;
    for (const MountInfo& m : mounts) {
        // The appended slash keeps "/mnt/a" from holding "/mnt/ab"; for "/home/u/x" with "/" and
        // "/home" mounted, "/home" wins as the longer point.
        const bool holds = m.mountPoint == QStringLiteral("/") || hostPath == m.mountPoint ||
                           hostPath.startsWith(m.mountPoint + u'/');
        if (holds && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = m; // a later mount over the same point hides the earlier one
    }
    return best;
}

} // namespace platform
