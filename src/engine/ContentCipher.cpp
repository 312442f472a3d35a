/*
 * Wraps an OpenSSL cipher context for AES-256-CFB128, and supplies random IVs and SHA-256 digests.
 * The constructor keeps the context only when the key and IV sizes match and initialisation
 * succeeds, so valid() reports whether update() can run. update() then feeds input of any length
 * through in int-sized steps.
 */
#include "engine/ContentCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <limits>

namespace engine {

void ContentCipher::CtxDeleter::operator()(void* ctx) const
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx));
}

ContentCipher::ContentCipher(const QByteArray& key, const QByteArray& iv, Direction direction)
{
    // A wrong-sized key or IV leaves m_ctx null, so valid() is false and every update() returns
    // false.
    if (key.size() != KeySize || iv.size() != IvSize)
        return;
    std::unique_ptr<void, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return;
    auto* c = static_cast<EVP_CIPHER_CTX*>(ctx.get());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    const int ok = direction == Direction::Encrypt
                       ? EVP_EncryptInit_ex(c, EVP_aes_256_cfb128(), nullptr, k, v)
                       : EVP_DecryptInit_ex(c, EVP_aes_256_cfb128(), nullptr, k, v);
    // The context is kept only when initialisation returned 1; otherwise the local unique_ptr
    // frees it on return.
    if (ok == 1)
        m_ctx = std::move(ctx);
}

ContentCipher::~ContentCipher() = default;

bool ContentCipher::update(const char* in, char* out, qint64 size)
{
    if (!m_ctx)
        return false;
    auto* c = static_cast<EVP_CIPHER_CTX*>(m_ctx.get());
    // EVP_CipherUpdate takes an int length, so a qint64 size is fed in steps that stay within int
    // range.
    constexpr qint64 maxStep = std::numeric_limits<int>::max() / 2;
    while (size > 0) {
        const int step = int(std::min(size, maxStep));
        int written = 0;
        // CFB gives exactly as many bytes as it takes, so any other written count is treated as a
        // cipher failure.
        if (EVP_CipherUpdate(c, reinterpret_cast<unsigned char*>(out), &written,
                             reinterpret_cast<const unsigned char*>(in), step) != 1 ||
            written != step)
            return false;
        in += step;
        out += step;
        size -= step;
    }
    return true;
}

QByteArray ContentCipher::randomIv()
{
    QByteArray iv(IvSize, Qt::Uninitialized);
    // An empty result tells callers that the random source failed; encryptContent checks for it
    // before writing anything.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), IvSize) != 1)
        return {};
    return iv;
}

QByteArray ContentCipher::sha256(const QByteArray& data)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace engine
