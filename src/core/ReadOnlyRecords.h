#pragma once

#include <QString>

namespace core {

struct AppState;
class Dialogs;

// A run whose records could not be read, or whose registry database could not be opened for
// writing, is read-only: it starts and shows what it can, but locks, unlocks, adds and deletes
// nothing, and never sets up a new password over records it could not read. Acting on records
// that were only partly read would leave files in the vault with no record of where they belong.
class ReadOnlyRecords
{
public:
    // Makes the run read-only because of detail (the first detail is kept and shown).
    static void mark(AppState& state, const QString& detail);
    // Shows the message once per run, when the run is read-only; true when it was shown now.
    static bool tellOnce(AppState& state, Dialogs& dialogs);
    // The translated message: the records could not be read (detail on its own line), nothing can
    // be locked, unlocked, added or deleted until they are repaired, and how to repair them.
    static QString message(const QString& detail);
    // The short notice of the login window when the password record cannot be read.
    static QString passwordUnreadable();
};

} // namespace core
