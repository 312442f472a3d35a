#pragma once

#include <QString>

namespace platform {
struct FileIdentity;
}

// Where locked content lives: one hidden vault folder at the root of each drive, numbered vault
// files in it, and the files and folders the program never takes. Paths are Windows-form texts.
namespace engine {

// The largest file that is encrypted whole, and the size of every piece but the last.
inline constexpr qint64 PieceSize = 104857600;

// Drive part + "\" + VaultDirName ("D:\BRVLNFLDRHD", "\\server\share\BRVLNFLDRHD").
QString VaultFolderPath(const QString& path);
// folder + "\" + number + ".db".
QString VaultFilePath(const QString& vaultFolder, qint64 number);
// The name of piece k of a vault file: V + ".001" (plain) or V + "x.001" (encrypted), 3+ digits.
QString PiecePath(const QString& vaultFile, qint64 piece, bool encrypted);
// Creates the vault folder when missing (one level), checks that it is a real folder of the program's
// own user that nobody else may write to, and hides it. False when it could not be created
// (platform::lastError() tells why) or is not such a folder (*unsafe set then; nothing is touched).
// A failure to hide is ignored.
bool PrepareVaultFolder(const QString& vaultFolder, bool* unsafe = nullptr);
// Directory + hidden + system: closed to everyone but its owner. Never an error, only a flag.
bool HideFolder(const QString& folder);
// Advances lockCounter past every number whose n.db or n.dbx.001 exists in the vault folder.
void FindFreeVaultNumber(const QString& vaultFolder, qint64& lockCounter);
// The volume serial of letter + ":\" as "0A1B-2C3D"; UnreadableDriveIdentity when it cannot be read.
QString DriveIdentity(QChar letter);
// The identity of a drive whose volume information cannot be read (not ready, a share).
inline const QString UnreadableDriveIdentity = QStringLiteral("0000-0000");
QString formatDriveIdentity(quint32 serial);
// PAGEFILE.SYS, HIBERFIL.SYS, SWAPFILE.SYS at a drive's root, and the program's own file.
bool IsExcludedFile(const QString& path);
// $RECYCLE.BIN, RECYCLER, RECYCLED, SYSTEM VOLUME INFORMATION and the vault folder at a drive's root.
bool IsExcludedFolder(const QString& path);
// A file exists at path and cannot be opened for reading while nobody else has it open. When it can,
// identity (when given) is the file that was opened; otherwise it is left as it was.
bool IsFileInaccessible(const QString& path, platform::FileIdentity* identity = nullptr);

} // namespace engine
