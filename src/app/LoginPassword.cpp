/*
 * Keeps the login password's records under one registry key and turns passwords into them. Reads
 * go through read(), which needs no open key and remembers the first failure, while each write
 * calls openKey() first so that the registry's current key is this one. recordOf wraps a
 * PasswordHash hash (or the empty text) with Secret128Yap, and check reads a record back through
 * Secret128Coz before verifying it. setUp and change gather and confirm the password through
 * core::Dialogs before store. SecretLastChange is packed as a little-endian double of days since
 * day zero.
 */
#include "app/LoginPassword.h"

#include "app/PasswordHash.h"
#include "core/Dialogs.h"
#include "core/Secret128.h"
#include "core/Translation.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "store/ItemStore.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <initializer_list>

namespace app {

namespace {
const QString kSecret = QStringLiteral("Secret");
const QString kSecret64 = QStringLiteral("Secret64");
const QString kSecret128 = QStringLiteral("Secret128");
const QString kSecretLastChange = QStringLiteral("SecretLastChange");
// The number of RandomSaltChar characters in the unknown password that writeRandomRecord stores.
constexpr int kGuardPasswordLength = 5;
constexpr double kMsecsPerDay = 86400000.0;
// Day count 0 of SecretLastChange; 0.5 is noon of this date.
const QDate kDayZero(1899, 12, 30);

// Each sentence through Translate, sentences joined by a blank.
QString sentences(std::initializer_list<const char*> english)
{
    QStringList out;
    for (const char* sentence : english)
        out.append(Translate(QString::fromLatin1(sentence)));
    return out.join(u' ');
}

// Paragraphs separated by two single carriage returns.
QString paragraphs(std::initializer_list<QString> texts)
{
    // Three texts A, B and C become "A\r\rB\r\rC"; QtDialogs::displayText later shows each "\r\r"
    // as a blank line.
    return QStringList(texts).join(QStringLiteral("\r\r"));
}

const char* const kBackupAdvice = "And please backup your important files and folders before locking in case "
                                  "of hardware or software failure.";

void warnMismatch(core::Dialogs& dialogs)
{
    dialogs.messageBox(Translate(QStringLiteral("Passwords do not match!")),
                       Translate(QStringLiteral("WARNING")), core::MsgIcon::Warning, core::Ok);
}
} // namespace

LoginPassword::LoginPassword(platform::Registry& registry, const QString& keyPath)
    : m_registry(registry), m_keyPath(keyPath)
{
}

bool LoginPassword::openKey() const
{
    // Besides opening, this makes m_keyPath the key that the following deleteValue and write calls
    // act on, which is why each of them comes right after it.
    return m_registry.openKey(m_keyPath, false);
}

platform::ReadResult<platform::RegValue> LoginPassword::read(const QString& name) const
{
    // readValueAt names the key itself, so reading never depends on which key is open.
    platform::ReadResult<platform::RegValue> result = m_registry.readValueAt(m_keyPath, name);
    // Later failures do not overwrite the first, so readError() reports the earliest read that
    // failed.
    if (result.isFailed() && m_readError.isEmpty())
        m_readError = result.errorText();
    return result;
}

namespace {
QString textOf(const platform::RegValue& value)
{
    return QString::fromUtf8(value.data);
}
} // namespace

void LoginPassword::migrateRetiredValues()
{
    // Secret is dropped whenever it is found, without being converted.
    if (read(kSecret).isFound() && openKey())
        m_registry.deleteValue(kSecret);
    // A Secret64 that cannot be read is left alone: read as empty it would become the empty
    // password, which opens the program without asking.
    const platform::ReadResult<platform::RegValue> secret64 = read(kSecret64);
    if (!secret64.isFound())
        return;
    // Secret64 is plain Base64; decoding inside an empty salt and check skips the characters
    // outside the alphabet the same way a Secret128 record is read.
    const QString password =
        Secret128Coz(QStringLiteral("  ") + textOf(secret64.value()) + QStringLiteral("   "));
    // The old password becomes a hashed record like any newly set one; hashing may fail, in which
    // case Secret64 stays for another try.
    const std::optional<QString> record = recordOf(password);
    // The old value goes only once the new record stands.
    if (record && writeRecord(*record))
        m_registry.deleteValue(kSecret64);
}

bool LoginPassword::writeRandomRecord()
{
    QString unknown;
    for (int i = 0; i < kGuardPasswordLength; ++i)
        unknown += RandomSaltChar();
    // recordOf returns nullopt when hashing fails, hence the record built by hand below.
    std::optional<QString> record = recordOf(unknown);
    if (!record) {
        // A hash of random bytes: matches no password either.
        QByteArray salt(16, Qt::Uninitialized);
        QByteArray digest(32, Qt::Uninitialized);
        // Sixteen salt and thirty-two digest bytes, the same sizes PasswordHash uses.
        for (QByteArray* bytes : {&salt, &digest}) {
            for (char& c : *bytes)
                c = char(QRandomGenerator::system()->bounded(256));
        }
        const auto b64 = [](const QByteArray& b) {
            return QString::fromLatin1(b.toBase64(QByteArray::OmitTrailingEquals));
        };
        const PasswordHash::Cost cost;
        // The program's current Cost goes into the header, so the record has the Argon2id shape
        // that looksLikeHash and verify accept.
        const QString parameters = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=%3$")
                                       .arg(cost.memoryKiB)
                                       .arg(cost.passes)
                                       .arg(cost.lanes);
        record = Secret128Yap(parameters + b64(salt) + u'$' + b64(digest));
    }
    return writeRecord(*record);
}

bool LoginPassword::guardStoredPassword()
{
    // Only records that were read replace a password: a read error is no missing or damaged
    // record, and replacing a good password would lock its owner out for good.
    const platform::ReadResult<platform::RegValue> record = read(kSecret128);
    // False means nothing was written, whatever the reason.
    if (record.isFailed())
        return false;
    if (record.isAbsent())
        return read(store::keys::LockCount).isFound() && writeRandomRecord();
    // A record that was read but fails Secret128Duzgunmu is overwritten; a passing one leaves the
    // call false.
    return !Secret128Duzgunmu(textOf(record.value())) && writeRandomRecord();
}

LoginLayout LoginPassword::layout(bool canSetUp) const
{
    const platform::ReadResult<QString> record = storedRecord();
    // A failed read gives Unavailable even when canSetUp is true.
    if (record.isFailed())
        return LoginLayout::Unavailable;
    if (record.isAbsent())
        return canSetUp ? LoginLayout::SetUp : LoginLayout::Unavailable;
    // recordOf stores the empty password as Secret128Yap of the empty text, and that is the case
    // taken as AutoLogin here.
    return Secret128Coz(record.value()).isEmpty() ? LoginLayout::AutoLogin : LoginLayout::Login;
}

platform::ReadResult<QString> LoginPassword::storedRecord() const
{
    return read(kSecret128).map<QString>(textOf);
}

std::optional<QDateTime> LoginPassword::lastChange() const
{
    const platform::ReadResult<platform::RegValue> bytes = read(kSecretLastChange);
    // Missing, unreadable and malformed timestamps all come out as nullopt.
    return bytes.isFound() ? decodeLastChange(bytes.value().data) : std::nullopt;
}

bool LoginPassword::writeRecord(const QString& record)
{
    // When the key cannot be opened, nothing is written and the result is false.
    return openKey() && m_registry.writeString(kSecret128, record);
}

bool LoginPassword::store(const QString& password)
{
    const std::optional<QString> record = recordOf(password);
    if (!record || !writeRecord(*record))
        return false;
    // Runs only once the record is written, so a false result here still leaves the new password
    // in place.
    return m_registry.writeBinary(kSecretLastChange, encodeLastChange(QDateTime::currentDateTime()));
}

bool LoginPassword::setUp(const QString& password, const QString& confirmation, core::Dialogs& dialogs)
{
    // A mismatch stops before anything is stored or any success text is built.
    if (password != confirmation) {
        warnMismatch(dialogs);
        return false;
    }
    const QString text =
        password.isEmpty()
            ? paragraphs(
                  {sentences(
                       {"Since you did not enter a password, the program will not ask for a password."}),
                   sentences({"You can change the login password anytime you want."}),
                   sentences({kBackupAdvice})})
            : paragraphs({sentences({"Your master password is successfully set."}),
                          sentences({"Please keep it in a safe place.",
                                     "You need it to unlock your files and folders."}),
                          sentences({kBackupAdvice})});
    // Stored first: a password the records do not hold would be asked for again at the next start,
    // or, once something is locked, replaced by one nobody knows.
    if (!store(password)) {
        // False keeps the set-up open, so the user can try again.
        dialogs.messageBox(Translate(QStringLiteral("The new password could not be stored.")),
                           Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
        return false;
    }
    dialogs.messageBox(text, Translate(QStringLiteral("SUCCESS")), core::MsgIcon::Information, core::Ok);
    return true;
}

void LoginPassword::change(core::Dialogs& dialogs)
{
    const QString title = Translate(QStringLiteral("Password"));
    const std::optional<QString> password =
        dialogs.passwordBox(title, Translate(QStringLiteral("Please type your NEW password:")));
    // Cancelling either box leaves the stored password as it was, without a message.
    if (!password)
        return;
    const std::optional<QString> confirmation =
        dialogs.passwordBox(title, Translate(QStringLiteral("Confirm Password:")));
    if (!confirmation)
        return;
    if (*password != *confirmation) {
        warnMismatch(dialogs);
        return;
    }
    if (!store(*password)) {
        dialogs.messageBox(Translate(QStringLiteral("The new password could not be stored.")),
                           Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
        return;
    }
    dialogs.messageBox(Translate(QStringLiteral("Password is changed.")),
                       Translate(QStringLiteral("SUCCESS")), core::MsgIcon::Information, core::Ok);
}

PasswordCheck LoginPassword::check(const QString& record, const QString& typed)
{
    const QString stored = Secret128Coz(record);
    PasswordHash::Failure failure = PasswordHash::Failure::None;
    switch (PasswordHash::verify(stored, typed, &failure)) {
    case PasswordHash::Verdict::Match:
        return {true, {}};
    case PasswordHash::Verdict::Mismatch:
        return {false, {}};
    case PasswordHash::Verdict::Failed:
        // matches is false here, but failure is not None, which tells the caller the password was
        // not judged at all.
        return {false, {}, failure};
    case PasswordHash::Verdict::NotAHash:
        break;
    }
    // A password kept in plain by an older version.
    PasswordCheck result;
    // Example: a plain record holding "abc" and typed "abc" match and get a hashed rehashedRecord;
    // empty matched against empty gets none, so the empty record stays. When hashing fails,
    // rehashedRecord is left empty.
    result.matches = stored == typed;
    if (result.matches && !typed.isEmpty())
        result.rehashedRecord = recordOf(typed).value_or(QString());
    return result;
}

std::optional<QString> LoginPassword::recordOf(const QString& password)
{
    // The empty password is kept unhashed so that layout() can see AutoLogin.
    if (password.isEmpty())
        return Secret128Yap(QString());
    const std::optional<QString> hashed = PasswordHash::hash(password);
    if (!hashed)
        return std::nullopt;
    return Secret128Yap(*hashed);
}

QByteArray LoginPassword::encodeLastChange(const QDateTime& local)
{
    const double days = double(kDayZero.daysTo(local.date()));
    // For example 18:00 gives 64800000 / 86400000 = 0.75.
    const double fraction = local.time().msecsSinceStartOfDay() / kMsecsPerDay;
    // Before day zero the whole days count back while the time of day still counts forward.
    const double value = days < 0 ? days - fraction : days + fraction;
    QByteArray bytes(sizeof(quint64), Qt::Uninitialized);
    // bit_cast keeps the double's eight bytes unchanged; qToLittleEndian fixes their order on any
    // host.
    qToLittleEndian(std::bit_cast<quint64>(value), bytes.data());
    return bytes;
}

std::optional<QDateTime> LoginPassword::decodeLastChange(const QByteArray& bytes)
{
    // Anything other than exactly eight bytes is no timestamp.
    if (bytes.size() != qsizetype(sizeof(quint64)))
        return std::nullopt;
    const double value = std::bit_cast<double>(qFromLittleEndian<quint64>(bytes.constData()));
    // Beyond a few million years the day count is no date.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    // trunc rounds toward zero: -1.25 gives whole -1 and a fraction of 0.25, i.e. 06:00 on the day
    // before day zero, reversing the encoding.
    const double whole = std::trunc(value);
    const int msecs =
        qBound(0, int(std::llround(std::fabs(value - whole) * kMsecsPerDay)), int(kMsecsPerDay) - 1);
    const QDate date = kDayZero.addDays(qint64(whole));
    // addDays can leave QDate's range, which gives an invalid date.
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

QString LoginPassword::lastChangeText(const QDateTime& local)
{
    const QLocale locale = QLocale::system();
    // The long time format without the time zone, as the system shows a time of day.
    static const QRegularExpression zone(QStringLiteral("\\bt+\\b"));
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(zone).simplified();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(local.time(), timeFormat);
}

} // namespace app
