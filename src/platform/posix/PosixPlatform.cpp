/*
 * Builds the Linux Platform. It picks the machine folder, loads or creates the drive table there,
 * and hands that one table to the file services, the volume services and the known-folder mapping.
 * Known folders are host paths of the invoking user and fixed system trees, turned into Windows
 * paths through the drive table. The registry is a SQLite file in the machine folder, opened
 * read-write or, if that fails, read-only.
 */
#include "platform/Platform.h"

#include "platform/InvokingUser.h"
#include "platform/WinPath.h"
#include "platform/posix/MountTable.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixVolumes.h"
#include "platform/posix/SqliteRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <unistd.h>

namespace platform {

namespace {

// Reads an environment variable and decodes it with the file-name encoding; an unset variable
// gives an empty string.
QString env(const char* name)
{
    return QFile::decodeName(qgetenv(name));
}

// A folder of the XDG user dirs (user-dirs.dirs in the user's config folder), or home + fallback.
// Read as the invoking user: the file is theirs.
QString xdgUserDir(const UserFolders& user, const QString& key, const QString& fallback)
{
    const ActAsInvokingUser asUser;
    QFile file(user.configHome + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        // The first line of the form KEY="value" wins; e.g. XDG_DOCUMENTS_DIR="$HOME/Docs" with
        // home /home/u gives /home/u/Docs. Only the first 64 KiB are read, and with no file or no
        // matching line, home + fallback is returned.
        const QRegularExpression line(QStringLiteral("^\\s*") + key +
                                      QStringLiteral("\\s*=\\s*\"([^\"]*)\""));
        for (const QByteArray& raw : file.read(64 * 1024).split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw));
            if (m.hasMatch()) {
                QString value = m.captured(1);
                value.replace(QStringLiteral("$HOME"), user.home);
                return value;
            }
        }
    }
    return user.home + u'/' + fallback;
}

std::shared_ptr<DriveTable> loadDriveTable(const QString& machineDir, QStringList* warnings)
{
    const QString fileName = machineDir + QStringLiteral("/drives");
    QFile file(fileName);
    // Read before the drives file is opened, since both branches need the current real mount
    // points.
    const QStringList mounts = realMountPoints(readMounts());
    if (file.open(QIODevice::ReadOnly)) {
        auto table =
            std::make_shared<DriveTable>(DriveTable::parse(QString::fromUtf8(file.readAll()), warnings));
        file.close();
        // Only an automatic table takes in mounts that appeared since it was written, and the file
        // is rewritten only when one was added. QSaveFile replaces the file whole on commit; if
        // saving fails, the updated table is still returned.
        if (table->isAutomatic() && table->addNewMounts(mounts)) {
            QSaveFile save(fileName);
            if (save.open(QIODevice::WriteOnly)) {
                save.write(table->toText().toUtf8());
                save.commit();
            }
        }
        return table;
    }
    // With no drives file yet, the table is built from the mounts and saved, so a later run parses
    // it instead of building it again.
    auto table = std::make_shared<DriveTable>(DriveTable::fromMounts(mounts));
    QSaveFile save(fileName);
    if (save.open(QIODevice::WriteOnly)) {
        save.write(table->toText().toUtf8());
        save.commit();
    }
    return table;
}

KnownFolders knownFolders(const DriveTable& drives, const QString& machineDir)
{
    // Maps a host path to its Windows form through the drive table; an empty result is left out of
    // systemTrees below.
    const auto win = [&](const QString& host) { return drives.toWindows(host); };
    KnownFolders f;
    // The folders of the user who started the program, also when it runs elevated.
    const UserFolders user = InvokingUser::currentFolders();
    f.userAppData = win(user.dataHome);
    f.profile = win(user.home);
    f.documents = win(xdgUserDir(user, QStringLiteral("XDG_DOCUMENTS_DIR"), QStringLiteral("Documents")));
    f.desktop = win(xdgUserDir(user, QStringLiteral("XDG_DESKTOP_DIR"), QStringLiteral("Desktop")));
    f.windows = win(QStringLiteral("/usr"));
    f.system = win(QStringLiteral("/usr/lib"));
    f.systemX86 = win(QStringLiteral("/usr/lib32"));
    f.programFiles = win(QStringLiteral("/opt"));
    f.programFilesX86 = win(QStringLiteral("/usr/local"));
    f.commonAppData = win(QStringLiteral("/var/lib"));
    f.systemDrive = winpath::drivePart(win(QStringLiteral("/")));
    for (const char* tree :
         {"/etc", "/bin", "/sbin", "/lib", "/lib64", "/boot", "/proc", "/sys", "/dev", "/run"}) {
        const QString w = win(QString::fromLatin1(tree));
        if (!w.isEmpty())
            f.systemTrees.append(w);
    }
    // The machine folder itself is listed as a system tree, by its absolute path.
    const QString machine = win(QFileInfo(machineDir).absoluteFilePath());
    if (!machine.isEmpty())
        f.systemTrees.append(machine);
    return f;
}

} // namespace

QString Platform::defaultMachineDir(const QString& companyName, const QString& productName)
{
    // A non-empty environment override wins. A root effective user gets
    // /var/lib/<company>/<product>. Otherwise XDG_STATE_HOME is used only when it is absolute,
    // else the invoking user's home + /.local/state.
    const QString overridden = env("MURKVANE_MACHINE_DIR");
    if (!overridden.isEmpty())
        return overridden;
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib/") + companyName + u'/' + productName;
    const QString stateHome = env("XDG_STATE_HOME").startsWith(u'/')
                                  ? env("XDG_STATE_HOME")
                                  : InvokingUser::currentFolders().home + QStringLiteral("/.local/state");
    return stateHome + u'/' + companyName + u'/' + productName;
}

QString Platform::registryFile(const QString& machineDir)
{
    return machineDir + QStringLiteral("/registry.db");
}

QString Platform::programFile()
{
    // /proc/self/exe links to the running executable; canonicalFilePath resolves it and gives an
    // empty string if that fails.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

std::shared_ptr<RegistryStore> Platform::openRegistry(const QString& file, QString* error)
{
    return SqliteRegistryStore::open(file, error);
}

std::unique_ptr<Platform> Platform::open(const QString& machineDir)
{
    auto p = std::make_unique<Platform>();
    p->machineDir = machineDir;
    // The folder is created and limited to its owner (mode 0700) before the drive table or
    // registry is written into it.
    QDir().mkpath(machineDir);
    QFile::setPermissions(machineDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The drive table is loaded first because the file services, volumes and known folders below
    // all take it.
    p->drives = loadDriveTable(machineDir, &p->warnings);
    p->files = std::make_unique<PosixFileSystem>(p->drives);
    p->volumes = std::make_unique<PosixVolumes>(p->drives);
    p->registry = openRegistry(registryFile(machineDir), &p->registryError);
    if (!p->registry) {
        // Records that can still be read are shown (and the password checked) in a read-only run.
        QString ignored;
        p->registry = SqliteRegistryStore::openReadOnly(registryFile(machineDir), &ignored);
        // registryError keeps the read-write failure. registryReadOnly is set only when the
        // read-only fallback opened; registry stays null if both fail.
        p->registryReadOnly = p->registry != nullptr;
    }
    p->folders = knownFolders(*p->drives, machineDir);
    return p;
}

} // namespace platform
