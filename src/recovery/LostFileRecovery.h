#pragma once

#include "platform/UniqueFd.h"
#include "recovery/LostFileRow.h"
#include "recovery/RecoveryIo.h"

#include <QByteArray>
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
    // The vault folder of each drive letter, opened once (an invalid handle when there is none).
    std::map<char16_t, platform::UniqueFd> m_vaults;

    int vaultFolder(QChar drive);
    Result copyWhole(int vaultFd, const LostFileRow& row, int targetDir, const QString& leaf);
    Result decryptPieces(int vaultFd, const LostFileRow& row, int targetDir, const QString& leaf);
};

} // namespace recovery
