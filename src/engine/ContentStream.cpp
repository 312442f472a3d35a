/*
 * Streams vault content through ContentCipher in fixed buffers. Encryption writes a fresh random
 * IV, then the ciphertext, then PKCS#7 padding to a sink. Decryption checks the length, reads the
 * IV and decrypts in chunks, holding back the final block until its padding checks out.
 * copyContent passes bytes through unchanged, and cipherErrorText maps failure results to
 * messages.
 */
#include "engine/ContentStream.h"

#include "core/Translation.h"
#include "engine/ContentCipher.h"

#include <QIODevice>

#include <vector>

namespace engine {

namespace {

constexpr qint64 kMinimumEncryptedSize = ContentCipher::IvSize + ContentCipher::BlockSize;

// Loops because QIODevice::read may return fewer bytes than asked. A read of zero or an error
// before size bytes arrive counts as failure, so a source shorter than promised ends the stream.
bool readFully(QIODevice& source, char* data, qint64 size)
{
    while (size > 0) {
        const qint64 n = source.read(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool validPadding(const char* tail)
{
    // The last byte gives the pad count p, which must lie in 1..16, and each of the last p bytes
    // must equal p; for p = 4 the block ends 04 04 04 04.
    const int p = static_cast<unsigned char>(tail[ContentCipher::BlockSize - 1]);
    if (p < 1 || p > ContentCipher::BlockSize)
        return false;
    for (int i = ContentCipher::BlockSize - p; i < ContentCipher::BlockSize; ++i) {
        if (static_cast<unsigned char>(tail[i]) != p)
            return false;
    }
    return true;
}

} // namespace

qint64 encryptedSize(qint64 length)
{
    // Padding always adds 1 to 16 bytes: length 20 gives 16 + 20 + 12 = 48, and length 32 gives 16
    // + 32 + 16 = 64.
    return ContentCipher::IvSize + length + (ContentCipher::BlockSize - length % ContentCipher::BlockSize);
}

StreamResult encryptContent(QIODevice& source, qint64 length, const QByteArray& key, const ByteSink& target)
{
    const QByteArray iv = ContentCipher::randomIv();
    ContentCipher cipher(key, iv, ContentCipher::Direction::Encrypt);
    if (iv.isEmpty() || !cipher.valid())
        return StreamResult::CipherError;
    // The IV goes out in clear first, because decryptContent reads it back from the first 16
    // bytes.
    if (!target(iv.constData(), iv.size()))
        return StreamResult::WriteError;
    std::vector<char> buffer(size_t(std::min(length, StreamBufferSize)) + ContentCipher::BlockSize);
    for (qint64 left = length; left > 0;) {
        const qint64 n = std::min(left, StreamBufferSize);
        if (!readFully(source, buffer.data(), n))
            return StreamResult::ReadError;
        if (!cipher.update(buffer.data(), buffer.data(), n))
            return StreamResult::CipherError;
        if (!target(buffer.data(), n))
            return StreamResult::WriteError;
        left -= n;
    }
    // A whole block of 16 is added when length is already a multiple of 16, so decryption always
    // finds padding to strip.
    const int p = int(ContentCipher::BlockSize - length % ContentCipher::BlockSize);
    char padding[ContentCipher::BlockSize];
    std::fill_n(padding, p, char(p));
    if (!cipher.update(padding, padding, p))
        return StreamResult::CipherError;
    return target(padding, p) ? StreamResult::Ok : StreamResult::WriteError;
}

StreamResult decryptContent(QIODevice& source, const QByteArray& key, const ByteSink& sink)
{
    // Counts from the current position, so the source may already be placed past earlier bytes
    // when this is called.
    const qint64 size = source.size() - source.pos();
    if (size < kMinimumEncryptedSize || size % ContentCipher::BlockSize != 0)
        return StreamResult::BadLength;
    QByteArray iv(ContentCipher::IvSize, Qt::Uninitialized);
    if (!readFully(source, iv.data(), iv.size()))
        return StreamResult::ReadError;
    ContentCipher cipher(key, iv, ContentCipher::Direction::Decrypt);
    if (!cipher.valid())
        return StreamResult::CipherError;
    // The last block holds the padding: it is handed over only once it has been checked.
    const qint64 cipherLength = size - ContentCipher::IvSize;
    const qint64 bodyLength = cipherLength - ContentCipher::BlockSize;
    std::vector<char> buffer(size_t(std::min(cipherLength, StreamBufferSize)));
    for (qint64 done = 0; done < cipherLength;) {
        const qint64 n = std::min(cipherLength - done, StreamBufferSize);
        if (!readFully(source, buffer.data(), n))
            return StreamResult::ReadError;
        if (!cipher.update(buffer.data(), buffer.data(), n))
            return StreamResult::CipherError;
        // Only plaintext before the last block goes out here. For size 48, cipherLength is 32 and
        // bodyLength 16; one chunk of n = 32 delivers 16, then a tail with p = 12 gives rest 4, so
        // 20 bytes come out in all.
        const qint64 deliver = std::clamp<qint64>(bodyLength - done, 0, n);
        if (deliver > 0 && !sink(buffer.data(), deliver))
            return StreamResult::WriteError;
        done += n;
        if (done == cipherLength) {
            // Stream length and buffer size are multiples of 16: the last block is whole in here.
            const char* tail = buffer.data() + n - ContentCipher::BlockSize;
            if (!validPadding(tail))
                return StreamResult::BadPadding;
            const int p = static_cast<unsigned char>(tail[ContentCipher::BlockSize - 1]);
            const qint64 rest = ContentCipher::BlockSize - p;
            if (rest > 0 && !sink(tail, rest))
                return StreamResult::WriteError;
        }
    }
    return StreamResult::Ok;
}

StreamResult copyContent(QIODevice& source, const ByteSink& sink)
{
    std::vector<char> buffer(static_cast<size_t>(StreamBufferSize));
    for (;;) {
        const qint64 n = source.read(buffer.data(), StreamBufferSize);
        // A negative read is an error, and zero means the source is exhausted.
        if (n < 0)
            return StreamResult::ReadError;
        if (n == 0)
            return StreamResult::Ok;
        if (!sink(buffer.data(), n))
            return StreamResult::WriteError;
    }
}

QString cipherErrorText(StreamResult result)
{
    if (result == StreamResult::BadLength)
        return Translate(
            QStringLiteral("Invalid encrypted content: its length must be at least 32 bytes and a "
                           "multiple of 16 bytes."));
    if (result == StreamResult::BadPadding)
        return Translate(
            QStringLiteral("Invalid encrypted content: its padding is wrong. The private key may "
                           "differ from the one the file was locked with, or the file is damaged."));
    // Any result other than the length and padding failures gets this generic text.
    return Translate(QStringLiteral("The cipher failed."));
}

} // namespace engine
