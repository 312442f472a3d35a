/*
 * Checks paths read back from the records before files are touched for them, and turns the
 * encryption marker and a folder's meta into stored text and back. fileInItem, folderInItem and
 * vaultFileOfItem each first require wellFormed paths, then compare them case-insensitively with
 * the item's path or its vault folder.
 */
#include "engine/RecordCheck.h"

#include "core/AppState.h"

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
    // Asked for every record of a tree: the drive part is measured, not copied.
    const qsizetype driveSize = winpath::drivePartLength(path);
    // The long-path and device prefixes never appear in a record: the program adds them itself.
    if (driveSize == 0 || path.startsWith(u"\\\\?\\") || path.startsWith(u"\\\\.\\"))
        return false;
    QStringView rest = QStringView(path).mid(driveSize);
    if (rest.isEmpty())
        return true;
    if (rest.front() != u'\\')
        return false;
    rest = rest.mid(1);
    if (trailingBackslashAllowed && rest.endsWith(u'\\'))
        rest.chop(1);
    // Only a backslash followed the drive, as in "C:\": it passes only when a trailing backslash
    // is allowed.
    if (rest.isEmpty())
        return trailingBackslashAllowed || path.size() == driveSize;
    // Names are split with empty parts kept, so a doubled backslash fails here just like ".",
    // "..", a slash or a NUL character.
    for (const QStringView name : rest.tokenize(u'\\')) {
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
    // Inside the folder: the item's path, a backslash (its own when it ends with one), and a name.
    const qsizetype base = item.endsWith(winpath::Sep) ? item.size() : item.size() + 1;
    return file.size() > base && file.startsWith(item, Qt::CaseInsensitive) && file[base - 1] == winpath::Sep;
}

bool folderInItem(const QString& item, const QString& folder)
{
    if (!wellFormed(folder, true) || !wellFormed(item))
        return false;
    const QString base = winpath::includeTrailingBackslash(item);
    // Both sides end in a backslash, so "C:\AB" is not taken for a folder inside "C:\A", while the
    // item's own folder matches itself.
    return winpath::includeTrailingBackslash(folder).startsWith(base, Qt::CaseInsensitive);
}

bool vaultFileOfItem(const QString& item, const QString& vaultFile)
{
    // VaultFolderPath(item) + "\" + number + ".db", looked at in place: asked for every record.
    if (!wellFormed(item))
        return false;
    const qsizetype driveSize = winpath::drivePartLength(item);
    const QStringView drive = QStringView(item).left(driveSize);
    // The length of the drive, a backslash, the vault directory name and a backslash: the position
    // where the vault number must begin.
    const qsizetype folderSize = driveSize + 1 + core::VaultDirName.size() + 1;
    const QStringView v(vaultFile);
    if (v.size() < folderSize || !v.startsWith(drive, Qt::CaseInsensitive) || v[driveSize] != winpath::Sep ||
        !v.mid(driveSize + 1).startsWith(core::VaultDirName, Qt::CaseInsensitive) ||
        v[folderSize - 1] != winpath::Sep || !v.endsWith(u".db", Qt::CaseInsensitive))
        return false;
    // The number lies between that folder and the three characters of ".db"; it must have 1 to 19
    // digits and no leading zero, so "0" passes but "07" does not.
    const QStringView number = v.mid(folderSize, v.size() - folderSize - 3);
    return !number.isEmpty() && number.size() <= kMaxVaultDigits && allDigits(number) &&
           (number.size() == 1 || number.front() != u'0');
}

QString folderMetaText(const platform::FileMeta& meta)
{
    // The mode keeps only its low twelve bits and is written in octal; folderMetaFromText reads it
    // in base 8 and rejects anything above 07777.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(meta.owner)
        .arg(meta.group)
        .arg(meta.mode & kModeBits, 0, 8)
        .arg(meta.mtimeNs);
}

std::optional<platform::FileMeta> folderMetaFromText(const QString& text)
{
    // Exactly four fields separated by single spaces; an extra field or an empty one rejects the
    // text.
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
