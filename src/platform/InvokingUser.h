#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// An account of the password database.
struct UserAccount
{
    quint32 uid = 0;
    quint32 gid = 0;
    QString name;
    QString home;
};

// The per-user folders of an account, host paths.
struct UserFolders
{
    QString home;
    QString dataHome;   // $XDG_DATA_HOME, default home/.local/share
    QString configHome; // $XDG_CONFIG_HOME, default home/.config
};

// The user who started the program. Elevated through pkexec or sudo, the program runs as root but
// works for the user who asked: their application-data folder, settings, error logs, restart
// script and known folders, never root's. pkexec names that user in PKEXEC_UID, sudo in SUDO_UID
// (pkexec's first); either is believed only when the process runs as root, where only a privileged
// caller can have set it. The account comes from the password database, not from $HOME.
class InvokingUser
{
public:
    using Environment = std::function<QString(const char* name)>;
    using AccountLookup = std::function<std::optional<UserAccount>(quint32 uid)>;

    struct Resolved
    {
        UserAccount account;
        // Root working for another account: its environment (HOME, XDG_*) is not that user's.
        bool forAnotherUser = false;
    };
    // The invoking user of a process with effective user id euid.
    static Resolved resolve(quint32 euid, const Environment& env, const AccountLookup& lookup);
    // The folders of the resolved user: from the environment for the process's own user, from the
    // account's home alone for another user.
    static UserFolders folders(const Resolved& user, const Environment& env);

    // The password database entry of a user id.
    static std::optional<UserAccount> lookup(quint32 uid);
    static QString environment(const char* name);
    // This process's invoking user and folders, from the environment as it is now.
    static Resolved current();
    static UserFolders currentFolders();
};

// While it lives, the calling thread reaches files as the invoking user (the file-system user and
// group ids): what it creates belongs to that user, and a link or folder that user could swap leads
// nowhere that user could not go. Nothing changes when the program works for its own user.
class ActAsInvokingUser
{
public:
    ActAsInvokingUser();
    ~ActAsInvokingUser();
    ActAsInvokingUser(const ActAsInvokingUser&) = delete;
    ActAsInvokingUser& operator=(const ActAsInvokingUser&) = delete;

private:
    bool m_switched = false;
};

} // namespace platform
