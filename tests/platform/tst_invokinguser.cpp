// The user an elevated run works for (platform/InvokingUser): who it is, from a made-up
// environment and password database, their folders, and files made for them.

#include "app/Elevation.h"
#include "platform/IniFile.h"
#include "platform/InvokingUser.h"

#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::InvokingUser;
using platform::UserAccount;

namespace {

// Stands in for the password database: resolve and folders get it as their account lookup, so each
// row's result depends only on these four accounts. Any other uid, such as 4242, yields nullopt.
// Account 1002 has a null home, and the resolve rows expect such an account to be refused as the
// invoking user.
std::optional<UserAccount> fakeAccount(quint32 uid)
{
    static const QHash<quint32, UserAccount> accounts = {
        {0, {0, 0, u"root"_s, u"/root"_s}},
        {1000, {1000, 1000, u"alice"_s, u"/home/alice"_s}},
        {1001, {1001, 100, u"bob"_s, u"/srv/users/bob"_s}},
        {1002, {1002, 1002, u"nohome"_s, QString()}},
    };
    const auto it = accounts.find(uid);
    return it == accounts.end() ? std::nullopt : std::optional<UserAccount>(*it);
}

// The lambda captures the hash by value, so the returned reader stays valid after the caller's map
// is gone. A name that is not in the map reads as a null QString, the same answer an unset
// variable gives.
InvokingUser::Environment fakeEnv(const QHash<QString, QString>& vars)
{
    return [vars](const char* name) { return vars.value(QString::fromLatin1(name)); };
}

// Restores an environment variable when it goes.
class EnvGuard
{
public:
    // Records both the value and whether the variable existed at all, because an empty value and
    // an unset variable are different states that the destructor has to restore apart.
    explicit EnvGuard(const char* name)
        : m_name(name), m_saved(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvGuard()
    {
        // Puts back the saved bytes if the variable was set before, otherwise removes it, so later
        // tests in the same process see the environment they started with.
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

class TestInvokingUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data();
    void resolve();
    void folders_data();
    void folders();
    void filesMadeForTheUserAreTheirs();
    void elevationDecision_data();
    void elevationDecision();
    void policyMustNameTheProgram();
};

// Each row gives the effective uid, the PKEXEC_UID and SUDO_UID texts (null means the variable is
// not set), and the expected uid and forAnotherUser. As root, PKEXEC_UID is tried first and then
// SUDO_UID. A value that names root, an unknown account or an account without a home falls back to
// root itself, with forAnotherUser false.
void TestInvokingUser::resolve_data()
{
    QTest::addColumn<int>("euid");
    QTest::addColumn<QString>("pkexecUid");
    QTest::addColumn<QString>("sudoUid");
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("forAnother");
    QTest::newRow("root by itself") << 0 << QString() << QString() << 0 << false;
    QTest::newRow("pkexec") << 0 << u"1000"_s << QString() << 1000 << true;
    QTest::newRow("sudo") << 0 << QString() << u"1001"_s << 1001 << true;
    QTest::newRow("pkexec before sudo") << 0 << u"1000"_s << u"1001"_s << 1000 << true;
    QTest::newRow("sudo from root") << 0 << QString() << u"0"_s << 0 << false;
    QTest::newRow("unknown user") << 0 << QString() << u"4242"_s << 0 << false;
    QTest::newRow("user without home") << 0 << u"1002"_s << QString() << 0 << false;
    // Plain decimal text only: a trailing letter, a leading blank, a sign, the value 4294967295
    // and a 15-digit zero-padded "1000" are each rejected, so the parse takes the whole string and
    // bounds its length.
    QTest::newRow("not a number") << 0 << u"1000x"_s << QString() << 0 << false;
    QTest::newRow("blank") << 0 << u" 1000"_s << QString() << 0 << false;
    QTest::newRow("negative") << 0 << u"-1"_s << QString() << 0 << false;
    QTest::newRow("no user id") << 0 << u"4294967295"_s << QString() << 0 << false;
    QTest::newRow("too long") << 0 << u"000000000001000"_s << QString() << 0 << false;
    // A rejected PKEXEC_UID does not end the search: SUDO_UID is still tried and wins here.
    QTest::newRow("bad pkexec, good sudo") << 0 << u"x"_s << u"1001"_s << 1001 << true;
    // Only root's caller can have set them; an ordinary process is itself.
    QTest::newRow("not root") << 1000 << u"1001"_s << u"1001"_s << 1000 << false;
}

void TestInvokingUser::resolve()
{
    QFETCH(int, euid);
    QFETCH(QString, pkexecUid);
    QFETCH(QString, sudoUid);
    QFETCH(int, uid);
    QFETCH(bool, forAnother);
    // HOME is root's in every row, so the home check below proves that an elevated run takes the
    // home from the account lookup and not from the environment.
    QHash<QString, QString> vars{{u"HOME"_s, u"/root"_s}};
    if (!pkexecUid.isNull())
        vars.insert(u"PKEXEC_UID"_s, pkexecUid);
    if (!sudoUid.isNull())
        vars.insert(u"SUDO_UID"_s, sudoUid);
    const auto resolved = InvokingUser::resolve(quint32(euid), fakeEnv(vars), &fakeAccount);
    QCOMPARE(int(resolved.account.uid), uid);
    QCOMPARE(resolved.forAnotherUser, forAnother);
    // The home is compared only for another user, because in the other rows the account is the
    // effective user's and its home is not part of the expectation.
    if (forAnother)
        QCOMPARE(resolved.account.home, fakeAccount(quint32(uid))->home);
}

// XDG_DATA_HOME is set in every row. Elevated for bob, root's value is ignored and both folders
// sit under bob's account home. An absolute value is used as dataHome, and a relative one ("data")
// gives way to home/.local/share.
void TestInvokingUser::folders_data()
{
    QTest::addColumn<int>("euid");
    QTest::addColumn<QString>("sudoUid");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("configHome");
    // Elevated: the account's home, never root's environment.
    QTest::newRow("sudo") << 0 << u"1001"_s << u"/root/.local/share"_s << u"/srv/users/bob"_s
                          << u"/srv/users/bob/.local/share"_s << u"/srv/users/bob/.config"_s;
    QTest::newRow("root") << 0 << QString() << u"/data/root"_s << u"/root"_s << u"/data/root"_s
                          << u"/root/.config"_s;
    QTest::newRow("own user") << 1000 << QString() << u"/x/data"_s << u"/home/alice"_s << u"/x/data"_s
                              << u"/home/alice/.config"_s;
    QTest::newRow("relative XDG") << 1000 << QString() << u"data"_s << u"/home/alice"_s
                                  << u"/home/alice/.local/share"_s << u"/home/alice/.config"_s;
}

void TestInvokingUser::folders()
{
    QFETCH(int, euid);
    QFETCH(QString, sudoUid);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QFETCH(QString, configHome);
    QHash<QString, QString> vars{{u"XDG_DATA_HOME"_s, xdgDataHome}};
    // HOME follows the effective user, so only the SUDO_UID row can make the expected home differ
    // from the environment's.
    vars.insert(u"HOME"_s, euid == 0 ? u"/root"_s : u"/home/alice"_s);
    if (!sudoUid.isNull())
        vars.insert(u"SUDO_UID"_s, sudoUid);
    const auto env = fakeEnv(vars);
    // folders takes the resolved user together with the same environment, so the choice between
    // the environment's paths and the account's home is made from forAnotherUser.
    const auto f = InvokingUser::folders(InvokingUser::resolve(quint32(euid), env, &fakeAccount), env);
    QCOMPARE(f.home, home);
    QCOMPARE(f.dataHome, dataHome);
    QCOMPARE(f.configHome, configHome);
}

void TestInvokingUser::filesMadeForTheUserAreTheirs()
{
    // Changing file owners and acting as another uid both need effective uid 0, so the test is
    // skipped otherwise.
    if (::geteuid() != 0)
        QSKIP("needs root (the program's own situation when elevated)");
    const auto nobody = InvokingUser::lookup(65534);
    if (!nobody)
        QSKIP("no account 65534 on this machine");
    QTemporaryDir dir;
    const QString userDir = dir.path() + u"/user"_s;
    const QString rootDir = dir.path() + u"/root-only"_s;
    QVERIFY(QDir().mkpath(userDir) && QDir().mkpath(rootDir));
    // 0711 lets account 65534 pass through the temporary folder to reach userDir without being
    // able to list it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0); // the way to the user's folder
    QCOMPARE(::chown(QFile::encodeName(userDir).constData(), nobody->uid, nobody->gid), 0);
    // rootDir stays root's with mode 0700, so account 65534 has no write access there.
    QCOMPARE(::chmod(QFile::encodeName(rootDir).constData(), 0700), 0);

    EnvGuard pkexec("PKEXEC_UID");
    EnvGuard sudo("SUDO_UID");
    // SUDO_UID is removed so that only PKEXEC_UID decides. The guards above restore both variables
    // when the function returns, including when a check fails and returns early.
    qunsetenv("SUDO_UID");
    qputenv("PKEXEC_UID", "65534");
    QVERIFY(InvokingUser::current().forAnotherUser);
    // The file is written while acting for the invoking user, so its owner must come out as that
    // account's uid and not root.
    platform::IniFile ini(userDir + u"/settings.ini"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    QCOMPARE(QFileInfo(userDir + u"/settings.ini"_s).ownerId(), uint(nobody->uid));
    // What the user may not touch, the program does not touch for them either.
    platform::IniFile foreign(rootDir + u"/settings.ini"_s);
    // The write fails because account 65534 cannot create files in rootDir, and the next check
    // shows the failed write leaves no file behind.
    QVERIFY(!foreign.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    QVERIFY(!QFileInfo::exists(rootDir + u"/settings.ini"_s));
    // Once the scope is left, the thread is root again.
    QVERIFY(QFile(rootDir + u"/mark"_s).open(QIODevice::WriteOnly));
    // Owner 0 shows that the thread acted as root again after the ini write.
    QCOMPARE(QFileInfo(rootDir + u"/mark"_s).ownerId(), 0u);
}

void TestInvokingUser::elevationDecision_data()
{
    // Each row gives the situation flags and the expected step and reason text. When disabled is
    // set, the result is RunAsIs with no reason even where a desktop and polkit are present. A
    // user without polkit or without a desktop runs limited, with a reason.
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("polkit");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("reason");
    using app::Elevation;
    QTest::newRow("root") << true << true << true << false << int(Elevation::Step::RunAsIs) << QString();
    QTest::newRow("user on desktop") << false << true << true << false << int(Elevation::Step::AskPolkit)
                                     << QString();
    QTest::newRow("no polkit") << false << true << false << false << int(Elevation::Step::RunLimited)
                               << QString::fromLatin1(Elevation::NoPolkit);
    QTest::newRow("no desktop") << false << false << true << false << int(Elevation::Step::RunLimited)
                                << QString::fromLatin1(Elevation::NoDesktop);
    QTest::newRow("switched off") << false << true << true << true << int(Elevation::Step::RunAsIs)
                                  << QString();
}

void TestInvokingUser::elevationDecision()
{
    QFETCH(bool, root);
    QFETCH(bool, desktop);
    QFETCH(bool, polkit);
    QFETCH(bool, disabled);
    QFETCH(int, step);
    QFETCH(QString, reason);
    app::Elevation::Situation s;
    s.root = root;
    s.desktop = desktop;
    // pkexecFound and policyInstalled share one column, so the rows cover only both present or
    // both absent.
    s.pkexecFound = polkit;
    s.policyInstalled = polkit;
    s.disabled = disabled;
    const auto decision = app::Elevation::decide(s);
    QCOMPARE(int(decision.step), step);
    QCOMPARE(decision.reason, reason);
}

void TestInvokingUser::policyMustNameTheProgram()
{
    QTemporaryDir dir;
    const QString policy = dir.path() + u"/com.brevlon.murkvane.policy"_s;
    QFile file(policy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The policy file holds only the exec.path annotation. The probes expect an exact match on the
    // whole path: a prefix of it, or a program of the same name in another folder, does not count,
    // and a missing policy file reads as not installed.
    file.write("<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/bin/murkvane</annotate>\n");
    file.close();
    QVERIFY(app::Elevation::probe(u"/usr/bin/murkvane"_s, policy).policyInstalled);
    QVERIFY(!app::Elevation::probe(u"/usr/bin/murk"_s, policy).policyInstalled);
    QVERIFY(!app::Elevation::probe(u"/home/me/build/murkvane"_s, policy).policyInstalled);
    QVERIFY(
        !app::Elevation::probe(u"/usr/bin/murkvane"_s, dir.path() + u"/missing.policy"_s).policyInstalled);
}

QTEST_GUILESS_MAIN(TestInvokingUser)
#include "tst_invokinguser.moc"
