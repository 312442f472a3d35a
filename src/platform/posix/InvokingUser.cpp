#include "platform/InvokingUser.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A user id written as a plain decimal number, as pkexec and sudo write it.
std::optional<quint32> uidFrom(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value >= 0xFFFFFFFFull) // (uid_t)-1 is no user
        return std::nullopt;
    return quint32(value);
}

} // namespace

InvokingUser::Resolved InvokingUser::resolve(quint32 euid, const Environment& env,
                                             const AccountLookup& lookup)
{
    Resolved own;
    own.account = lookup(euid).value_or(UserAccount{euid, 0, QString(), QString()});
    if (euid != 0)
        return own;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        const auto uid = uidFrom(env(name));
        if (!uid)
            continue;
        if (*uid == 0)
            return own;
        const auto account = lookup(*uid);
        if (!account || account->home.isEmpty())
            return own; // no such account: root's own folders, never a guessed one
        return {*account, true};
    }
    return own;
}

UserFolders InvokingUser::folders(const Resolved& user, const Environment& env)
{
    UserFolders f;
    const QString homeFromEnv = user.forAnotherUser ? QString() : env("HOME");
    f.home = homeFromEnv.isEmpty() ? user.account.home : homeFromEnv;
    const auto xdg = [&](const char* name, const char* fallback) {
        const QString value = user.forAnotherUser ? QString() : env(name);
        // A relative XDG folder is not a folder at all: it is ignored.
        return value.startsWith(u'/') ? value : f.home + QLatin1String(fallback);
    };
    f.dataHome = xdg("XDG_DATA_HOME", "/.local/share");
    f.configHome = xdg("XDG_CONFIG_HOME", "/.config");
    return f;
}

std::optional<UserAccount> InvokingUser::lookup(quint32 uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found)
        return std::nullopt;
    return UserAccount{quint32(entry.pw_uid), quint32(entry.pw_gid), QFile::decodeName(entry.pw_name),
                       QFile::decodeName(entry.pw_dir)};
}

QString InvokingUser::environment(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

InvokingUser::Resolved InvokingUser::current()
{
    return resolve(quint32(::geteuid()), &InvokingUser::environment, &InvokingUser::lookup);
}

UserFolders InvokingUser::currentFolders()
{
    return folders(current(), &InvokingUser::environment);
}

namespace {
// Scopes of ActAsInvokingUser open on this thread; the outermost one switches and restores.
thread_local int t_actingDepth = 0;
} // namespace

ActAsInvokingUser::ActAsInvokingUser()
{
    if (t_actingDepth++ > 0)
        return;
    // The common case asks the password database nothing: a program that is not root, or root
    // that nobody elevated, works for itself.
    if (::geteuid() != 0 ||
        (qEnvironmentVariableIsEmpty("PKEXEC_UID") && qEnvironmentVariableIsEmpty("SUDO_UID")))
        return;
    const InvokingUser::Resolved user = InvokingUser::current();
    if (!user.forAnotherUser)
        return;
    // The group first, while the thread still acts as root.
    ::setfsgid(gid_t(user.account.gid));
    ::setfsuid(uid_t(user.account.uid));
    m_switched = true;
}

ActAsInvokingUser::~ActAsInvokingUser()
{
    --t_actingDepth;
    if (!m_switched)
        return;
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
}

} // namespace platform
