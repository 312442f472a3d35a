#pragma once

#include <QString>

#include <optional>

namespace app {

// The slow, salted hash that the login password is kept as: Argon2id in its standard encoded form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$digest"). The parameters travel inside the encoded text,
// so a record made with other costs still verifies.
class PasswordHash
{
public:
    struct Cost
    {
        quint32 passes = 3;
        quint32 memoryKiB = 64 * 1024;
        quint32 lanes = 1;
    };

    enum class Verdict {
        Match,
        Mismatch,
        // The text is no Argon2id record (the caller treats it as a password kept in plain).
        NotAHash,
        // The check itself failed (for example, out of memory).
        Failed,
    };

    // The encoded hash of the UTF-8 bytes of password under a fresh random salt; nullopt when the
    // hashing fails.
    static std::optional<QString> hash(const QString& password, const Cost& cost);
    // The same under the program's cost (about 0.2 s on a current desktop: 3 passes over 64 MiB).
    static std::optional<QString> hash(const QString& password);
    // Why a check failed (Verdict::Failed).
    enum class Failure {
        None,
        Memory,  // the memory the record's cost asks for could not be had
        Threads, // a thread could not be started
    };

    // Compares in constant time. On Verdict::Failed, *failure (when given) says why.
    static Verdict verify(const QString& encoded, const QString& password, Failure* failure = nullptr);
    // True for a text in the encoded form's shape (its prefix).
    static bool looksLikeHash(const QString& text);
};

} // namespace app
