#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

class QFile;

namespace platform {
class FileSystem;
struct FileIdentity;
struct FileMeta;
} // namespace platform

// Moves one file into its vault or out of it, as a rename or, with content encryption on, as an
// AES-256 copy (whole, or in pieces above PieceSize). Paths are Windows-form texts.
namespace engine {

// A failure that ends a lock or unlock run at once (a cipher error, a piece that cannot be
// written); the run's end handler shows its message.
class UnexpectedFailure : public std::runtime_error
{
public:
    explicit UnexpectedFailure(const QString& message);
    QString message() const;
};

inline constexpr int LockDirection = 0;
inline constexpr int UnlockDirection = 1;

// What one move needs to know; the program's own moves take it from the process-wide state.
struct MoverSettings
{
    bool encrypt = false;
    QString key;
    qint64 pieceSize = 104857600;
};

class FileMover
{
public:
    FileMover(platform::FileSystem& files, MoverSettings settings);

    // True when the content arrived at the target and the source is gone (in the large-file case of
    // the lock direction also when the source could not be deleted: sourceLeftBehind() tells).
    // Throws UnexpectedFailure for the failures that end a run. encrypted tells the form of the vault
    // content when its record knows it (empty: the switch decides); encrypted pieces are decrypted
    // whatever either says. looked is the source file as IsFileInaccessible found it a moment ago (a
    // plain move in the lock direction then does not look at it again).
    bool MyMoveFile(const QString& lpExistingFileName, const QString& lpNewFileName, int WhatToDo,
                    std::optional<bool> encrypted = std::nullopt,
                    const platform::FileIdentity* looked = nullptr);
    // The switch of these moves: whether the lock direction encrypts.
    bool encrypts() const { return m_settings.encrypt; }
    // After a lock-direction MyMoveFile: true when the content is safely in the vault but the
    // source file could not be deleted.
    bool sourceLeftBehind() const { return m_sourceLeftBehind; }

    // Does the vault hold content for this vault file path (V, or its first encrypted piece)? A
    // vault file that cannot be looked at counts as content.
    bool vaultHoldsContent(const QString& vaultFile);
    // True when the file's bytes equal the content the vault file holds (decrypted when the vault
    // holds it encrypted: in pieces, or as encrypted says as for MyMoveFile). Never throws; false on
    // any read or cipher problem.
    bool sameContent(const QString& file, const QString& vaultFile,
                     std::optional<bool> encrypted = std::nullopt);
    // Deletes whatever the vault holds for the vault file path (V, its pieces). True when all went.
    bool deleteVaultContent(const QString& vaultFile);

    // Both write the target under a temporary name and give it its name only when it is complete;
    // an existing target is never replaced (false). The target takes the source's owner, group,
    // permission bits and modification time.
    bool EncryptToFile(const QString& source, const QString& target);
    // Throws UnexpectedFailure on a length or padding error, or when the source cannot be read.
    bool DecryptToFile(const QString& source, const QString& target);
    // Deletes the encrypted pieces V + "x.001", "x.002", ..., up to the first missing number after
    // the first piece. True when every piece found went; false (last error set) when one did not go
    // or could not be looked at, and what stays is then an unbroken run of pieces.
    bool DeletePieces(const QString& vaultFile);
    static void ClearReadOnly(platform::FileSystem& files, const QString& path);

private:
    platform::FileSystem& m_files;
    MoverSettings m_settings;
    QByteArray m_aesKey;
    bool m_sourceLeftBehind = false;

    bool lockEncrypted(const QString& source, const QString& vaultFile);
    // Brings vault content back: encrypted pieces, or the whole vault file as it is or decrypted
    // (as encrypted says, or the switch).
    bool unlock(const QString& vaultFile, const QString& target, std::optional<bool> encrypted);
    // Encrypts the open source whole into the target, which takes the source's meta.
    bool encryptWhole(QFile& in, const platform::FileMeta& meta, const QString& target);
    // Encrypts the open source straight into the pieces of vaultFile; the first piece gets its name last.
    bool encryptPieces(QFile& in, const QString& source, const platform::FileMeta& meta,
                       const QString& vaultFile);
    // Removes later pieces that have no first piece (left by a run that died).
    void deleteOrphanPieces(const QString& vaultFile);
    // Decrypts the pieces of vaultFile straight into the target; true once they are all gone.
    bool decryptPieces(const QString& vaultFile, const QString& target);
    // The number of the last piece of the unbroken run from piece from on (from - 1 when there is
    // none); empty (last error set) when a piece could not be looked at.
    std::optional<qint64> lastPiece(const QString& vaultFile, qint64 from);
};

// The settings of the program's own moves: the switch and ContentKey of the process-wide state.
MoverSettings currentMoverSettings();
// MyMoveFile with the program's current settings and file system.
bool MyMoveFile(const QString& lpExistingFileName, const QString& lpNewFileName, int WhatToDo);

// The 32-byte AES-256 key of a content key text (Windows-1252 bytes; block of 256 bytes of value n
// when shorter than 256; SHA-256).
QByteArray deriveContentKey(const QString& contentKey);

} // namespace engine
