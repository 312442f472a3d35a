/*
 * Builds a throwaway machine for a test. The variables in kEnvVars are saved, then pointed at a
 * home folder under the C drive folder. A drive table maps C, D and E to host folders, and a fresh
 * AppState is installed with the scripted dialogs. With options.start, the platform is opened on
 * the machine folder and identity, registry and language are started. The environment is set
 * before the state and platform are made, so they see the test folders. The destructor installs an
 * empty state, restores each saved variable and opens permissions under root().
 */
#include "support/TestMachine.h"

#include "app/Startup.h"
#include "core/Translation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
// PKEXEC_UID and SUDO_UID are cleared: a suite started through sudo works on the test home, not
// on the folders of the user who ran sudo.
const char* const kEnvVars[] = {"MURKVANE_MACHINE_DIR", "HOME",       "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                "XDG_STATE_HOME",       "PKEXEC_UID", "SUDO_UID"};
} // namespace

TestMachine::TestMachine() : TestMachine(Options()) {}

TestMachine::TestMachine(const Options& options) : m_options(options)
{
    // Values are saved in kEnvVars order, and the destructor restores them by the same index. A
    // null value stands for an unset variable.
    for (const char* var : kEnvVars)
        m_savedEnv.append(qgetenv(var));
    for (char letter : {'C', 'D', 'E'})
        QDir().mkpath(driveHost(letter));
    QDir().mkpath(machineDir());
    const QString home = driveHost('C') + QStringLiteral("/Users/tester");
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    qputenv("MURKVANE_MACHINE_DIR", QFile::encodeName(machineDir()));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qunsetenv("PKEXEC_UID");
    qunsetenv("SUDO_UID");
    writeFile(machineDir() + QStringLiteral("/drives"), defaultDriveTable().toUtf8());

    // The dialogs are hooked up even when start is false, so a test that starts the rest itself
    // still has scripted dialogs.
    core::AppState::install(std::make_unique<core::AppState>());
    core::AppState& s = core::state();
    s.dialogs = &m_dialogs;
    if (!options.start)
        return;
    s.platform = platform::Platform::open(machineDir());
    // The identity of the program under test: the one its version resource carries.
    const QString program =
        QString::fromLocal8Bit(qgetenv("MURKVANE_TEST_PROGRAM_DIR")) + QStringLiteral("/murkvane");
    QString error;
    // When the built program is absent or its identity cannot be read, fixed identity values are
    // set instead. The app data folder and settings.ini are then made by hand.
    if (!QFileInfo::exists(program) || !app::startIdentityAndLocations(s, program, &error)) {
        s.CompanyName = QStringLiteral("BREVLON");
        s.ProductName = QStringLiteral("Murkvane");
        s.VersionText = QStringLiteral("9.4");
        s.AppTitle = QStringLiteral("BREVLON - Murkvane");
        // appData is a Windows-style path with a trailing backslash, so the file name is appended
        // directly. nativePath turns it into a host path for IniFile.
        const QString appData = s.platform->folders.userAppData + QStringLiteral("\\BREVLON\\Murkvane\\");
        s.files().forceDirs(appData);
        s.AppDataDir = appData;
        s.SettingsIni = std::make_unique<platform::IniFile>(
            s.files().nativePath(appData + QStringLiteral("settings.ini")));
    }
    QStringList problems;
    // Problems found while opening the registry and language are collected but not checked here.
    app::openRegistryAndLanguage(s, &problems);
}

TestMachine::~TestMachine()
{
    // The test's state is replaced before the environment goes back.
    core::AppState::install(std::make_unique<core::AppState>());
    for (qsizetype i = 0; i < m_savedEnv.size(); ++i) {
        if (m_savedEnv[i].isNull())
            qunsetenv(kEnvVars[i]);
        else
            qputenv(kEnvVars[i], m_savedEnv[i]);
    }
    // Files a test made read-only or private must not keep the folder from going.
    QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // A link is left as it is: setting permissions through it would change what it points to.
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        // Owner read, write and execute are set, so a folder made unreadable can still be listed
        // and emptied.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QString TestMachine::driveHost(char letter) const
{
    // Drive letters map to lowercase folder names: 'D' gives root()/drived.
    return root() + QStringLiteral("/drive") + QChar::fromLatin1(letter).toLower();
}

QString TestMachine::host(const QString& windowsPath) const
{
    return core::state().platform->drives->toHost(windowsPath);
}

QString TestMachine::defaultDriveTable() const
{
    const auto line = [&](char letter, const char* serial) {
        QString l = QChar::fromLatin1(letter) + QStringLiteral(": ") + driveHost(letter);
        if (m_options.pinSerials)
            l += QStringLiteral(" serial=") + QString::fromLatin1(serial);
        return l + u'\n';
    };
    // Each default line ends in a newline, and extraDriveLines follows them as given.
    return line('C', "11112222") + line('D', "0A1B2C3D") + line('E', "FFFF0000") + m_options.extraDriveLines;
}

void TestMachine::rewriteDriveTable(const QString& text)
{
    writeFile(machineDir() + QStringLiteral("/drives"), text.toUtf8());
    core::AppState& s = core::state();
    auto fresh = platform::Platform::open(machineDir());
    // The registry is carried over, so values written earlier in the test survive; the rest of the
    // platform is built fresh from the new table.
    fresh->registry = s.platform->registry;
    s.platform = std::move(fresh);
}

void TestMachine::writeFile(const QString& hostPath, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile f(hostPath);
    // QVERIFY2 fails the running test and returns from writeFile, so nothing is written when the
    // file cannot be opened.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(hostPath));
    f.write(content);
}

QByteArray TestMachine::readFile(const QString& hostPath)
{
    QFile f(hostPath);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
