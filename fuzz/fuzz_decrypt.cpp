// Encrypted vault content as DecryptToFile reads it: any bytes must be refused cleanly or decrypt,
// nothing past the checked padding may reach the sink, and content that decrypts must be exactly
// what encrypting its plaintext under the same initialisation vector gives.

#include "engine/ContentCipher.h"
#include "engine/ContentStream.h"
#include "engine/FileMover.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray key = engine::deriveContentKey(QStringLiteral("fuzz"));
    QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer source(&content);
    source.open(QIODevice::ReadOnly);
    QByteArray plain;
    const auto sink = [&plain](const char* bytes, qint64 n) {
        plain.append(bytes, n);
        return true;
    };
    const engine::StreamResult result = engine::decryptContent(source, key, sink);
    if (result != engine::StreamResult::Ok) {
        if (result != engine::StreamResult::BadLength && result != engine::StreamResult::BadPadding)
            std::abort();
        if (plain.size() > std::max<qsizetype>(0, content.size() - 32))
            std::abort();
        return 0;
    }
    if (content.size() < 32 || content.size() % 16 != 0 || engine::encryptedSize(plain.size()) != content.size())
        std::abort();
    const int p = int(content.size() - 16 - plain.size());
    QByteArray body = plain + QByteArray(p, char(p));
    engine::ContentCipher cipher(key, content.left(16), engine::ContentCipher::Direction::Encrypt);
    if (!cipher.update(body.constData(), body.data(), body.size()) || body != content.mid(16))
        std::abort();
    return 0;
}
