#pragma once

#include "platform/UniqueFd.h"
#include "recovery/DrivePath.h"
#include "recovery/LostFileRow.h"
#include "recovery/RecoveryIo.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>
#include <optional>

namespace recovery {

// Brings locked files back from their vault files, by what a backup file says of them. The rows
// are outside input: each is checked first (a vault number of digits on a drive of the drive
// table, a target below a drive's root with real names only, not inside a vault or backup folder),
// and the target is written by a walk from the drive's root that follows no link, never over an
// existing file, and gets its name only when complete. The vault file is only read.
class LostFileRecovery
{
public:
    struct Result
    {
        bool recovered = false;
        // Why not (an English text); empty when recovered or when only the file system's error tells.
        QString reason;
        // Decrypting gave no valid padding: the key does not fit, or the file was not encrypted.
        bool notVerified = false;
    };

    // contentKey: the private key the files were locked with, to decrypt encrypted vault content;
    // none to copy the vault bytes as they are.
    explicit LostFileRecovery(RecoveryIo io, std::optional<QString> contentKey = std::nullopt);

    // Checks the row and tells whether its vault holds content for it (whole or in pieces).
    void inspect(LostFileRow& row);
    // Copies (or decrypts) the row's vault content to its target.
    Result recover(const LostFileRow& row);

    // Drive + ":\BRVLNFLDRHD\" + ID + ".db".
    static QString vaultFilePath(const LostFileRow& row);
    // Why the row cannot be recovered (an English text), or empty.
    QString refusal(const LostFileRow& row) const;

private:
    RecoveryIo m_io;
    std::optional<QByteArray> m_aesKey;
    // The names in each drive letter's vault folder, listed once; none when the drive has no vault
    // folder of the program's own.
    std::map<char16_t, std::optional<QSet<QString>>> m_vaults;

    const std::optional<QSet<QString>>& vaultNames(QChar drive);
    // The vault file of the row ("17.db") or one of its encrypted pieces (1, 2, ...).
    static DrivePath vaultFile(const LostFileRow& row, qint64 piece = 0);
    Result copyWhole(platform::UniqueFd source, const platform::FileMeta& meta, const DrivePath& target);
    Result decryptPieces(const LostFileRow& row, const DrivePath& target);
};

} // namespace recovery
