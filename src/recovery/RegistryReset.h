#pragma once

#include <QString>

#include <functional>

namespace platform {
class RegistryStore;
}

namespace recovery {

// "Reset Registry...": the item store goes, then the program's key with every value left on it
// (counters, password, content key, language); the company's key stays. Vault folders, vault files
// and backups are not touched: from then on only a backup file brings the locked files back.
class RegistryReset
{
public:
    // Deletes Files, Folders, DiskCheck and then the program's key itself, in that order. A key
    // that cannot be deleted is passed over.
    static void deleteStore(platform::RegistryStore& root, const QString& companyName,
                            const QString& productName);
    // Removes settings.ini from the application folder; false when it is still there.
    static bool deleteSettings(const QString& appDataDir);
    // The restart that ends the reset (the program's own restart; tests put a recorder in its place).
    static bool restart();
    static void setRestart(std::function<bool()> restart);
};

} // namespace recovery
