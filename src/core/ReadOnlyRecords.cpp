/*
 * Tracks whether the run is read-only through AppState.RecordsProblem and builds the messages
 * about it: mark records the reason and tellOnce shows the long message once.
 */
#include "core/ReadOnlyRecords.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Translation.h"

namespace core {

namespace {
// Takes a Latin-1 English literal and returns its translation.
QString tr(const char* english)
{
    return Translate(QString::fromLatin1(english));
}
} // namespace

void ReadOnlyRecords::mark(AppState& state, const QString& detail)
{
    // Only the first detail is kept; an empty one becomes "?" so recordsReadOnly() still turns
    // true.
    if (state.RecordsProblem.isEmpty())
        state.RecordsProblem = detail.isEmpty() ? QStringLiteral("?") : detail;
}

bool ReadOnlyRecords::tellOnce(AppState& state, Dialogs& dialogs)
{
    if (!state.recordsReadOnly() || state.RecordsProblemShown)
        return false;
    // Flagged before the box opens, so a second call while it is shown returns false.
    state.RecordsProblemShown = true;
    dialogs.messageBox(message(state.RecordsProblem), tr("ERROR"), MsgIcon::Error, Ok);
    return true;
}

QString ReadOnlyRecords::message(const QString& detail)
{
    // Sentence by sentence, paragraphs separated by two carriage returns.
    const QString paragraph = QStringLiteral("\r\r");
    // Each sentence is translated on its own, so a language file matches them one by one.
    return tr("The program's records could not be read.") + u'\r' + detail + paragraph +
           tr("Nothing can be locked, unlocked, added or deleted until they are repaired.") + paragraph +
           tr("Repair them with the registry tool murkvane-reg, for example by importing an export of the "
              "records made before the damage.") +
           u' ' +
           tr("The locked files can also be recovered from the registry backup files (.bak) with \"Recover "
              "Lost Files...\" in the Process menu.") +
           u' ' +
           tr("The backup files lie in the program's data folder and in the BRVLNFLDRBAK folder of each "
              "drive.");
}

QString ReadOnlyRecords::passwordUnreadable()
{
    return tr("The password cannot be checked: the records could not be read.");
}

} // namespace core
