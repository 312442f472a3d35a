#pragma once

#include <QList>
#include <QString>

namespace recovery {

struct VaultFileEntry
{
    QString path; // "D:\BRVLNFLDRHD\17.db"
    qint64 size = -1;
};

// What a drive's vault folder holds: every file at any depth with its size. Only reads.
class VaultListing
{
public:
    // Every file of letter + ":\" + VaultDirName and its sub-folders (none when it has no vault),
    // in the order the listing yields them; folders get no entry.
    static QList<VaultFileEntry> list(QChar letter);
    // The size the file system reports for the file; -1 when it is not found.
    static qint64 FindFileSize(const QString& path);
    // A whole number with the locale's thousands separator: 1234567 -> "1,234,567", -1 -> "-1".
    static QString FormatByteCount(qint64 n);
};

} // namespace recovery
