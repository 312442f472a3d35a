#pragma once

#include "store/ItemRow.h"

#include <QList>
#include <QString>

namespace store {
class ItemModel;
}

// Is a checked row there that is unlocked, or one that is locked? (The Lock and Unlock commands
// start a run only then.)
bool CheckedVeUnlockedItemVarMi(const store::ItemRows& rows);
bool CheckedVeLockedItemVarMi(const store::ItemRows& rows);

namespace list {

// What the shell is asked to do for one selected row.
struct ShellTarget
{
    enum Action { ShowFile, OpenFolder, Beep };
    Action action = Beep;
    QString path; // Windows form
};

// The commands of the main list on its rows. The selection lives in the rows' selected flags; the
// window copies the view's selection there before a command and back afterwards.
class ListCommands
{
public:
    // Removes the unlocked rows in scope (the selected ones, or all) from the list and their records
    // from the store. Locked rows stay; when there were any, one message says so. Returns the number
    // of locked rows met.
    static int deleteRows(store::ItemModel& model, bool selectedOnly);
    static void setAllSelected(store::ItemModel& model, bool selected);
    static void invertSelection(store::ItemModel& model);
    static void setAllChecked(store::ItemModel& model, bool checked);
    // Lock Selected / Unlock Selected: the check marks become the selection.
    static void checkSelection(store::ItemModel& model);
    // Flips the check mark of the first selected row; false when no row is selected.
    static bool toggleFirstSelectedCheck(store::ItemModel& model);
    // Open folder location... and Properties: for every selected row, in list order, the file or
    // folder to show, or a beep when the row's path does not exist in its kind.
    static QList<ShellTarget> shellTargets(const store::ItemRows& rows);
};

} // namespace list
