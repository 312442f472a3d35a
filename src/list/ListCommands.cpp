#include "list/ListCommands.h"

#include "app/AppState.h"
#include "app/Dialogs.h"
#include "i18n/Translation.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"

#include <algorithm>

bool CheckedVeUnlockedItemVarMi(const store::ItemRows& rows)
{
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

// Removes the store records of an unlocked row.
void forgetRecord(const store::ItemRow& row)
{
    app::AppState& s = app::state();
    if (!s.AppRegistry)
        return;
    platform::Registry& reg = *s.AppRegistry;
    const QString kindKey = store::isFolder(row) ? store::keys::Folders : store::keys::Files;
    if (reg.openKey(store::ItemStore::keyPath(s.AppKeyPath(), kindKey), false))
        reg.deleteValue(row.path);
    if (reg.openKey(store::ItemStore::keyPath(s.AppKeyPath(), store::keys::DiskCheck), true))
        reg.deleteValue(row.path);
}

} // namespace

int ListCommands::deleteRows(store::ItemModel& model, bool selectedOnly)
{
    int locked = 0;
    for (int i = 0; i < model.rowCount();) {
        const store::ItemRow& row = model.row(i);
        if (selectedOnly && !row.selected) {
            ++i;
        } else if (!store::isUnlocked(row)) {
            ++locked;
            ++i;
        } else {
            forgetRecord(row);
            // The row that moves up into this place is visited next.
            model.removeRow(i);
        }
    }
    if (locked > 0) {
        if (app::Dialogs* d = app::state().dialogs)
            d->messageBox(Translate(QStringLiteral("Locked files cannot be deleted!")),
                          Translate(QStringLiteral("INFORMATION")), app::MsgIcon::Information, app::Ok);
    }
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

QList<ShellTarget> ListCommands::shellTargets(const store::ItemRows& rows)
{
    platform::FileSystem& files = app::state().files();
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
