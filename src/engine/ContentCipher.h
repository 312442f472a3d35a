#pragma once

#include <QByteArray>

#include <memory>

// AES-256 in CFB mode with 128-bit feedback over a stream of bytes: the cipher of encrypted vault
// content. CFB is a stream mode, so every call turns n input bytes into n output bytes and the
// content can go through a fixed buffer, whatever its size.
namespace engine {

class ContentCipher
{
public:
    static constexpr int KeySize = 32;
    static constexpr int IvSize = 16;
    static constexpr int BlockSize = 16;

    enum class Direction { Encrypt, Decrypt };

    // key: 32 bytes, iv: 16 bytes. valid() tells whether the cipher could be set up.
    ContentCipher(const QByteArray& key, const QByteArray& iv, Direction direction);
    ~ContentCipher();
    ContentCipher(const ContentCipher&) = delete;
    ContentCipher& operator=(const ContentCipher&) = delete;

    bool valid() const { return m_ctx != nullptr; }
    // Transforms size bytes from in into out (out may equal in). False on a cipher failure.
    bool update(const char* in, char* out, qint64 size);

    // 16 bytes from the system's strong random source; empty when it has none to give.
    static QByteArray randomIv();
    static QByteArray sha256(const QByteArray& data);

private:
    struct CtxDeleter
    {
        void operator()(void* ctx) const;
    };
    std::unique_ptr<void, CtxDeleter> m_ctx;
};

} // namespace engine
