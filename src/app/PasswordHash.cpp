/*
 * Hashes and verifies passwords with libargon2's Argon2id in its encoded text form. hash draws a
 * fresh sixteen-byte salt, asks libargon2 for the encoded length and writes the record into a
 * buffer of that size. verify first checks the prefix and then maps libargon2's results onto
 * Verdict and Failure. Records that fail to decode come back as NotAHash rather than as failures.
 */
#include "app/PasswordHash.h"

#include <QRandomGenerator>

#include <argon2.h>

#include <array>
#include <vector>

namespace app {

namespace {
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDigestBytes = 32;
const QString kPrefix = QStringLiteral("$argon2id$");
} // namespace

std::optional<QString> PasswordHash::hash(const QString& password, const Cost& cost)
{
    // Four 32-bit words give the sixteen salt bytes; fillRange counts words, not bytes.
    std::array<quint32, kSaltBytes / sizeof(quint32)> salt{};
    QRandomGenerator::system()->fillRange(salt.data(), salt.size());
    const QByteArray bytes = password.toUtf8();
    const std::size_t length =
        argon2_encodedlen(cost.passes, cost.memoryKiB, cost.lanes, kSaltBytes, kDigestBytes, Argon2_id);
    // One more character for the terminating NUL, so that fromLatin1 below can read the buffer as
    // a C string.
    std::vector<char> encoded(length + 1, '\0');
    const int result = argon2id_hash_encoded(cost.passes, cost.memoryKiB, cost.lanes, bytes.constData(),
                                             std::size_t(bytes.size()), salt.data(), kSaltBytes, kDigestBytes,
                                             encoded.data(), encoded.size());
    if (result != ARGON2_OK)
        return std::nullopt;
    return QString::fromLatin1(encoded.data());
}

std::optional<QString> PasswordHash::hash(const QString& password)
{
    return hash(password, Cost());
}

PasswordHash::Verdict PasswordHash::verify(const QString& encoded, const QString& password, Failure* failure)
{
    // Reset first, so a caller sees None for every verdict except Failed.
    if (failure)
        *failure = Failure::None;
    if (!looksLikeHash(encoded))
        return Verdict::NotAHash;
    // The encoded form is ASCII, so Latin-1 keeps it byte for byte.
    const QByteArray record = encoded.toLatin1();
    const QByteArray bytes = password.toUtf8();
    switch (argon2id_verify(record.constData(), bytes.constData(), std::size_t(bytes.size()))) {
    case ARGON2_OK:
        return Verdict::Match;
    case ARGON2_VERIFY_MISMATCH:
        return Verdict::Mismatch;
    case ARGON2_MEMORY_ALLOCATION_ERROR:
        if (failure)
            *failure = Failure::Memory;
        return Verdict::Failed;
    case ARGON2_THREAD_FAIL:
        if (failure)
            *failure = Failure::Threads;
        return Verdict::Failed;
    default:
        // Whatever libargon2 cannot decode or accept as parameters is no record of ours.
        return Verdict::NotAHash;
    }
}

bool PasswordHash::looksLikeHash(const QString& text)
{
    // Only the prefix is checked; a text with the prefix but damaged parameters still reaches
    // libargon2 and ends as NotAHash there.
    return text.startsWith(kPrefix);
}

} // namespace app
