#pragma once

#include "app/PasswordHash.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platform/ReadResult.h"

#include <optional>

namespace platform {
class Registry;
struct RegValue;
} // namespace platform

namespace core {
class Dialogs;
}

namespace app {

// How the login window lays itself out at start-up.
enum class LoginLayout {
    // No Secret128: the password is set up (two boxes).
    SetUp,
    // A password is set: one box and the "Forgot Password?" link.
    Login,
    // The stored password is empty: the main window opens without asking.
    AutoLogin,
    // The password record cannot be read (or the records cannot be written, so that no password
    // could be set up): nobody logs in, and no new password is asked for.
    Unavailable,
};

// The outcome of a typed password's check.
struct PasswordCheck
{
    bool matches = false;
    // When the record held the password in plain and it matched: the hashed record to store now.
    QString rehashedRecord;
    // The check could not be made (no answer about the password): why.
    PasswordHash::Failure failure = PasswordHash::Failure::None;
};

// The login password's records directly under the program's key: Secret128 (the password in the
// Secret128 form), SecretLastChange (when it was last set) and the retired Secret and Secret64.
//
// Inside the Secret128 form the password is kept as an Argon2id hash (PasswordHash); the empty
// password stays the empty text, which is what lets the program log in without asking. A record
// that holds a password in plain (written by older versions) is still accepted and is replaced
// by its hash as soon as it has matched. Every call opens the key again (without creating it),
// since the registry object's current key moves once the main window runs.
//
// A record that cannot be read is never taken for a missing one: nothing is written on the
// strength of such a read, and readError() tells what failed.
class LoginPassword
{
public:
    LoginPassword(platform::Registry& registry, const QString& keyPath);

    // Deletes Secret; turns Secret64 into a Secret128 record and deletes it.
    void migrateRetiredValues();
    // Replaces a Secret128 that fails its check, or one that is missing while LockCount exists,
    // by the record of five random characters nobody knows. True when it wrote the new record.
    bool guardStoredPassword();
    // canSetUp: the records can be written, so that a first-run set-up could store its password.
    LoginLayout layout(bool canSetUp = true) const;

    // The Secret128 value as it stands now.
    platform::ReadResult<QString> storedRecord() const;
    std::optional<QDateTime> lastChange() const;
    // The error of the first read that failed (empty while every read answered).
    QString readError() const { return m_readError; }

    // Stores password as Secret128 and now as SecretLastChange. False when hashing or a write failed.
    bool store(const QString& password);
    // Writes a ready record to Secret128 (SecretLastChange stays).
    bool writeRecord(const QString& record);

    // The OK of the first-run set-up: compares the two boxes, stores the password when they agree
    // and tells the user. A password that could not be stored is told as such and the set-up
    // stays. True when the user is to be logged in.
    bool setUp(const QString& password, const QString& confirmation, core::Dialogs& dialogs);
    // The main window's "Change Login Password..." command.
    void change(core::Dialogs& dialogs);

    // Checks a typed password against a Secret128 record (exact, case-sensitive, nothing trimmed).
    // Slow (one Argon2id run); touches no shared state, so any thread may call it.
    static PasswordCheck check(const QString& record, const QString& typed);
    // The Secret128 record of password: the hash inside, or the empty text for the empty password.
    // nullopt when hashing fails. Slow.
    static std::optional<QString> recordOf(const QString& password);

    // SecretLastChange: an IEEE 754 double, little-endian, counting days since 30 December 1899;
    // the fraction is the local time of day.
    static QByteArray encodeLastChange(const QDateTime& local);
    static std::optional<QDateTime> decodeLastChange(const QByteArray& bytes);
    // The user's short date and long time format.
    static QString lastChangeText(const QDateTime& local);

private:
    platform::Registry& m_registry;
    QString m_keyPath;
    mutable QString m_readError;

    bool openKey() const;
    platform::ReadResult<platform::RegValue> read(const QString& name) const;
    bool writeRandomRecord();
};

} // namespace app
