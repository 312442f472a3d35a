#include "app/Startup.h"

#include "app/AppState.h"
#include "app/VersionInfo.h"
#include "i18n/Translation.h"
#include "platform/InvokingUser.h"
#include "platform/WinPath.h"

namespace app {

bool startIdentityAndLocations(AppState& s, const QString& programFile, QString* error)
{
    TEXEVersionData version;
    if (!ReadExeVersionData(programFile, &version, error))
        return false;
    if (version.CompanyName.isEmpty() || version.ProductName.isEmpty()) {
        *error = QStringLiteral("The program file names no company or product.");
        return false;
    }
    s.CompanyName = version.CompanyName;
    s.ProductName = version.ProductName;
    s.VersionText = QStringLiteral("%1.%2").arg(version.FileVersionMajor).arg(version.FileVersionMinor);
    s.AppTitle = s.CompanyName + QStringLiteral(" - ") + s.ProductName;

    if (!s.platform)
        s.platform =
            platform::Platform::open(platform::Platform::defaultMachineDir(s.CompanyName, s.ProductName));

    // Each creation may fail silently (the folder exists, or cannot be made). The user's data folder
    // itself always exists on Windows; a fresh Linux account may not have it yet.
    const QString userAppData = winpath::excludeTrailingBackslash(s.platform->folders.userAppData);
    // Elevated, the folders are made as the user who started the program, and are theirs.
    const platform::ActAsInvokingUser asUser;
    s.files().forceDirs(userAppData);
    s.files().createDir(userAppData + u'\\' + s.CompanyName);
    s.files().createDir(userAppData + u'\\' + s.CompanyName + u'\\' + s.ProductName);
    s.AppDataDir = userAppData + u'\\' + s.CompanyName + u'\\' + s.ProductName + u'\\';

    s.SettingsIni = std::make_unique<platform::IniFile>(
        s.files().nativePath(s.AppDataDir + QStringLiteral("settings.ini")));
    return true;
}

void openRegistryAndLanguage(AppState& s, QStringList* problems)
{
    *problems << s.platform->warnings;
    if (!s.platform->registry) {
        // The records stay untouched on disk; this run works on an empty set held in memory.
        problems->append(
            QStringLiteral("The registry of this machine cannot be read (%1): %2\rThe program runs "
                           "without its records this time; nothing was changed on disk.")
                .arg(platform::Platform::registryFile(s.platform->machineDir), s.platform->registryError));
        QString ignored;
        s.platform->registry = platform::Platform::openRegistry(QStringLiteral(":memory:"), &ignored);
    }
    s.AppRegistry = std::make_unique<platform::Registry>(s.platform->registry);
    s.AppRegistry->openKey(s.AppKeyPath(), true);

    // LoadLanguage on the state being started (which need not be the installed one yet).
    s.translation.load(s.AppRegistry->readString(QStringLiteral("LanguageFile")), languagesDirBesideProgram(),
                       i18n::userDisplayLanguageId());
    if (!s.translation.loadError().isEmpty())
        problems->append(QStringLiteral("The language file %1 cannot be read: %2")
                             .arg(s.translation.languageFilePath(), s.translation.loadError()));
}

} // namespace app
