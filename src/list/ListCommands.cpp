/*
 * Carries out the main list's row commands on the ItemModel: selection and check-mark changes,
 * shell targets for selected rows, and deletion. Deletion pairs each removed row with removing its
 * records from the application registry. deleteRows walks the rows and asks forgetRecord about
 * each unlocked one. otherRowHolds decides when a record or a drive identity is shared with
 * another row whose name differs only in letter case. Errors are gathered during the walk and
 * shown in one message afterwards, followed by the locked-items notice.
 */
#include "list/ListCommands.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Translation.h"
#include "platform/CaseFold.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"

#include <algorithm>

bool CheckedVeUnlockedItemVarMi(const store::ItemRows& rows)
{
    // False for an empty list; a row counts only when it is checked and shows exactly the store's
    // unlocked text.
    return std::any_of(rows.begin(), rows.end(), [](const store::ItemRow& r) {
        return r.checked && r.status == store::unlockedText();
    });
}

bool CheckedVeLockedItemVarMi(const store::ItemRows& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const store::ItemRow& r) { return r.checked && r.status == store::lockedText(); });
}

namespace list {

namespace {

// Removed lets deleteRows drop the row; HeldLocked and Failed keep it in the list.
enum class Forget { Removed, HeldLocked, Failed };

// Scans every row except self. exact compares names as stored, otherwise both sides are
// case-folded. sameKindOnly skips rows whose folder flag differs from folder.
bool otherRowHolds(const store::ItemModel& model, int self, const QString& name, bool sameKindOnly,
                   bool folder, bool exact)
{
    const QString folded = platform::caseFold(name);
    for (int i = 0; i < model.rowCount(); ++i) {
        const store::ItemRow& other = model.row(i);
        if (i == self || (sameKindOnly && store::isFolder(other) != folder))
            continue;
        if (exact ? other.path == name : platform::caseFold(other.path) == folded)
            return true;
    }
    return false;
}

// Removes the store records of the unlocked row i. The store matches names without regard to case:
// a record that another row owns (a name in other letter case) stays, a record the store holds as
// locked stays, and a record that could not be read is not touched.
Forget forgetRecord(const store::ItemModel& model, int i, QString* error)
{
    core::AppState& s = core::state();
    // Without a registry nothing is removed and no error text is set, so deleteRows lists the bare
    // path.
    if (!s.AppRegistry)
        return Forget::Failed;
    platform::Registry& reg = *s.AppRegistry;
    const store::ItemRow& row = model.row(i);
    const bool folder = store::isFolder(row);
    const QString kindKey =
        store::ItemStore::keyPath(s.AppKeyPath(), folder ? store::keys::Folders : store::keys::Files);
    // The store's lookup ignores case, so held.value().name is the name as stored, which may
    // differ in case from row.path.
    const platform::ReadResult<platform::RegValue> held = reg.readValueAt(kindKey, row.path);
    if (held.isFailed()) {
        *error = held.errorText();
        return Forget::Failed;
    }
    // This row owns the record when the stored name is its own, or when no other row of the same
    // kind carries that stored name exactly. Example: folders "C:\A" in row 0 and "c:\a" in row 1;
    // deleting row 1 finds "C:\A", which row 0 holds, so the record stays for row 0.
    if (held.isFound() &&
        (held.value().name == row.path || !otherRowHolds(model, i, held.value().name, true, folder, true))) {
        // Non-empty data means the store holds the item as locked: nothing is removed and the row
        // stays.
        if (!held.value().data.isEmpty())
            return Forget::HeldLocked;
        if (!reg.openKey(kindKey, false) || !reg.deleteValue(row.path)) {
            *error = reg.store().lastErrorText();
            return Forget::Failed;
        }
    }
    // The drive identity is kept while another row of this name (either kind) still needs it.
    const QString diskCheck = store::ItemStore::keyPath(s.AppKeyPath(), store::keys::DiskCheck);
    // This check is case-folded and covers both kinds, so in the example above row 0 still matches
    // "c:\a" and the drive identity stays. A failed removal here only sets the error; the row
    // still leaves the list.
    if (!otherRowHolds(model, i, row.path, false, folder, false) &&
        reg.readValueAt(diskCheck, row.path).isFound() &&
        (!reg.openKey(diskCheck, false) || !reg.deleteValue(row.path)))
        *error = reg.store().lastErrorText();
    return Forget::Removed;
}

} // namespace

int ListCommands::deleteRows(store::ItemModel& model, bool selectedOnly)
{
    int locked = 0;
    QStringList failed;
    // The loop header has no increment: i moves on only past rows that stay.
    for (int i = 0; i < model.rowCount();) {
        const store::ItemRow& row = model.row(i);
        if (selectedOnly && !row.selected) {
            ++i;
            continue;
        }
        // Rows that are not unlocked are counted and skipped without touching the store.
        if (!store::isUnlocked(row)) {
            ++locked;
            ++i;
            continue;
        }
        QString error;
        const Forget forgot = forgetRecord(model, i, &error);
        // An error together with Removed still lists the path, e.g. when only the drive identity
        // could not be deleted.
        if (!error.isEmpty() || forgot == Forget::Failed)
            failed.append(row.path + (error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
        if (forgot == Forget::HeldLocked)
            ++locked;
        if (forgot != Forget::Removed) {
            ++i;
            continue;
        }
        // The row that moves up into this place is visited next.
        model.removeRow(i);
    }
    // Without dialogs both messages are skipped; the count is still returned.
    core::Dialogs* d = core::state().dialogs;
    if (!failed.isEmpty() && d)
        d->messageBox(Translate(QStringLiteral("The records of these items could not be deleted:")) +
                          QStringLiteral("\r\r") + failed.join(u'\r'),
                      Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
    if (locked > 0 && d)
        d->messageBox(Translate(QStringLiteral("Locked files cannot be deleted!")),
                      Translate(QStringLiteral("INFORMATION")), core::MsgIcon::Information, core::Ok);
    return locked;
}

void ListCommands::setAllSelected(store::ItemModel& model, bool selected)
{
    for (int i = 0; i < model.rowCount(); ++i)
        model.setSelected(i, selected);
}

void ListCommands::invertSelection(store::ItemModel& model)
{
    for (int i = 0; i < model.rowCount(); ++i)
        model.setSelected(i, !model.row(i).selected);
}

void ListCommands::setAllChecked(store::ItemModel& model, bool checked)
{
    for (int i = 0; i < model.rowCount(); ++i)
        model.setChecked(i, checked);
}

// This copies the selection rather than adding to it: unselected rows lose their check mark.
void ListCommands::checkSelection(store::ItemModel& model)
{
    for (int i = 0; i < model.rowCount(); ++i)
        model.setChecked(i, model.row(i).selected);
}

bool ListCommands::toggleFirstSelectedCheck(store::ItemModel& model)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.row(i).selected) {
            model.setChecked(i, !model.row(i).checked);
            return true;
        }
    }
    return false;
}

// Each kind is tested only as its own kind, so a file row whose path is now a folder beeps, and so
// does the reverse.
QList<ShellTarget> ListCommands::shellTargets(const store::ItemRows& rows)
{
    platform::FileSystem& files = core::state().files();
    QList<ShellTarget> targets;
    for (const store::ItemRow& row : rows) {
        if (!row.selected)
            continue;
        if (store::isFolder(row))
            targets.append(
                {files.dirExists(row.path) ? ShellTarget::OpenFolder : ShellTarget::Beep, row.path});
        else
            targets.append(
                {files.fileExists(row.path) ? ShellTarget::ShowFile : ShellTarget::Beep, row.path});
    }
    return targets;
}

} // namespace list
