/*
 * Answers volume queries for the drive table's drives, each found by the drive part of the given
 * text. Readiness is a stat and statvfs of the drive's host folder. Serial and label take a value
 * pinned in the table first, then probe the block device behind the folder's mount with libblkid.
 * The serial falls back to the statvfs file system id.
 */
#include "platform/posix/PosixVolumes.h"

#include "platform/WinError.h"
#include "platform/WinPath.h"
#include "platform/posix/MountTable.h"

#include <QFile>

#include <algorithm>
#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

namespace {
// The drive of a drive text: "D:", "D:\\", "d:\\x", the long-path form and a share path name their drive.
QString driveName(const QString& drive)
{
    return winpath::drivePart(winpath::withoutLongPrefix(drive));
}

// ASCII only, so the digits collected in serialFromUuid parse in base 16.
bool isAsciiHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

PosixVolumes::PosixVolumes(std::shared_ptr<const DriveTable> drives) : m_drives(std::move(drives)) {}

QStringList PosixVolumes::logicalDrives()
{
    QStringList letters;
    for (const DriveEntry& d : m_drives->drives()) {
        // Only two-character names ending in a colon, like "D:", are listed; other entry names are
        // left out.
        if (d.name.size() == 2 && d.name[1] == u':')
            letters.append(d.name);
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

bool PosixVolumes::isReady(const QString& drive)
{
    const DriveEntry* entry = m_drives->find(driveName(drive));
    if (entry == nullptr)
        return false;
    struct statvfs vfs{};
    struct stat st{};
    const QByteArray host = QFile::encodeName(entry->hostPath);
    return ::stat(host.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::statvfs(host.constData(), &vfs) == 0;
}

std::optional<quint32> PosixVolumes::serialFromUuid(const QString& uuid)
{
    QString hex;
    // Dashes and other non-hex characters are skipped and the first eight hex digits kept:
    // "0A1B-2C3D" gives 0x0A1B2C3D. Fewer than eight digits, as in an empty text, give no serial.
    for (const QChar c : uuid) {
        if (isAsciiHex(c))
            hex.append(c);
        if (hex.size() == 8)
            break;
    }
    bool ok = false;
    const quint32 serial = hex.toUInt(&ok, 16);
    return (ok && hex.size() == 8) ? std::optional<quint32>(serial) : std::nullopt;
}

PosixVolumes::Probe PosixVolumes::probe(const QString& hostPath)
{
    Probe result;
    const auto mount = mountOf(readMounts(), hostPath);
    // Only a mount whose source is a /dev/ node is probed; otherwise, or on any libblkid failure,
    // the fields stay empty.
    if (!mount || !mount->source.startsWith(QStringLiteral("/dev/")))
        return result;
    blkid_probe pr = blkid_new_probe_from_filename(QFile::encodeName(mount->source).constData());
    if (pr == nullptr)
        return result;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
    // A safe probe returns 0 only when it settles on one file system. The looked-up values point
    // into the probe and are copied into QStrings before it is freed.
    if (blkid_do_safeprobe(pr) == 0) {
        const char* value = nullptr;
        size_t len = 0;
        if (blkid_probe_lookup_value(pr, "UUID", &value, &len) == 0 && value)
            result.uuid = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "LABEL", &value, &len) == 0 && value)
            result.label = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "TYPE", &value, &len) == 0 && value)
            result.type = QString::fromUtf8(value);
    }
    blkid_free_probe(pr);
    return result;
}

std::optional<quint32> PosixVolumes::serialNumber(const QString& drive)
{
    const DriveEntry* entry = m_drives->find(driveName(drive));
    if (entry == nullptr) {
        // An unknown drive sets InvalidDrive, while a known drive whose folder is not usable sets
        // NotReady below.
        setLastError(winerr::InvalidDrive);
        return std::nullopt;
    }
    if (entry->serial)
        return entry->serial;
    if (!isReady(drive)) {
        setLastError(winerr::NotReady);
        return std::nullopt;
    }
    const Probe found = probe(entry->hostPath);
    // NTFS: the 64-bit volume serial shows as 16 hex digits; Windows reports its low 32 bits.
    if (found.type == QStringLiteral("ntfs") && found.uuid.size() == 16) {
        if (const auto low = serialFromUuid(found.uuid.right(8)))
            return low;
    }
    // Other file systems, such as FAT with "0A1B-2C3D", take the UUID's first 32 bits.
    if (const auto fromUuid = serialFromUuid(found.uuid))
        return fromUuid;
    struct statvfs vfs{};
    if (::statvfs(QFile::encodeName(entry->hostPath).constData(), &vfs) != 0) {
        failWithErrno();
        return std::nullopt;
    }
    // With no usable UUID the file system id is folded to 32 bits: 0x0000000100000002 gives 1 ^ 2
    // = 3.
    const quint64 fsid = quint64(vfs.f_fsid);
    return quint32(fsid ^ (fsid >> 32));
}

QString PosixVolumes::label(const QString& drive)
{
    const DriveEntry* entry = m_drives->find(driveName(drive));
    if (entry == nullptr)
        return {};
    // A pinned label wins. A drive that is not ready, or has no probed label, gives an empty text.
    if (entry->label)
        return *entry->label;
    return isReady(drive) ? probe(entry->hostPath).label : QString();
}

std::optional<std::pair<qint64, qint64>> PosixVolumes::space(const QString& drive)
{
    const DriveEntry* entry = m_drives->find(driveName(drive));
    struct statvfs vfs{};
    if (entry == nullptr || ::statvfs(QFile::encodeName(entry->hostPath).constData(), &vfs) != 0)
        return std::nullopt;
    // Returns the free space open to unprivileged users and the total size, both in bytes: 1000
    // available fragments of 4096 bytes give 4,096,000.
    return std::make_pair(qint64(vfs.f_bavail) * qint64(vfs.f_frsize), qint64(vfs.f_blocks) * qint64(vfs.f_frsize));
}

} // namespace platform
