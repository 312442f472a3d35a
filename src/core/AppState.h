#pragma once

#include "core/SharedTexts.h"
#include "core/TranslationTable.h"
#include "platform/IniFile.h"
#include "platform/NamedMutex.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

#include <QString>

#include <atomic>
#include <memory>

namespace core {

class Dialogs;

// The vault folder at the root of every drive that holds locked items.
inline const QString VaultDirName = QStringLiteral("BRVLNFLDRHD");
// The backup folder beside it.
inline const QString BackupDirName = QStringLiteral("BRVLNFLDRBAK");
// The section of settings.ini.
inline const QString SettingsSection = QStringLiteral("Settings");

// The built-in content key, used until the user sets a private key.
QString defaultContentKey();

// Process-wide state of one run of the program. One object holds all of it, so that a test can
// build a fresh one for every case (AppState::install).
struct AppState
{
    // Identity, from the program file's version resource.
    QString CompanyName;
    QString ProductName;
    QString VersionText;
    QString AppTitle;
    // The user's application folder, Windows form, always with a trailing backslash.
    QString AppDataDir;

    std::unique_ptr<platform::Platform> platform;
    std::unique_ptr<platform::NamedMutex> mutex;
    std::unique_ptr<platform::IniFile> SettingsIni;
    std::unique_ptr<platform::Registry> AppRegistry;

    core::TranslationTable translation;
    SharedTexts texts;
    Dialogs* dialogs = nullptr;

    // Content encryption (owned by the main window's commands).
    QString ContentKey = defaultContentKey();
    std::atomic<bool> ContentEncryption = false;
    // Size of the pieces of a large encrypted file (tests make it small).
    qint64 ContentPieceSize = 104857600;
    // The Process menu's two toggles; off at every start, never saved.
    std::atomic<bool> IgnoreDriveMismatch = false;
    std::atomic<bool> IgnoreFailedFiles = false;

    // Set while the dark look is in use (the theme at start-up and the theme commands).
    bool DarkThemeActive = false;

    // Numbering counters of the item store.
    qint64 LockCounter = 1;
    qint64 DirCounter = 1;

    // Why the records could not be read (or written) in this run; empty while they are sound.
    // While it is set the program is read-only: nothing is locked, unlocked, added or deleted
    // (see ReadOnlyRecords). Set and read on the GUI thread.
    QString RecordsProblem;
    bool RecordsProblemShown = false;
    bool recordsReadOnly() const { return !RecordsProblem.isEmpty(); }

    // "\Software\" + CompanyName + "\" + ProductName.
    QString AppKeyPath() const;
    platform::FileSystem& files() const { return *platform->files; }
    // A registry object of its own on the same records (the workers use one each).
    std::unique_ptr<platform::Registry> newRegistry() const;

    static AppState& instance();
    // Replaces the process-wide state (tests build a fresh one for each case).
    static void install(std::unique_ptr<AppState> state);
};

inline AppState& state()
{
    return AppState::instance();
}

} // namespace core
