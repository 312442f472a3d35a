#include "engine/FileMover.h"

#include "core/AppState.h"
#include "core/Translation.h"
#include "engine/ContentCipher.h"
#include "engine/ContentStream.h"
#include "engine/OpenedFile.h"
#include "engine/PartFile.h"
#include "engine/VaultRules.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

#include <QFile>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

constexpr int kKeyBlockSize = 256;

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unused bytes (they map to U+0081 etc. as they are).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        const char16_t mapped = kCp1252High[i];
        if ((mapped != 0 && mapped == c) || (mapped == 0 && c == 0x80 + i))
            return char(0x80 + i);
    }
    return '?';
}

QByteArray toWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes.append(cp1252Byte(c));
    return bytes;
}

// The temporary name of a file restored from the vault: in the vault, beside its vault file.
QString restorePartPath(const QString& vaultFile)
{
    return vaultFile + QStringLiteral(".restore") + PartSuffix;
}

[[noreturn]] void failWith(const QString& path, const QString& reason)
{
    throw UnexpectedFailure(path + QStringLiteral("\r\r") + reason);
}

QString lastErrorText()
{
    return platform::systemErrorMessage(platform::lastError());
}

// Throws the failure that a cipher problem of an encrypted vault file means.
[[noreturn]] void failDecrypt(const QString& path, StreamResult result, const QFile& file)
{
    if (result == StreamResult::BadLength || result == StreamResult::BadPadding)
        throw UnexpectedFailure(cipherErrorText(result) + QStringLiteral("\r\r") + path);
    failWith(path, file.errorString());
}

// An encrypted vault file is at least 32 bytes long and a multiple of 16: checked before anything
// is written for it.
void checkEncryptedLength(qint64 size, const QString& path)
{
    if (size < encryptedSize(0) || size % ContentCipher::BlockSize != 0)
        throw UnexpectedFailure(cipherErrorText(StreamResult::BadLength) + QStringLiteral("\r\r") + path);
}

void checkEncryptedLength(platform::FileSystem& files, const QString& path)
{
    const std::optional<platform::FileMeta> meta = files.fileMeta(path);
    if (!meta) // a length that cannot be read is no bad length
        failWith(path, lastErrorText());
    checkEncryptedLength(meta->size, path);
}

// Compares the bytes handed to it with the next bytes of an open file.
class ContentComparer
{
public:
    explicit ContentComparer(QFile& file) : m_file(file), m_buffer(size_t(StreamBufferSize)) {}

    bool operator()(const char* data, qint64 size)
    {
        while (size > 0) {
            const qint64 step = std::min(size, StreamBufferSize);
            if (m_file.read(m_buffer.data(), step) != step ||
                std::memcmp(m_buffer.data(), data, size_t(step)) != 0)
                return false;
            data += step;
            size -= step;
        }
        return true;
    }
    bool atEnd() const { return m_file.pos() == m_file.size(); }

private:
    QFile& m_file;
    std::vector<char> m_buffer;
};

} // namespace

UnexpectedFailure::UnexpectedFailure(const QString& message) : std::runtime_error(message.toStdString()) {}

QString UnexpectedFailure::message() const
{
    return QString::fromStdString(what());
}

QByteArray deriveContentKey(const QString& contentKey)
{
    QByteArray bytes = toWindows1252(contentKey);
    if (bytes.size() < kKeyBlockSize) {
        QByteArray block(kKeyBlockSize, char(bytes.size()));
        std::memcpy(block.data(), bytes.constData(), size_t(bytes.size()));
        bytes = block;
    }
    return ContentCipher::sha256(bytes);
}

FileMover::FileMover(platform::FileSystem& files, MoverSettings settings)
    : m_files(files), m_settings(std::move(settings)), m_aesKey(deriveContentKey(m_settings.key))
{
}

void FileMover::ClearReadOnly(platform::FileSystem& files, const QString& path)
{
    (void)files.clearReadOnly(path); // a file that stays read-only still moves
}

bool FileMover::MyMoveFile(const QString& lpExistingFileName, const QString& lpNewFileName, int WhatToDo,
                           std::optional<bool> encrypted, const platform::FileIdentity* looked)
{
    m_sourceLeftBehind = false;
    if (WhatToDo != LockDirection)
        return unlock(lpExistingFileName, lpNewFileName, encrypted);
    if (!encrypted.value_or(m_settings.encrypt)) // read-only goes on the way
        return m_files.moveFileWritable(lpExistingFileName, lpNewFileName, looked);
    ClearReadOnly(m_files, lpExistingFileName);
    return lockEncrypted(lpExistingFileName, lpNewFileName);
}

bool FileMover::lockEncrypted(const QString& source, const QString& vaultFile)
{
    // Only a regular file is read: a link, a pipe or a device stays where it is.
    OpenedFile in;
    if (!in.open(m_files, source))
        return false;
    // Pieces win over a whole file at unlock: a number that holds either is taken.
    if (vaultHoldsContent(vaultFile)) {
        platform::setLastError(platform::winerr::FileExists);
        return false;
    }
    deleteOrphanPieces(vaultFile);
    const std::optional<platform::FileMeta> meta = m_files.fileMetaOf(in.handle());
    if (!meta)
        return false;
    const bool whole = meta->size <= m_settings.pieceSize;
    if (whole ? !encryptWhole(in.file(), *meta, vaultFile)
              : !encryptPieces(in.file(), source, *meta, vaultFile))
        return false;
    // A file that another program changed meanwhile is not what the vault holds: it stays, and the
    // copy that is out of date goes.
    const std::optional<platform::FileMeta> after = m_files.fileMetaOf(in.handle());
    if (!after || after->size != meta->size || after->mtimeNs != meta->mtimeNs) {
        (void)deleteVaultContent(vaultFile);
        platform::setLastError(platform::winerr::SharingViolation);
        return false;
    }
    const bool deleted = m_files.deleteFile(source);
    m_sourceLeftBehind = !deleted;
    // In pieces the content is safe in the vault whether or not the source went.
    return deleted || !whole;
}

bool FileMover::unlock(const QString& vaultFile, const QString& target, std::optional<bool> encrypted)
{
    bool pieces = false;
    if (encrypted == false) {
        // The record says the whole vault file holds the content as it is: it moves back in one step.
        // Only when there is none are encrypted pieces of its number looked for. The vault holds only
        // files the lock made writable on their way in.
        if (m_files.moveFromOwnFolder(vaultFile, target))
            return true;
        const QString firstPiece = PiecePath(vaultFile, 1, true);
        if (platform::lastError() != platform::winerr::FileNotFound || !m_files.fileExists(firstPiece))
            return false;
        pieces = true;
    } else {
        // Pieces are only ever written encrypted, and win over a whole file of the same number.
        const platform::ReadResult<platform::EntryKind> first = m_files.lookAt(PiecePath(vaultFile, 1, true));
        if (first.isFailed())
            return false;
        pieces = first.isFound();
        if (!pieces && !encrypted.value_or(m_settings.encrypt))
            return m_files.moveFromOwnFolder(vaultFile, target); // fails on an existing target
    }
    ClearReadOnly(m_files, vaultFile);
    if (!pieces)
        deleteOrphanPieces(vaultFile);
    if (m_files.entryKind(target)) {
        platform::setLastError(platform::winerr::FileExists);
        return false;
    }
    if (pieces)
        return decryptPieces(vaultFile, target);
    if (!m_files.fileExists(vaultFile)) {
        platform::setLastError(platform::winerr::FileNotFound);
        return false;
    }
    return DecryptToFile(vaultFile, target) && m_files.deleteFile(vaultFile);
}

bool FileMover::EncryptToFile(const QString& source, const QString& target)
{
    OpenedFile in;
    if (!in.open(m_files, source))
        return false;
    const std::optional<platform::FileMeta> meta = m_files.fileMetaOf(in.handle());
    return meta && encryptWhole(in.file(), *meta, target);
}

bool FileMover::encryptWhole(QFile& in, const platform::FileMeta& meta, const QString& target)
{
    PartFile part(m_files, target, target + PartSuffix);
    if (!part.open())
        return false;
    if (encryptContent(in, in.size(), m_aesKey, part.sink()) != StreamResult::Ok)
        return platform::failWithErrno();
    return part.finish(meta) && part.commit();
}

bool FileMover::DecryptToFile(const QString& source, const QString& target)
{
    // A vault file that is no regular file (a link put in its place) is a failed file, not content.
    OpenedFile in;
    if (!in.open(m_files, source))
        return false;
    checkEncryptedLength(in.file().size(), source);
    // The file comes back with the owner and mode its vault file keeps: without them, not at all.
    const std::optional<platform::FileMeta> meta = m_files.fileMetaOf(in.handle());
    if (!meta)
        return false;
    PartFile part(m_files, target, restorePartPath(source));
    if (!part.open())
        return false;
    const StreamResult result = decryptContent(in.file(), m_aesKey, part.sink());
    if (result == StreamResult::WriteError)
        return platform::failWithErrno();
    if (result != StreamResult::Ok)
        failDecrypt(source, result, in.file());
    return part.finish(*meta) && part.commit();
}

bool FileMover::encryptPieces(QFile& in, const QString& source, const platform::FileMeta& meta,
                              const QString& vaultFile)
{
    const qint64 size = in.size();
    std::vector<std::unique_ptr<PartFile>> pieces;
    for (qint64 offset = 0, k = 1; offset < size; offset += m_settings.pieceSize, ++k) {
        const QString piecePath = PiecePath(vaultFile, k, true);
        auto piece = std::make_unique<PartFile>(m_files, piecePath, piecePath + PartSuffix);
        if (!piece->open())
            failWith(piece->finalPath(), lastErrorText());
        const StreamResult result =
            encryptContent(in, std::min(m_settings.pieceSize, size - offset), m_aesKey, piece->sink());
        if (result == StreamResult::ReadError)
            failWith(source, in.errorString());
        if (result != StreamResult::Ok)
            failWith(piece->tempPath(), result == StreamResult::WriteError ? piece->file().errorString()
                                                                           : cipherErrorText(result));
        if (!piece->finish(meta))
            failWith(piece->tempPath(), lastErrorText());
        pieces.push_back(std::move(piece));
    }
    // The pieces take their names from the second on, the first one last: once it exists, every
    // piece is there. A run that dies in between leaves later pieces from the second on, which
    // deleteOrphanPieces recognises.
    for (size_t i = 1; i <= pieces.size(); ++i) {
        PartFile& piece = *pieces[i % pieces.size()];
        if (piece.commit())
            continue;
        const int error = platform::lastError();
        for (size_t done = 1; done < i; ++done)
            m_files.deleteFile(pieces[done]->finalPath());
        platform::setLastError(error);
        return false;
    }
    return true;
}

bool FileMover::decryptPieces(const QString& vaultFile, const QString& target)
{
    // The pieces are counted before anything is written: a piece that cannot be looked at ends the
    // run, never the file (a join that stopped early would give back a cut file).
    const std::optional<qint64> count = lastPiece(vaultFile, 1);
    if (!count)
        failWith(vaultFile, lastErrorText());
    if (*count == 0) { // gone since it was looked for
        platform::setLastError(platform::winerr::FileNotFound);
        return false;
    }
    for (qint64 k = 1; k <= *count; ++k)
        checkEncryptedLength(m_files, PiecePath(vaultFile, k, true));
    // The file comes back with the owner and mode the first piece keeps: without them, not at all.
    const std::optional<platform::FileMeta> meta = m_files.fileMeta(PiecePath(vaultFile, 1, true));
    if (!meta)
        failWith(PiecePath(vaultFile, 1, true), lastErrorText());
    PartFile part(m_files, target, restorePartPath(vaultFile));
    if (!part.open())
        failWith(target, lastErrorText());
    const ByteSink write = part.sink();
    for (qint64 k = 1; k <= *count; ++k) {
        const QString piecePath = PiecePath(vaultFile, k, true);
        OpenedFile in;
        if (!in.open(m_files, piecePath))
            failWith(piecePath, lastErrorText());
        const StreamResult result = decryptContent(in.file(), m_aesKey, write);
        if (result == StreamResult::WriteError)
            failWith(part.tempPath(), part.file().errorString());
        if (result != StreamResult::Ok)
            failDecrypt(piecePath, result, in.file());
    }
    if (!part.finish(*meta))
        failWith(part.tempPath(), lastErrorText());
    if (!part.commit())
        return false;
    // The content is in place. Pieces that did not go fail the move, as a whole vault file that did
    // not go does: the next unlock finds the file back and clears them away.
    return DeletePieces(vaultFile);
}

bool FileMover::DeletePieces(const QString& vaultFile)
{
    // The first piece goes first (from then on the content counts as gone), then the others from
    // the last one back, stopping at one that does not go: what stays is always an unbroken run
    // from the second piece on, which deleteOrphanPieces recognises.
    const QString first = PiecePath(vaultFile, 1, true);
    const platform::ReadResult<platform::EntryKind> look = m_files.lookAt(first);
    if (look.isFailed() || (look.isFound() && !m_files.deleteFile(first)))
        return false;
    const std::optional<qint64> last = lastPiece(vaultFile, 2);
    if (!last)
        return false;
    for (qint64 k = *last; k >= 2; --k) {
        if (!m_files.deleteFile(PiecePath(vaultFile, k, true)))
            return false;
    }
    return true;
}

std::optional<qint64> FileMover::lastPiece(const QString& vaultFile, qint64 from)
{
    for (qint64 k = from;; ++k) {
        const platform::ReadResult<platform::EntryKind> look = m_files.lookAt(PiecePath(vaultFile, k, true));
        if (look.isFailed())
            return std::nullopt;
        if (look.isAbsent())
            return k - 1;
    }
}

void FileMover::deleteOrphanPieces(const QString& vaultFile)
{
    // Pieces from the second on without a first one were left by a run that died while it named or
    // removed them: the first piece gets its name last and goes first, so they are never the only
    // copy of anything. Only a first piece known to be missing makes them orphans.
    if (m_files.lookAt(PiecePath(vaultFile, 1, true)).isAbsent())
        (void)DeletePieces(vaultFile);
}

bool FileMover::vaultHoldsContent(const QString& vaultFile)
{
    // A look that failed counts as content: nothing is written over or given up on its strength.
    return !m_files.lookAt(vaultFile).isAbsent() || !m_files.lookAt(PiecePath(vaultFile, 1, true)).isAbsent();
}

bool FileMover::deleteVaultContent(const QString& vaultFile)
{
    const platform::ReadResult<platform::EntryKind> whole = m_files.lookAt(vaultFile);
    const bool wholeGone = whole.isAbsent() || (whole.isFound() && m_files.deleteFile(vaultFile));
    return DeletePieces(vaultFile) && wholeGone;
}

bool FileMover::sameContent(const QString& file, const QString& vaultFile, std::optional<bool> encrypted)
{
    OpenedFile mine;
    if (!mine.open(m_files, file))
        return false;
    ContentComparer comparer(mine.file());
    const ByteSink compare = [&comparer](const char* data, qint64 size) { return comparer(data, size); };
    const auto compareWith = [&](const QString& vaultPath, bool decrypt) {
        OpenedFile in;
        if (!in.open(m_files, vaultPath))
            return false;
        const StreamResult result =
            decrypt ? decryptContent(in.file(), m_aesKey, compare) : copyContent(in.file(), compare);
        return result == StreamResult::Ok;
    };
    // The content unlock would bring back: for a record that says plain the whole vault file when
    // there is one, else encrypted pieces before a whole file.
    const bool wholeFirst = encrypted == false && m_files.fileExists(vaultFile);
    if (!wholeFirst && m_files.fileExists(PiecePath(vaultFile, 1, true))) {
        const std::optional<qint64> count = lastPiece(vaultFile, 1);
        if (!count)
            return false;
        for (qint64 k = 1; k <= *count; ++k) {
            if (!compareWith(PiecePath(vaultFile, k, true), true))
                return false;
        }
    } else if (!m_files.fileExists(vaultFile) ||
               !compareWith(vaultFile, encrypted.value_or(m_settings.encrypt))) {
        return false;
    }
    return comparer.atEnd();
}

MoverSettings currentMoverSettings()
{
    const core::AppState& s = core::state();
    return MoverSettings{s.ContentEncryption.load(), s.ContentKey, s.ContentPieceSize};
}

bool MyMoveFile(const QString& lpExistingFileName, const QString& lpNewFileName, int WhatToDo)
{
    FileMover mover(core::state().files(), currentMoverSettings());
    return mover.MyMoveFile(lpExistingFileName, lpNewFileName, WhatToDo);
}

} // namespace engine
