/*
 * Checks backup rows and restores their files from the vault folder of their drive. inspect and
 * recover both start with refusal, which validates the id, the drive and the target path. Vault
 * folder listings are cached per drive letter for as long as the object lives. recover either
 * copies a whole vault file, decrypting it only when a key is set and its size fits the cipher, or
 * joins and decrypts numbered pieces, which need the key. The output is written through
 * RecoveryIo::writeFile, with a producer that streams into the new file's handle.
 */
#include "recovery/LostFileRecovery.h"

#include "core/AppState.h"
#include "core/Translation.h"
#include "engine/ContentStream.h"
#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "platform/DriveTable.h"
#include "platform/WinPath.h"
#include "recovery/DrivePath.h"

#include <QFile>

#include <vector>

namespace recovery {

namespace {

constexpr qint64 CipherBlock = 16;
constexpr qint64 SmallestCipherText = 32; // the vector and one block of padding

QString pieceName(const LostFileRow& row, qint64 piece)
{
    // The leaf name of the path that engine::PiecePath gives for the row's vault file name and
    // this piece number.
    return winpath::fileName(engine::PiecePath(row.id + QStringLiteral(".db"), piece, true));
}

// Streams one vault file or piece into a file handle, decrypted when a key is given.
bool streamVault(int sourceFd, int fd, const QByteArray* key, bool& notVerified, QString* error)
{
    QFile in;
    // DontCloseHandle leaves the descriptor to its UniqueFd owner, which closes it.
    if (!in.open(sourceFd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        *error = in.errorString();
        return false;
    }
    const engine::ByteSink sink = [fd](const char* data, qint64 size) {
        return RecoveryIo::writeAll(fd, data, size);
    };
    const engine::StreamResult result =
        key ? engine::decryptContent(in, *key, sink) : engine::copyContent(in, sink);
    if (result == engine::StreamResult::Ok)
        return true;
    // A bad length or padding: the key does not fit, or the content was never encrypted.
    notVerified = result == engine::StreamResult::BadPadding || result == engine::StreamResult::BadLength;
    *error = notVerified
                 ? TranslateLater(QStringLiteral("The file could not be verified with this private key."))
                 : RecoveryIo::errnoText();
    return false;
}

// Folders made on the way to a target: the file's owner and group, open as far as the file is.
platform::FileMeta folderMetaOf(const platform::FileMeta& file)
{
    // A 0640 file gives 0640 | 0110 | 0700 = 0750. Each read bit adds the matching search bit, and
    // the owner always gets full access.
    const quint32 mode = file.mode & 0777;
    return {file.owner, file.group, mode | ((mode & 0444) >> 2) | 0700, 0, 0};
}

bool isDecimal(const QString& text)
{
    // The id must be 1 to 19 ASCII digits. Such an id holds no backslash, no dot and no "..", so
    // id + ".db" stays a plain name inside the vault folder.
    if (text.isEmpty() || text.size() > 19)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

LostFileRecovery::Result failed(QString reason, bool notVerified = false)
{
    return {false, std::move(reason), notVerified};
}

} // namespace

LostFileRecovery::LostFileRecovery(RecoveryIo io, std::optional<QString> contentKey) : m_io(std::move(io))
{
    // With no key, nothing is decrypted and files stored in pieces are refused. An empty key
    // selects core::defaultContentKey().
    if (contentKey)
        m_aesKey = engine::deriveContentKey(contentKey->isEmpty() ? core::defaultContentKey() : *contentKey);
}

QString LostFileRecovery::vaultFilePath(const LostFileRow& row)
{
    // Uses the drive letter exactly as the row holds it.
    return QString(row.drive) + QStringLiteral(":\\") + core::VaultDirName + u'\\' + row.id +
           QStringLiteral(".db");
}

QString LostFileRecovery::refusal(const LostFileRow& row) const
{
    // The drive must be an ASCII letter that the drive table holds; it is upper-cased for the
    // lookup.
    if (!isDecimal(row.id) || !row.drive.isLetter() || row.drive.unicode() > 0x7F ||
        !m_io.drives().findLetter(row.drive.toUpper()))
        return TranslateLater(QStringLiteral("The backup names no vault file of this computer."));
    QString why;
    const std::optional<DrivePath> target = DrivePath::parse(m_io.drives(), row.fileName, &why);
    if (!target)
        return why;
    // A target that names only a drive root is refused.
    if (target->names.isEmpty())
        return QStringLiteral("The path lies on no drive of this computer.");
    const QString top = target->names.first();
    // A target whose top folder is the vault or backup folder, in any letter case, is refused, so
    // a recovery cannot write into either.
    if (top.compare(core::VaultDirName, Qt::CaseInsensitive) == 0 ||
        top.compare(core::BackupDirName, Qt::CaseInsensitive) == 0)
        return TranslateLater(QStringLiteral("The path lies in a vault folder."));
    return {};
}

const std::optional<QSet<QString>>& LostFileRecovery::vaultNames(QChar drive)
{
    const QChar letter = drive.toUpper();
    // The key is the upper-case letter, so "d" and "D" share one listing. An absent listing is
    // cached too, so each drive is listed at most once per object, and later changes on disk are
    // not seen.
    auto it = m_vaults.find(letter.unicode());
    if (it == m_vaults.end())
        it = m_vaults
                 .emplace(letter.unicode(),
                          m_io.ownFolderNames(DrivePath{QString(letter) + u':', {core::VaultDirName}}))
                 .first;
    return it->second;
}

DrivePath LostFileRecovery::vaultFile(const LostFileRow& row, qint64 piece)
{
    const QString name = piece == 0 ? row.id + QStringLiteral(".db") : pieceName(row, piece);
    return DrivePath{QString(row.drive.toUpper()) + u':', {core::VaultDirName, name}};
}

void LostFileRecovery::inspect(LostFileRow& row)
{
    row.refusal = refusal(row);
    // A refused row never shows a vault.
    if (!row.refusal.isEmpty()) {
        row.vaultPresent = false;
        return;
    }
    const std::optional<QSet<QString>>& names = vaultNames(row.drive);
    row.vaultPresent =
        names && (names->contains(vaultFile(row).leaf()) || names->contains(vaultFile(row, 1).leaf()));
}

LostFileRecovery::Result LostFileRecovery::recover(const LostFileRow& row)
{
    if (const QString why = refusal(row); !why.isEmpty())
        return failed(why);
    if (!vaultNames(row.drive))
        return failed(TranslateLater(QStringLiteral("The drive has no vault folder.")));
    // This cannot be empty, because refusal has already parsed the same file name against the same
    // table.
    const DrivePath target = *DrivePath::parse(m_io.drives(), row.fileName);
    // An existing target is never overwritten.
    if (m_io.entryExists(target))
        return failed(TranslateLater(QStringLiteral("A file of that name is there already.")));
    // Encrypted pieces win over a whole file of the same number, as at unlock.
    if (m_io.entryExists(vaultFile(row, 1))) {
        if (!m_aesKey)
            return failed(TranslateLater(
                QStringLiteral("The file lies in encrypted pieces: recover it with the private key.")));
        // m_aesKey is known to be set here, and decryptPieces dereferences it.
        return decryptPieces(row, target);
    }
    platform::FileMeta meta;
    QString error;
    platform::UniqueFd source = m_io.openForRead(vaultFile(row), true, &meta, &error);
    if (!source)
        return failed(error);
    // The metadata read with the source handle is handed on for the target.
    return copyWhole(std::move(source), meta, target);
}

LostFileRecovery::Result LostFileRecovery::copyWhole(platform::UniqueFd source,
                                                     const platform::FileMeta& meta, const DrivePath& target)
{
    // Content that cannot be an encrypted one was locked without encryption: it comes back as it is.
    const bool decrypt = m_aesKey && meta.size >= SmallestCipherText && meta.size % CipherBlock == 0;
    bool notVerified = false;
    // writeFile calls the producer with the new file's handle; notVerified is set through the
    // capture during that call.
    const RecoveryIo::Producer produce = [&](int fd, QString* e) {
        return streamVault(source.get(), fd, decrypt ? &*m_aesKey : nullptr, notVerified, e);
    };
    const platform::FileMeta folderMeta = folderMetaOf(meta);
    QString error;
    // The target gets the vault file's metadata, and any folders made on the way get the metadata
    // from folderMetaOf.
    if (m_io.writeFile(target, produce, &meta, &folderMeta, false, &error))
        return {true, {}, false};
    return failed(error, notVerified);
}

LostFileRecovery::Result LostFileRecovery::decryptPieces(const LostFileRow& row, const DrivePath& target)
{
    platform::FileMeta firstMeta;
    QString error;
    std::vector<platform::UniqueFd> pieces;
    // Pieces are numbered from 1, and the first missing number ends them. All pieces are opened
    // before anything is written, so a piece that cannot be opened fails before any target is
    // made.
    for (qint64 k = 1; m_io.entryExists(vaultFile(row, k)); ++k) {
        platform::FileMeta meta;
        platform::UniqueFd fd = m_io.openForRead(vaultFile(row, k), true, &meta, &error);
        if (!fd)
            return failed(error);
        if (k == 1)
            firstMeta = meta;
        pieces.push_back(std::move(fd));
    }
    bool notVerified = false;
    const RecoveryIo::Producer produce = [&](int fd, QString* e) {
        // Each piece is decrypted on its own and appended in number order, and the first failure
        // stops the output.
        for (const platform::UniqueFd& piece : pieces) {
            if (!streamVault(piece.get(), fd, &*m_aesKey, notVerified, e))
                return false;
        }
        return true;
    };
    // Only the first piece's owner, group and mode are wanted for the result; its size is not the
    // joined file's, so it is zeroed.
    firstMeta.size = 0;
    const platform::FileMeta folderMeta = folderMetaOf(firstMeta);
    if (m_io.writeFile(target, produce, &firstMeta, &folderMeta, false, &error))
        return {true, {}, false};
    return failed(error, notVerified);
}

} // namespace recovery
