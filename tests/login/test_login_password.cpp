// The login password's records: migration, guard, layout, checks, the stored hash and the date of
// the last change.

#include "TamperedRecord.h"
#include "app/LoginPassword.h"
#include "app/PasswordHash.h"
#include "app/WrongPasswordShake.h"
#include "core/Secret128.h"
#include "support/FaultyRegistryStore.h"
#include "support/TestMachine.h"

#include <QElapsedTimer>
#include <QtTest>

using app::LoginLayout;
using app::LoginPassword;
using app::PasswordHash;

namespace {
const QString kSecret = QStringLiteral("Secret");
const QString kSecret64 = QStringLiteral("Secret64");
const QString kSecret128 = QStringLiteral("Secret128");
const QString kLastChange = QStringLiteral("SecretLastChange");

platform::Registry& registry()
{
    core::AppState& s = core::state();
    s.AppRegistry->openKey(s.AppKeyPath(), false);
    return *s.AppRegistry;
}

LoginPassword records()
{
    return LoginPassword(*core::state().AppRegistry, core::state().AppKeyPath());
}

// The password inside a record, for records that hold no hash.
bool holdsHashOf(const QString& record, const QString& password)
{
    return PasswordHash::verify(Secret128Coz(record), password) == PasswordHash::Verdict::Match;
}
} // namespace

class TestLoginPassword : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void migration_data();
    void migration();
    void guard_data();
    void guard();
    void unreadableRecords_data();
    void unreadableRecords();
    void check_data();
    void check();
    void plainRecordIsRehashed();
    void recordOfOtherCost();
    void change_data();
    void change();
    void lastChange_data();
    void lastChange();
    void shakeTable();
    void checkDuration();
};

void TestLoginPassword::migration_data()
{
    QTest::addColumn<QString>("secret64");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("cGFzc3dvcmQ=") << QStringLiteral("password");
    QTest::newRow("characters outside the alphabet skipped")
        << QStringLiteral("cG*Fz c3\r\ndv-cm.Q=") << QStringLiteral("password");
    QTest::newRow("non-ASCII") << QString::fromLatin1(QStringLiteral("şifre€").toUtf8().toBase64())
                               << QStringLiteral("şifre€");
    QTest::newRow("empty") << QString() << QString();
}

void TestLoginPassword::migration()
{
    QFETCH(QString, secret64);
    QFETCH(QString, password);
    TestMachine machine;
    registry().writeString(kSecret, QStringLiteral("old"));
    registry().writeString(kSecret64, secret64);

    records().migrateRetiredValues();

    QVERIFY(!registry().valueExists(kSecret));
    QVERIFY(!registry().valueExists(kSecret64));
    QVERIFY(!registry().valueExists(kLastChange));
    const QString record = registry().readString(kSecret128);
    QVERIFY(Secret128Duzgunmu(record));
    if (password.isEmpty()) {
        QCOMPARE(Secret128Coz(record), QString());
        QCOMPARE(records().layout(), LoginLayout::AutoLogin);
    } else {
        // Only the hash is kept.
        QVERIFY(!record.contains(QString::fromLatin1(password.toUtf8().toBase64())));
        QVERIFY(holdsHashOf(record, password));
        QCOMPARE(records().layout(), LoginLayout::Login);
    }
    QVERIFY(LoginPassword::check(record, password).matches);
}

void TestLoginPassword::guard_data()
{
    QTest::addColumn<QString>("record"); // "" : no Secret128
    QTest::addColumn<bool>("lockCount");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<LoginLayout>("layout");

    const QString tampered = tamperedRecord(QStringLiteral("secret"));
    QString checkCase = Secret128Yap(QStringLiteral("secret"));
    // The check characters are hexadecimal digits: make one a lower-case letter where there is one.
    const QString digest = Md5Hex(checkCase.left(checkCase.size() - 3)).left(3);
    QTest::newRow("tampered record") << tampered << false << true << LoginLayout::Login;
    if (digest.contains(QRegularExpression(QStringLiteral("[A-F]"))))
        QTest::newRow("check character case")
            << checkCase.left(checkCase.size() - 3) + digest.toLower() << false << true << LoginLayout::Login;
    QTest::newRow("four characters") << QStringLiteral("abcd") << false << true << LoginLayout::Login;
    QTest::newRow("missing with LockCount") << QString() << true << true << LoginLayout::Login;
    QTest::newRow("missing, nothing locked yet") << QString() << false << false << LoginLayout::SetUp;
    QTest::newRow("sound record") << Secret128Yap(QStringLiteral("secret")) << true << false
                                  << LoginLayout::Login;
}

void TestLoginPassword::guard()
{
    QFETCH(QString, record);
    QFETCH(bool, lockCount);
    QFETCH(bool, replaced);
    QFETCH(LoginLayout, layout);
    TestMachine machine;
    if (!record.isEmpty())
        registry().writeString(kSecret128, record);
    if (lockCount)
        registry().writeString(QStringLiteral("LockCount"), QStringLiteral("7"));

    QCOMPARE(records().guardStoredPassword(), replaced);

    QCOMPARE(records().layout(), layout);
    if (replaced) {
        const QString fresh = registry().readString(kSecret128);
        QVERIFY(Secret128Duzgunmu(fresh));
        QVERIFY(PasswordHash::looksLikeHash(Secret128Coz(fresh)));
        for (const QString& guess : {QString(), QStringLiteral("secret"), Secret128Coz(record)})
            QVERIFY(!LoginPassword::check(fresh, guess).matches);
    } else if (!record.isEmpty()) {
        QCOMPARE(registry().readString(kSecret128), record);
    }
}

void TestLoginPassword::unreadableRecords_data()
{
    QTest::addColumn<QString>("secret128"); // "" : none stored
    QTest::addColumn<QString>("secret64");  // "" : none stored
    QTest::addColumn<bool>("lockCount");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<LoginLayout>("layout");

    const QString sound = Secret128Yap(QStringLiteral("secret"));
    const QString base64 = QStringLiteral("cGFzc3dvcmQ=");
    QTest::newRow("sound Secret128 unreadable, LockCount set")
        << sound << QString() << true << QStringList{kSecret128} << LoginLayout::Unavailable;
    QTest::newRow("damaged Secret128 unreadable")
        << tamperedRecord(QStringLiteral("secret")) << QString() << false << QStringList{kSecret128}
        << LoginLayout::Unavailable;
    QTest::newRow("no Secret128, LockCount unreadable")
        << QString() << QString() << true << QStringList{QStringLiteral("LockCount")}
        << LoginLayout::Unavailable;
    QTest::newRow("Secret64 unreadable")
        << QString() << base64 << false << QStringList{kSecret64} << LoginLayout::Unavailable;
    QTest::newRow("whole program key unreadable")
        << sound << base64 << true << QStringList{QStringLiteral("Murkvane")} << LoginLayout::Unavailable;
    QTest::newRow("only the date unreadable")
        << sound << QString() << true << QStringList{kLastChange} << LoginLayout::Login;
}

// As the login window's start-up does it: a read that failed writes nothing, and no password is
// set up or asked for over records that could not be read.
void TestLoginPassword::unreadableRecords()
{
    QFETCH(QString, secret128);
    QFETCH(QString, secret64);
    QFETCH(bool, lockCount);
    QFETCH(QStringList, unreadable);
    QFETCH(LoginLayout, layout);
    TestMachine machine;
    if (!secret128.isEmpty())
        registry().writeString(kSecret128, secret128);
    if (!secret64.isEmpty())
        registry().writeString(kSecret64, secret64);
    if (lockCount)
        registry().writeString(QStringLiteral("LockCount"), QStringLiteral("7"));
    const auto inner = machine.state().platform->registry;
    auto faulty = FaultyRegistryStore::install(machine.state());
    faulty->failReadsOf(unreadable);

    LoginPassword stored = records();
    stored.migrateRetiredValues();
    QVERIFY(!stored.guardStoredPassword());
    QCOMPARE(stored.layout(stored.readError().isEmpty()), layout);
    QCOMPARE(stored.readError().isEmpty(), layout != LoginLayout::Unavailable);
    QCOMPARE(faulty->failures() > 0, layout == LoginLayout::Unavailable);

    // Nothing was written or deleted on the strength of a read that failed.
    const QString key = machine.state().AppKeyPath().mid(1);
    const auto held = [&](const QString& name) {
        const auto v = inner->value(key, name);
        return v ? QString::fromUtf8(v->data) : QString();
    };
    QCOMPARE(held(kSecret128), secret128);
    QCOMPARE(held(kSecret64), secret64);
}

void TestLoginPassword::check_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    const QString word = QStringLiteral("Geheim 1");
    const QString umlauts = QStringLiteral("Ünïcödé-密码");
    QTest::newRow("right") << word << word << true;
    QTest::newRow("letter case") << word << QStringLiteral("geheim 1") << false;
    QTest::newRow("trailing blank") << word << word + u' ' << false;
    QTest::newRow("leading blank") << word << u' ' + word << false;
    QTest::newRow("prefix") << word << word.left(7) << false;
    QTest::newRow("empty typed") << word << QString() << false;
    QTest::newRow("non-ASCII right") << umlauts << umlauts << true;
    QTest::newRow("non-ASCII decomposed")
        << umlauts << umlauts.normalized(QString::NormalizationForm_D) << false;
    QTest::newRow("empty password") << QString() << QString() << true;
    QTest::newRow("empty password, text typed") << QString() << QStringLiteral("x") << false;
}

void TestLoginPassword::check()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    TestMachine machine;
    const std::optional<QString> record = LoginPassword::recordOf(stored);
    QVERIFY(record);
    QVERIFY(Secret128Duzgunmu(*record));
    QCOMPARE(Secret128Coz(*record).isEmpty(), stored.isEmpty());
    const app::PasswordCheck result = LoginPassword::check(*record, typed);
    QCOMPARE(result.matches, matches);
    QVERIFY(result.rehashedRecord.isEmpty());
}

void TestLoginPassword::plainRecordIsRehashed()
{
    // Records written by older versions hold the password itself.
    TestMachine machine;
    const QString word = QStringLiteral("Straße");
    const QString plain = Secret128Yap(word);
    QVERIFY(!LoginPassword::check(plain, QStringLiteral("strasse")).matches);
    QVERIFY(LoginPassword::check(plain, QStringLiteral("strasse")).rehashedRecord.isEmpty());
    const app::PasswordCheck result = LoginPassword::check(plain, word);
    QVERIFY(result.matches);
    QVERIFY(Secret128Duzgunmu(result.rehashedRecord));
    QVERIFY(holdsHashOf(result.rehashedRecord, word));
    // A plain text that only looks like a hash is still compared as it stands.
    const QString lookalike = QStringLiteral("$argon2id$not really");
    QVERIFY(LoginPassword::check(Secret128Yap(lookalike), lookalike).matches);
}

void TestLoginPassword::recordOfOtherCost()
{
    // The cost travels in the record: one made with other parameters still verifies.
    const QString record = Secret128Yap(QStringLiteral(
        "$argon2id$v=19$m=19456,t=2,p=1$AQIDAAAAAAAAAAAAAAAAAA$VHlZ1Ji0sc5/JjLMxS/YBgoykKHwoucWLlbp1JWl8jI"));
    QVERIFY(LoginPassword::check(record, QStringLiteral("pw")).matches);
    QVERIFY(LoginPassword::check(record, QStringLiteral("pw")).rehashedRecord.isEmpty());
    QVERIFY(!LoginPassword::check(record, QStringLiteral("pW")).matches);
    // Every record of the same password has a salt of its own.
    QVERIFY(*LoginPassword::recordOf(QStringLiteral("pw")) != *LoginPassword::recordOf(QStringLiteral("pw")));
}

void TestLoginPassword::change_data()
{
    QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels the box
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("password"); // stored afterwards; "<old>" when unchanged
    QTest::addColumn<bool>("keyGone");
    const QString cancel = QStringLiteral("<cancel>");
    const QString old = QStringLiteral("<old>");
    const QStringList changed{QStringLiteral("SUCCESS|Password is changed.")};
    const QStringList mismatch{QStringLiteral("WARNING|Passwords do not match!")};
    QTest::newRow("same twice") << QStringList{QStringLiteral("neu"), QStringLiteral("neu")} << changed
                                << QStringLiteral("neu") << false;
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("пароль"), QStringLiteral("пароль")} << changed
                               << QStringLiteral("пароль") << false;
    QTest::newRow("empty") << QStringList{QString(), QString()} << changed << QString() << false;
    QTest::newRow("mismatch") << QStringList{QStringLiteral("neu"), QStringLiteral("Neu")} << mismatch << old
                              << false;
    QTest::newRow("first box cancelled") << QStringList{cancel} << QStringList() << old << false;
    QTest::newRow("second box cancelled")
        << QStringList{QStringLiteral("neu"), cancel} << QStringList() << old << false;
    // The program's key went away meanwhile (another copy reset the records): nothing is written
    // anywhere else, and the user is told.
    QTest::newRow("key gone") << QStringList{QStringLiteral("neu"), QStringLiteral("neu")}
                              << QStringList{QStringLiteral("ERROR|The new password could not be stored.")}
                              << old << true;
}

void TestLoginPassword::change()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, password);
    QFETCH(bool, keyGone);
    TestMachine machine;
    const QString oldRecord = *LoginPassword::recordOf(QStringLiteral("alt"));
    registry().writeString(kSecret128, oldRecord);
    for (const QString& answer : std::as_const(answers))
        machine.dialogs().answerInput(answer == QStringLiteral("<cancel>") ? std::nullopt
                                                                           : std::optional<QString>(answer));
    // The main window moves the registry object's current key; the command finds its own.
    core::state().AppRegistry->openKey(core::state().AppKeyPath() + QStringLiteral("\\Files"), true);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    if (keyGone)
        QVERIFY(core::state().AppRegistry->deleteKey(core::state().AppKeyPath()));

    records().change(machine.dialogs());

    QStringList shown;
    for (const ScriptedDialogs::Shown& box : machine.dialogs().shown()) {
        QVERIFY2(box.kind != QStringLiteral("input"), "a password is never typed in plain");
        if (box.kind == QStringLiteral("password")) {
            QCOMPARE(box.caption, QStringLiteral("Password"));
            QVERIFY(box.text == QStringLiteral("Please type your NEW password:") ||
                    box.text == QStringLiteral("Confirm Password:"));
        } else {
            shown.append(box.caption + u'|' + box.text);
        }
    }
    QCOMPARE(shown, messages);
    if (keyGone) {
        QVERIFY(!core::state().AppRegistry->keyExists(core::state().AppKeyPath()));
        return;
    }
    const QString record = registry().readString(kSecret128);
    if (password == QStringLiteral("<old>")) {
        QCOMPARE(record, oldRecord);
        QVERIFY(!registry().valueExists(kLastChange));
        return;
    }
    QVERIFY(LoginPassword::check(record, password).matches);
    QCOMPARE(records().layout(), password.isEmpty() ? LoginLayout::AutoLogin : LoginLayout::Login);
    const std::optional<QDateTime> changed = records().lastChange();
    QVERIFY(changed);
    QVERIFY(*changed >= before && *changed <= QDateTime::currentDateTime().addSecs(1));
}

void TestLoginPassword::lastChange_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                              << QByteArray::fromHex("0000000000000000");
    QTest::newRow("noon 2000-01-01") << QDateTime(QDate(2000, 1, 1), QTime(12, 0))
                                     << QByteArray::fromHex("00000000d0d5e140");
    QTest::newRow("evening 2026-12-13")
        << QDateTime(QDate(2026, 12, 13), QTime(18, 0)) << QByteArray::fromHex("0000000038a4e640");
    QTest::newRow("before day zero") << QDateTime(QDate(1899, 12, 29), QTime(6, 0))
                                     << QByteArray::fromHex("000000000000f4bf");
}

void TestLoginPassword::lastChange()
{
    QFETCH(QDateTime, local);
    QFETCH(QByteArray, bytes);
    QCOMPARE(LoginPassword::encodeLastChange(local), bytes);
    QCOMPARE(LoginPassword::decodeLastChange(bytes), std::optional<QDateTime>(local));
    // Seconds survive the round trip.
    const QDateTime exact(QDate(2024, 2, 29), QTime(23, 59, 59));
    QCOMPARE(LoginPassword::decodeLastChange(LoginPassword::encodeLastChange(exact)),
             std::optional<QDateTime>(exact));
    for (const QByteArray& wrong : {QByteArray(), QByteArray(7, '\0'), QByteArray(9, '\0'),
                                    QByteArray::fromHex("000000000000f87f") /* NaN */})
        QVERIFY(!LoginPassword::decodeLastChange(wrong));
    QVERIFY(LoginPassword::lastChangeText(local).contains(
        QLocale::system().toString(local.date(), QLocale::ShortFormat)));
}

void TestLoginPassword::shakeTable()
{
    using Shake = app::WrongPasswordShake;
    const int margins[] = {18, 16, 18, 20, 22, 24, 22, 20, 19, 18, 19, 20, 21, 20, 20};
    for (int step = 1; step <= Shake::LastStep; ++step) {
        const Shake::Tick tick = Shake::tick(step);
        QCOMPARE(tick.margin, margins[step - 1]);
        QCOMPARE(tick.colour, step == 1                 ? Shake::Colour::Red
                              : step == Shake::LastStep ? Shake::Colour::Normal
                                                        : Shake::Colour::Unchanged);
        QCOMPARE(tick.last, step == Shake::LastStep);
    }
    QVERIFY(Shake::tick(16).last);
    QCOMPARE(Shake::tick(16).margin, Shake::RestMargin);
}

void TestLoginPassword::checkDuration()
{
    // Not a limit: the figure shows how long a user waits after OK.
    TestMachine machine;
    const QString record = *LoginPassword::recordOf(QStringLiteral("a typical password"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(LoginPassword::check(record, QStringLiteral("a typical password")).matches);
    qInfo("one password check takes %lld ms (%s)", qint64(timer.elapsed()),
          qPrintable(Secret128Coz(record).section(u'$', 3, 3)));
}

QTEST_GUILESS_MAIN(TestLoginPassword)
#include "test_login_password.moc"
