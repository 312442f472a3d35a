// The main window's backup and recovery commands: the registry backup, the reset, the vault
// listing, the recovery window and the drive picker.

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Translation.h"
#include "list/TListForm.h"
#include "list/WindowGeometry.h"
#include "recovery/RegistryBackup.h"
#include "recovery/RegistryReset.h"
#include "recovery/TRecoverLostForm.h"
#include "recovery/TScanLostForm.h"
#include "recovery/TSelectDriveForm.h"
#include "store/ItemModel.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Translates an English literal, read as Latin-1, into the interface language.
QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// The paths of the model's rows, in row order; the backup calls work on these paths rather than on
// the rows.
QStringList rowPaths(const store::ItemRows& rows)
{
    QStringList paths;
    paths.reserve(rows.size());
    for (const store::ItemRow& row : rows)
        paths.append(row.path);
    return paths;
}

void showBackupFailure(const recovery::BackupOutcome& outcome)
{
    // The box shows the error, a blank line made of two carriage returns, then the file concerned.
    core::state().dialogs->messageBox(outcome.error + QStringLiteral("\r\r") + outcome.file, tx("ERROR"),
                                      core::MsgIcon::Error, core::Ok);
}

} // namespace

void TListForm::BackupRegistryToFile1Click()
{
    core::AppState& s = core::state();
    // An empty list leaves nothing to back up, so no file dialog is shown.
    if (m_model->rows().isEmpty()) {
        s.dialogs->messageBox(tx("Nothing to save!"), tx("Backup"), core::MsgIcon::Warning, core::Ok);
        return;
    }
    QString native = s.dialogs->saveFile(tx("Backup Registry..."), QString(), tx("Backup File (*.bak)"));
    if (native.isEmpty())
        return;
    // The default extension, for a name chosen without one.
    if (!QFileInfo(native).fileName().contains(u'.'))
        native += QStringLiteral(".bak");
    // The dialog gives a native path; the backup is handed its Windows form, mapped through the
    // program's file layer.
    const QString fileName = s.files().windowsPath(native);
    const recovery::BackupOutcome outcome = recovery::RegistryBackup::BackupRegistryToFile(fileName, true);
    if (!outcome.written())
        showBackupFailure(outcome);
}

bool TListForm::exitBackup()
{
    const recovery::BackupOutcome outcome =
        recovery::RegistryBackup::BackupOnExit(rowPaths(m_model->rows()), QDateTime::currentDateTime());
    // Only a failed backup stops the exit; any other outcome lets the window close.
    if (outcome.kind != recovery::BackupOutcome::Kind::Failed)
        return true;
    showBackupFailure(outcome);
    setStatusPanel(QString());
    // The window stays; a lock on exit may have fixed its size.
    setMinimumSize(list::WindowGeometry::MinimumWidth, list::WindowGeometry::MinimumHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // False tells the caller to keep the program running.
    return false;
}

void TListForm::clearBackupDirs()
{
    recovery::RegistryBackup::ClearBackupDirs(rowPaths(m_model->rows()));
}

void TListForm::ResetRegistry1Click()
{
    core::AppState& s = core::state();
    const int answer = ShowChoiceDialog(
        tx("Are you sure?") + QStringLiteral("\r\r") + tx("This action cannot be undone!"),
        core::MsgIcon::Question, core::Yes | core::No, tx("Reset Registry"), {tx("Yes"), tx("No")});
    // Any answer but Yes, closing the box included, cancels the reset.
    if (answer != core::Yes)
        return;
    // Without a platform registry no stored keys are deleted, yet the list and the settings are
    // still reset.
    if (s.platform->registry)
        recovery::RegistryReset::deleteStore(*s.platform->registry, s.CompanyName, s.ProductName);
    m_model->setRows({});
    // Clearing this flag stops resizes from being written to the settings, which are deleted next.
    setGeometryLoaded(false);
    (void)recovery::RegistryReset::deleteSettings(s.AppDataDir);
    // The restart comes last, after the stored data and the settings are gone.
    recovery::RegistryReset::restart();
}

// Shows the scan window modelessly and returns at once; the window is parented to this form.
void TListForm::ListFiles1Click()
{
    (new TScanLostForm(this))->show();
}

void TListForm::RecoverLostFiles1Click()
{
    // Modal: exec blocks until the recovery window closes, and the window ends with this call.
    TRecoverLostForm form(this);
    form.exec();
}

void TListForm::ToolButton8Click()
{
    // The picker hands a chosen drive's name and kind to Ekle through the callback while it is
    // open.
    TSelectDriveForm picker([this](const QString& name, const QString& kind) { Ekle(name, kind); }, this);
    picker.exec();
}
