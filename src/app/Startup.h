#pragma once

#include <QString>
#include <QStringList>

namespace core {
struct AppState;
}

namespace app {

// The start-up work before the user sees anything, in its fixed order. The login window runs the
// steps between them (the theme, its texts, the password steps).

// Identity from the program file, the machine's services, AppDataDir and SettingsIni.
// False with *error set when the identity cannot be read: the program cannot find its places then.
bool startIdentityAndLocations(core::AppState& s, const QString& programFile, QString* error);

// Opens AppRegistry at AppKeyPath (creating it) and loads the language of the run. What the user
// must know (records that cannot be read, a language file that cannot be read, bad drive table
// lines) is appended to *problems; the program goes on.
void openRegistryAndLanguage(core::AppState& s, QStringList* problems);

} // namespace app
