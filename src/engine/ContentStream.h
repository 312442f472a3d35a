#pragma once

#include <QByteArray>

#include <functional>

class QIODevice;

// Encrypted vault content, one whole file or one piece: a 16-byte initialisation vector, then
// AES-256-CFB128 over the plaintext followed by PKCS#7 padding (P bytes of value P, 1 <= P <= 16).
// Both directions stream through a fixed buffer, so memory stays small whatever the size.
namespace engine {

enum class StreamResult { Ok, ReadError, WriteError, CipherError, BadLength, BadPadding };

// Takes the next bytes of a stream; false stops the stream (StreamResult::WriteError).
using ByteSink = std::function<bool(const char* data, qint64 size)>;

// The size of the copy buffer of every stream.
inline constexpr qint64 StreamBufferSize = 1 << 20;

// The size of the encrypted form of length plaintext bytes: 16 + length + P.
qint64 encryptedSize(qint64 length);

// Reads the next length bytes of source and hands their encrypted form to target.
StreamResult encryptContent(QIODevice& source, qint64 length, const QByteArray& key, const ByteSink& target);
// Reads source from its current position to its end as one encrypted content and hands the
// plaintext to sink. The length (at least 32, a multiple of 16) is checked before anything is
// decrypted; the padding is checked strictly before its last bytes are handed over.
StreamResult decryptContent(QIODevice& source, const QByteArray& key, const ByteSink& sink);
// Hands every remaining byte of source to sink.
StreamResult copyContent(QIODevice& source, const ByteSink& sink);

// The user-facing text of a cipher failure (BadLength, BadPadding), translated.
QString cipherErrorText(StreamResult result);

} // namespace engine
