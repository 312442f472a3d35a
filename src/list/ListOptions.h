#pragma once

#include <QString>

namespace platform {
class IniFile;
}

namespace list {

// The main window's on/off options in settings.ini ("ON" / "OFF", compared exactly).
class ListOptions
{
public:
    static inline const QString LockAllItemsOnExit = QStringLiteral("LockAllItemsOnExit");
    static inline const QString BackupRegistryOnExit = QStringLiteral("BackupRegistryOnExit");

    // Exactly "ON" checks "Lock All Items on Exit".
    static bool lockAllItemsOnExit(const platform::IniFile& ini);
    // Anything but exactly "OFF" checks "Backup Registry on Exit".
    static bool backupRegistryOnExit(const platform::IniFile& ini);
    // Writes "ON" or "OFF"; false when settings.ini could not be written.
    static bool write(platform::IniFile& ini, const QString& key, bool on);
};

} // namespace list
