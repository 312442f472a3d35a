#include "engine/RecordCheck.h"

#include "engine/VaultRules.h"
#include "platform/WinPath.h"

#include <QStringList>

#include <algorithm>

namespace engine::RecordCheck {

namespace {

constexpr int kMaxVaultDigits = 19; // a 64-bit counter
constexpr quint32 kModeBits = 07777;

bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString encryptionMarker(bool encrypted)
{
    return encrypted ? QStringLiteral("ON") : QStringLiteral("OFF");
}

std::optional<bool> encryptedByMarker(const QString& marker)
{
    if (marker == encryptionMarker(true))
        return true;
    if (marker == encryptionMarker(false))
        return false;
    return std::nullopt;
}

bool wellFormed(const QString& path, bool trailingBackslashAllowed)
{
    const QString drive = winpath::drivePart(path);
    // The long-path and device prefixes never appear in a record: the program adds them itself.
    if (drive.isEmpty() || path.startsWith(QStringLiteral("\\\\?\\")) ||
        path.startsWith(QStringLiteral("\\\\.\\")))
        return false;
    QStringView rest = QStringView(path).mid(drive.size());
    if (rest.isEmpty())
        return true;
    if (rest.front() != u'\\')
        return false;
    rest = rest.mid(1);
    if (trailingBackslashAllowed && rest.endsWith(u'\\'))
        rest.chop(1);
    if (rest.isEmpty())
        return trailingBackslashAllowed || path.size() == drive.size();
    for (const QStringView name : rest.split(u'\\')) {
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar()))
            return false;
    }
    return true;
}

bool fileInItem(const QString& item, bool folderItem, const QString& file)
{
    if (!wellFormed(file) || !wellFormed(item))
        return false;
    if (!folderItem)
        return file.compare(item, Qt::CaseInsensitive) == 0;
    const QString base = winpath::includeTrailingBackslash(item);
    return file.size() > base.size() && file.startsWith(base, Qt::CaseInsensitive);
}

bool folderInItem(const QString& item, const QString& folder)
{
    if (!wellFormed(folder, true) || !wellFormed(item))
        return false;
    const QString base = winpath::includeTrailingBackslash(item);
    return winpath::includeTrailingBackslash(folder).startsWith(base, Qt::CaseInsensitive);
}

bool vaultFileOfItem(const QString& item, const QString& vaultFile)
{
    const QString folder = VaultFolderPath(item) + winpath::Sep;
    if (!wellFormed(item) || !vaultFile.startsWith(folder, Qt::CaseInsensitive) ||
        !vaultFile.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        return false;
    const QStringView number =
        QStringView(vaultFile).mid(folder.size(), vaultFile.size() - folder.size() - 3);
    return !number.isEmpty() && number.size() <= kMaxVaultDigits && allDigits(number) &&
           (number.size() == 1 || number.front() != u'0');
}

QString folderMetaText(const platform::FileMeta& meta)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(meta.owner)
        .arg(meta.group)
        .arg(meta.mode & kModeBits, 0, 8)
        .arg(meta.mtimeNs);
}

std::optional<platform::FileMeta> folderMetaFromText(const QString& text)
{
    const QStringList parts = text.split(u' ');
    if (parts.size() != 4)
        return std::nullopt;
    bool ok[4] = {};
    platform::FileMeta meta;
    meta.owner = parts[0].toUInt(&ok[0]);
    meta.group = parts[1].toUInt(&ok[1]);
    meta.mode = parts[2].toUInt(&ok[2], 8);
    meta.mtimeNs = parts[3].toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || meta.mode > kModeBits)
        return std::nullopt;
    return meta;
}

} // namespace engine::RecordCheck
