#include "app/Startup.h"

#include "app/VersionInfo.h"
#include "core/AppState.h"
#include "core/ReadOnlyRecords.h"
#include "core/Translation.h"
#include "platform/InvokingUser.h"
#include "platform/UnavailableRegistryStore.h"
#include "platform/WinPath.h"

namespace app {

bool startIdentityAndLocations(core::AppState& s, const QString& programFile, QString* error)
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

void openRegistryAndLanguage(core::AppState& s, QStringList* problems)
{
    *problems << s.platform->warnings;
    if (!s.platform->registry || s.platform->registryReadOnly) {
        // The records on disk stay untouched, and this run writes none anywhere else either: it is
        // read-only (nothing held in memory that would look recorded and be gone at exit).
        core::ReadOnlyRecords::mark(s, platform::Platform::registryFile(s.platform->machineDir) +
                                           QStringLiteral(": ") + s.platform->registryError);
        if (!s.platform->registry)
            s.platform->registry =
                std::make_shared<platform::UnavailableRegistryStore>(s.platform->registryError);
    }
    s.AppRegistry = std::make_unique<platform::Registry>(s.platform->registry);
    s.AppRegistry->openKey(s.AppKeyPath(), !s.recordsReadOnly());

    // LoadLanguage on the state being started (which need not be the installed one yet). A name
    // that cannot be read leaves the user's own language.
    const platform::ReadResult<QString> languageFile =
        s.AppRegistry->readTextAt(s.AppKeyPath(), QStringLiteral("LanguageFile"));
    if (languageFile.isFailed())
        core::ReadOnlyRecords::mark(s, languageFile.errorText());
    s.translation.load(languageFile.valueOr(QString()), languagesDirBesideProgram(),
                       core::userDisplayLanguageId());
    if (!s.translation.loadError().isEmpty())
        problems->append(QStringLiteral("The language file %1 cannot be read: %2")
                             .arg(s.translation.languageFilePath(), s.translation.loadError()));
}

} // namespace app
