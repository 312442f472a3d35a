#include "engine/ContentSettings.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Secret128.h"
#include "core/Translation.h"
#include "store/ItemStore.h"

#include <algorithm>

namespace {

const QString kContentEncryptionKey = QStringLiteral("ContentEncryption");
const QString kPrivate128 = QStringLiteral("Private128");
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");
const QString kParagraph = QStringLiteral("\r\r");

void showMessage(const QString& text, const char* caption, core::MsgIcon icon)
{
    core::state().dialogs->messageBox(text, Translate(QString::fromLatin1(caption)), icon, core::Ok);
}

void warn(const char* text)
{
    showMessage(Translate(QString::fromLatin1(text)), "WARNING", core::MsgIcon::Warning);
}

// Writes the switch to settings.ini. A file that cannot be written is told, and the switch keeps its
// old state: a state that is not stored would be another one at the next start, and files locked
// under one would be unlocked under the other.
bool saveSwitch(bool on)
{
    platform::IniFile* ini = core::state().SettingsIni.get();
    if (ini && ini->writeString(core::SettingsSection, kContentEncryptionKey, on ? kOn : kOff))
        return true;
    showMessage(Translate(QStringLiteral("The setting could not be saved. It was not changed.")) +
                    (ini ? QStringLiteral("\r\r") + ini->errorText() : QString()),
                "ERROR", core::MsgIcon::Error);
    return false;
}

platform::Registry* appRegistry()
{
    return core::state().AppRegistry.get();
}

} // namespace

bool LockedVarmi(const store::ItemRows& rows)
{
    const QString locked = Translate(store::StatusLocked);
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&locked](const store::ItemRow& row) { return row.status == locked; });
}

QString LoadContentSettings()
{
    core::AppState& s = core::state();
    platform::Registry* registry = appRegistry();
    QString problem;
    if (registry) {
        // A key that cannot be read is no missing key: the built-in one would garble every file
        // locked with the user's own.
        const platform::ReadResult<QString> key = registry->readTextAt(s.AppKeyPath(), kPrivate128);
        if (key.isFound())
            s.ContentKey = Secret128Coz(key.value());
        else if (key.isFailed())
            problem = key.errorText();
    }
    s.ContentEncryption =
        s.SettingsIni && s.SettingsIni->readString(core::SettingsSection, kContentEncryptionKey) == kOn;
    return problem;
}

bool ToggleContentEncryption(const store::ItemRows& rows)
{
    core::AppState& s = core::state();
    if (LockedVarmi(rows)) {
        warn("All files must be unlocked before enabling or disabling content encryption!");
        return s.ContentEncryption;
    }
    const bool on = !s.ContentEncryption;
    if (!saveSwitch(on))
        return s.ContentEncryption;
    s.ContentEncryption = on;
    if (!on)
        return false;
    showMessage(
        Translate(QStringLiteral("Content encryption is enabled.")) + kParagraph +
            Translate(QStringLiteral("USE AT YOUR OWN RISK!")) + kParagraph +
            Translate(QStringLiteral("And please backup your important files and folders before locking in "
                                     "case of hardware or software failure.")),
        "WARNING", core::MsgIcon::Warning);
    return true;
}

void ChangePrivateKey(const store::ItemRows& rows)
{
    core::AppState& s = core::state();
    if (LockedVarmi(rows)) {
        warn("All files must be unlocked before changing private key!");
        return;
    }
    const std::optional<QString> key =
        s.dialogs->passwordBox(Translate(QStringLiteral("Private Key")),
                               Translate(QStringLiteral("Please type your NEW private key:")));
    if (!key)
        return;
    // The key in use changes only once it is stored: a key that would be lost at the next start
    // would leave the files locked with it unreadable.
    platform::Registry* registry = appRegistry();
    if (!registry || !registry->openKey(s.AppKeyPath(), false) ||
        !registry->writeString(kPrivate128, Secret128Yap(*key))) {
        showMessage(Translate(QStringLiteral("The private key could not be saved. It was not changed.")),
                    "ERROR", core::MsgIcon::Error);
        return;
    }
    s.ContentKey = *key;
    showMessage(Translate(QStringLiteral("Private key changed.")), "SUCCESS", core::MsgIcon::Information);
}
