/*
 * Carries out the steps of a registry reset: deleting the program's keys, removing settings.ini,
 * and restarting through a hook that can be replaced.
 */
#include "recovery/RegistryReset.h"

#include "core/AppState.h"
#include "core/ProgramRestart.h"
#include "platform/RegistryStore.h"

namespace recovery {

namespace {

// A function-local static holds the restart; by default it calls core::ProgramiYenidenBaslat, and
// setRestart changes it for the whole process.
std::function<bool()>& restartHook()
{
    static std::function<bool()> hook = [] { return core::ProgramiYenidenBaslat(); };
    return hook;
}

} // namespace

void RegistryReset::deleteStore(platform::RegistryStore& root, const QString& companyName,
                                const QString& productName)
{
    const QString product = QStringLiteral("Software\\") + companyName + u'\\' + productName;
    // Subkeys go before the product key; deleteKey's result is dropped, so one failure does not
    // stop the rest.
    for (const QString& key : {product + QStringLiteral("\\Files"), product + QStringLiteral("\\Folders"),
                               product + QStringLiteral("\\DiskCheck"), product})
        (void)root.deleteKey(key);
}

bool RegistryReset::deleteSettings(const QString& appDataDir)
{
    platform::FileSystem& files = core::state().files();
    const QString settings = appDataDir + QStringLiteral("settings.ini");
    // A settings.ini that was already absent counts as success.
    return files.deleteFile(settings) || !files.fileExists(settings);
}

bool RegistryReset::restart()
{
    return restartHook()();
}

void RegistryReset::setRestart(std::function<bool()> restart)
{
    restartHook() = std::move(restart);
}

} // namespace recovery
