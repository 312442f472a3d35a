#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <optional>

// The records of a locked item are outside input by the time they are read back (the registry can
// be edited, and backups come from files on drive roots): every path in them is checked before a
// file is moved, deleted or created for it.
namespace engine::RecordCheck {

// The key beside Folders\d\Folders that holds each folder's owner, group, mode and time; older
// records and backups do without it.
inline const QString FolderMetaKey = QStringLiteral("FolderMeta");

// The form of a file's vault content, recorded beside its record in the same durable step: a value
// of the same name in the key Encryption beside Files (below the program's key for file items, below
// Folders\d for the files of a folder), "ON" for encrypted, "OFF" for plain. A record without it
// (older records, backups) leaves the decision to the content-encryption switch. Below Folders\d the
// key's default value (the empty name) gives the form of every file of the record without a value
// of its own: a tree locked in one form costs one value, not one a file.
inline const QString EncryptionKey = QStringLiteral("Encryption");
inline const QString DefaultMarkerName = QString();
QString encryptionMarker(bool encrypted);
// True or false for a marker; empty for a missing or unknown one.
std::optional<bool> encryptedByMarker(const QString& marker);

// A full path whose every name is a real name: a drive part, then names separated by single
// backslashes, none of them empty, "." or ".."; a trailing backslash only when folderAllowed.
bool wellFormed(const QString& path, bool trailingBackslashAllowed = false);
// The file path of a file record of the item: the item itself for a file item, a path inside the
// folder (or drive) for a folder item.
bool fileInItem(const QString& item, bool folderItem, const QString& file);
// A folder of a folder item's tree: the item's own folder or one inside it.
bool folderInItem(const QString& item, const QString& folder);
// The vault path of a record: exactly VaultFolderPath(item) + "\" + a vault number + ".db".
bool vaultFileOfItem(const QString& item, const QString& vaultFile);

// The stored form of a folder's owner, group, mode and modification time ("1000 1000 2750 <ns>",
// the mode in octal), and back; empty for a text that is not such a record.
QString folderMetaText(const platform::FileMeta& meta);
std::optional<platform::FileMeta> folderMetaFromText(const QString& text);

} // namespace engine::RecordCheck
