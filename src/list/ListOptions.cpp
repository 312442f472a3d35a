/*
 * Reads and writes the two exit options as the exact, case-sensitive texts "ON" and "OFF" in the
 * settings section.
 */
#include "list/ListOptions.h"

#include "core/AppState.h"
#include "platform/IniFile.h"

namespace list {

bool ListOptions::lockAllItemsOnExit(const platform::IniFile& ini)
{
    // Case matters: "on" or "On" leaves lock-on-exit off, while the same texts leave the backup
    // option on.
    return ini.readString(core::SettingsSection, LockAllItemsOnExit) == u"ON";
}

bool ListOptions::backupRegistryOnExit(const platform::IniFile& ini)
{
    return ini.readString(core::SettingsSection, BackupRegistryOnExit) != u"OFF";
}

bool ListOptions::write(platform::IniFile& ini, const QString& key, bool on)
{
    return ini.writeString(core::SettingsSection, key, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

} // namespace list
