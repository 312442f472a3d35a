// The main window's commands and its side of the lock and unlock runs.

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/FileManagerShell.h"
#include "core/SystemBeep.h"
#include "core/Translation.h"
#include "engine/ContentSettings.h"
#include "engine/RunThread.h"
#include "engine/TLocker.h"
#include "engine/TUnlocker.h"
#include "list/AddItems.h"
#include "list/ErrorLogFile.h"
#include "list/ListCommands.h"
#include "list/ListOptions.h"
#include "list/TListForm.h"
#include "list/WindowGeometry.h"
#include "list/widgets/StealthHider.h"
#include "platform/TaskbarProgress.h"
#include "platform/WinPath.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"
#include "web/WebAddresses.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Translates an English literal, read as Latin-1, through the program's Translate. Every caption
// and message in this file goes through it.
QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// The shared dialog provider from the application state. It may be null, so each caller checks it
// first and shows nothing when it is missing.
core::Dialogs* dialogs()
{
    return core::state().dialogs;
}

// Milliseconds since the first call, from a clock that starts once on that call. The result is cut
// to 32 bits, so it wraps after about 49.7 days. Here it only times the button menus for
// m_menuGate.
quint32 tickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}

// Turns a Windows-form path, the form the list keeps, into the native path that the dialogs, the
// file manager and QUrl take.
QString nativeOf(const QString& windowsPath)
{
    return core::state().files().nativePath(windowsPath);
}

} // namespace

// --- Adding items ---

void TListForm::Ekle(const QString& isim, const QString& tip)
{
    // These four pass straight to the adder. Unlike the menu commands below, they do not ask
    // recordCommandsAllowed first.
    m_adder->Ekle(isim, tip);
}

void TListForm::AddMyFolder(const QString& myfoldername)
{
    m_adder->AddMyFolder(myfoldername);
}

void TListForm::KlasordekiDosyalarEkle1(const QString& klasor)
{
    m_adder->KlasordekiDosyalarEkle1(klasor);
}

void TListForm::AltKlasorlerEkle1(const QString& klasor)
{
    m_adder->AltKlasorlerEkle1(klasor);
}

bool TListForm::dropPaths(const QStringList& nativePaths)
{
    // The list does not change under a running worker, nor in a read-only run.
    if (m_busy || engine::RunThread::running() || core::state().recordsReadOnly())
        return false;
    // A drop that arrives while an add walks a folder waits for the add to end.
    if (m_adder->adding()) {
        // Retries every 100 ms until the add ends, and returns true at once, so the caller sees
        // the drop as taken before it is added. The paths are captured by value because the
        // caller's list may be gone when the timer fires. Each retry checks the busy and read-only
        // rules again, so a run that starts meanwhile makes the retry return false and the drop is
        // lost.
        QTimer::singleShot(100, this, [this, nativePaths] { dropPaths(nativePaths); });
        return true;
    }
    // Only paths that map to a drive are collected. Refused ones are reported one by one, and the
    // rest reach the adder in a single call.
    QStringList names;
    for (const QString& native : nativePaths) {
        const QString windows = core::state().files().windowsPath(native);
        // A place that no drive holds cannot be locked: refused with the name as it came.
        if (windows.isEmpty())
            list::AddItems::refuseOutsideDrives(native, QFileInfo(native).isDir());
        else
            names.append(windows);
    }
    m_adder->addDropped(names);
    return true;
}

void TListForm::ToolButton3Click()
{
    if (!recordCommandsAllowed())
        return;
    // The drop-down opens only while record commands are allowed. A press during a run or an add
    // does nothing.
    ShowButtonMenu(m_addFileButton, m_addFileMenu);
}

void TListForm::ToolButton4Click()
{
    if (!recordCommandsAllowed())
        return;
    ShowButtonMenu(m_addFolderButton, m_addFolderMenu);
}

void TListForm::AddFile1Click()
{
    // The drop-down of the "Add File" button, below that button.
    ToolButton3Click();
}

void TListForm::Exit1Click()
{
    close();
}

void TListForm::ShowButtonMenu(QToolButton* button, QMenu* menu)
{
    // The gate gets the press time before the menu opens and the close time after exec returns.
    // Both come from tickCount, so they share one clock.
    if (!m_menuGate.shouldOpen(button, menu, tickCount()))
        return;
    // exec blocks in a local event loop until the menu closes. The menu appears under the button's
    // bottom-left corner.
    menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
    m_menuGate.closed(button, menu, tickCount());
}

QStringList TListForm::pickFolders(bool multiple)
{
    core::Dialogs* d = dialogs();
    // With no dialog provider there is no picker: the empty list makes every caller loop over
    // nothing.
    if (!d)
        return {};
    const QStringList natives =
        d->pickFolders(tx("Select folder:"), nativeOf(m_adder->LastFolder), tx("Select"), multiple);
    QStringList folders;
    for (const QString& native : natives) {
        const QString windows = core::state().files().windowsPath(native);
        // A folder outside every drive is refused as a folder (true) and left out of the result.
        if (windows.isEmpty())
            list::AddItems::refuseOutsideDrives(native, true);
        else
            folders.append(windows);
    }
    // Only the first accepted folder is remembered, in Windows form. If every folder was refused,
    // LastFolder keeps its old value.
    if (!folders.isEmpty())
        m_adder->LastFolder = folders.first();
    return folders;
}

void TListForm::AddFiles1Click()
{
    if (!recordCommandsAllowed())
        return;
    core::Dialogs* d = dialogs();
    if (!d)
        return;
    // The filter is the translated label followed by " (*)", so it matches every file whatever the
    // language.
    const QStringList chosen =
        d->openFiles(tx("Add Files..."), QString(), tx("All Files (*.*)") + QStringLiteral(" (*)"));
    for (const QString& native : chosen) {
        const QString windows = core::state().files().windowsPath(native);
        // Each accepted file goes to Ekle as a file, one call per file. Refused ones are reported
        // as non-folders.
        if (windows.isEmpty())
            list::AddItems::refuseOutsideDrives(native, false);
        else
            m_adder->Ekle(windows, store::KindFile);
    }
    ListView1->viewport()->update();
}

void TListForm::AddFilesinFolders1Click()
{
    if (!recordCommandsAllowed())
        return;
    // pickFolders(true) allows several folders here and in AddFolder1Click. AddSubfolders1Click
    // passes false, so it takes one folder.
    for (const QString& folder : pickFolders(true))
        m_adder->KlasordekiDosyalarEkle1(folder);
}

void TListForm::AddFolder1Click()
{
    if (!recordCommandsAllowed())
        return;
    const QStringList folders = pickFolders(true);
    for (const QString& folder : folders)
        m_adder->AddMyFolder(folder);
    if (!folders.isEmpty())
        ListView1->viewport()->update();
}

void TListForm::AddSubfolders1Click()
{
    if (!recordCommandsAllowed())
        return;
    for (const QString& folder : pickFolders(false))
        m_adder->AltKlasorlerEkle1(folder);
}

// --- List commands ---

void TListForm::selectionToRows()
{
    // isRowSelected with an empty parent counts a row only when every column of it is selected.
    // Each model row's flag is overwritten, so unselected rows become false.
    const QItemSelectionModel* selection = ListView1->selectionModel();
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_model->setSelected(i, selection->isRowSelected(i, {}));
}

void TListForm::rowsToSelection()
{
    QItemSelection selection;
    // One range per flagged row, from column 0 to the last column, selects whole rows.
    // ClearAndSelect drops the old selection first, so rows flagged false end up deselected.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->row(i).selected)
            selection.select(m_model->index(i, 0), m_model->index(i, store::ItemModel::ColumnCount - 1));
    }
    ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TListForm::DeleteSelected1Click()
{
    if (!recordCommandsAllowed())
        return;
    // Painting is held while the rows go and resumed after, so the view redraws once.
    // DeleteAll1Click makes the same call with false and no such hold.
    ListView1->setUpdatesEnabled(false);
    list::ListCommands::deleteRows(*m_model, true);
    ListView1->setUpdatesEnabled(true);
}

void TListForm::DeleteAll1Click()
{
    if (!recordCommandsAllowed())
        return;
    list::ListCommands::deleteRows(*m_model, false);
}

void TListForm::DeselectAll1Click()
{
    // The selection commands change the model's flags first and then make the view follow. None of
    // them asks recordCommandsAllowed, since no record changes.
    list::ListCommands::setAllSelected(*m_model, false);
    rowsToSelection();
}

void TListForm::Invertselection1Click()
{
    list::ListCommands::invertSelection(*m_model);
    rowsToSelection();
    // Focus goes back to the list, so Delete and Ctrl+A reach eventFilter again.
    ListView1->setFocus();
}

void TListForm::SelectAll1Click()
{
    list::ListCommands::setAllSelected(*m_model, true);
    rowsToSelection();
    ListView1->setFocus();
}

void TListForm::CheckAll1Click()
{
    // Check marks change for every row without the record-command check. Only lock and unlock act
    // on them.
    list::ListCommands::setAllChecked(*m_model, true);
}

void TListForm::UncheckAll1Click()
{
    list::ListCommands::setAllChecked(*m_model, false);
}

void TListForm::ListView1DblClick()
{
    list::ListCommands::toggleFirstSelectedCheck(*m_model);
}

void TListForm::OpenwithExplorer1Click()
{
    // For each target: Beep only beeps. ShowFile asks the file manager to show the file and falls
    // back to opening its folder. Any other action shows the folder itself, with the same folder
    // as fallback.
    for (const list::ShellTarget& target : list::ListCommands::shellTargets(m_model->rows())) {
        const QString native = nativeOf(target.path);
        if (target.action == list::ShellTarget::Beep) {
            core::SystemBeep::beep();
        } else if (target.action == list::ShellTarget::ShowFile) {
            if (!core::FileManagerShell::showItem(native))
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(native).absolutePath()));
        } else if (!core::FileManagerShell::showFolder(native)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(native));
        }
    }
}

void TListForm::Properties1Click()
{
    for (const list::ShellTarget& target : list::ListCommands::shellTargets(m_model->rows())) {
        const QString native = nativeOf(target.path);
        // Same targets as above. When the properties sheet cannot be shown, the fallback opens the
        // file's folder, or the folder itself.
        if (target.action == list::ShellTarget::Beep)
            core::SystemBeep::beep();
        else if (!core::FileManagerShell::showProperties(native))
            QDesktopServices::openUrl(QUrl::fromLocalFile(
                target.action == list::ShellTarget::ShowFile ? QFileInfo(native).absolutePath() : native));
    }
}

bool TListForm::ListView1KeyDown(const QKeyEvent& key)
{
    // Delete is taken with any modifiers, since they are not checked.
    if (key.key() == Qt::Key_Delete) {
        // DeleteSelected1Click refuses while the records may not change.
        DeleteSelected1Click();
        return true;
    }
    // Ctrl+A needs exactly Control, so Ctrl+Shift+A falls through to the view.
    if (key.key() == Qt::Key_A && key.modifiers() == Qt::ControlModifier) {
        SelectAll1Click();
        return true;
    }
    return false;
}

bool TListForm::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses on the table and double clicks on its viewport are taken here. The double click
    // is always consumed, so the view's own double-click handling never runs.
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        if (ListView1KeyDown(*static_cast<QKeyEvent*>(event)))
            return true;
    } else if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it has already set the selection (cleared it on empty space).
        ListView1DblClick();
        return true;
    }
    // Events not handled above go to the base class.
    return QMainWindow::eventFilter(watched, event);
}

// --- Lock and unlock ---

void TListForm::setBusyCursor(bool on)
{
    // The guard keeps Qt's override-cursor stack balanced: one restore for each set, and repeated
    // calls with the same value do nothing.
    if (on == m_busyCursor)
        return;
    m_busyCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TListForm::LockClick()
{
    // Nothing starts unless some checked item is still unlocked.
    if (!recordCommandsAllowed() || !CheckedVeUnlockedItemVarMi(m_model->rows()))
        return;
    // The busy cursor set here is cleared by runEnded or by runTerminated, whichever comes.
    setBusyCursor(true);
    // A child of the window: should the window go while the run works, its destruction waits for
    // the run to end.
    auto* locker = new TLocker(*this, true, this);
    // The run reports its end through runFinished. A non-empty message is a failure that
    // runTerminated shows.
    connect(locker, &engine::RunThread::runFinished, this, &TListForm::LockerThreadTerminate);
    locker->start();
}

void TListForm::UnlockClick()
{
    // Mirrors LockClick, but needs some checked item that is locked.
    if (!recordCommandsAllowed() || !CheckedVeLockedItemVarMi(m_model->rows()))
        return;
    setBusyCursor(true);
    auto* unlocker = new TUnlocker(*this, true, this);
    connect(unlocker, &engine::RunThread::runFinished, this, &TListForm::UnlockerThreadTerminate);
    unlocker->start();
}

void TListForm::LockSelected1Click()
{
    if (!recordCommandsAllowed())
        return;
    // LockClick checks the rules again and still needs a checked, unlocked item after this step.
    list::ListCommands::checkSelection(*m_model);
    LockClick();
}

void TListForm::UnlockSelected1Click()
{
    if (!recordCommandsAllowed())
        return;
    list::ListCommands::checkSelection(*m_model);
    UnlockClick();
}

bool TListForm::recordCommandsAllowed() const
{
    // All four must hold, and an add counts like a run.
    return !core::state().recordsReadOnly() && !m_busy && !engine::RunThread::running() && !m_adder->adding();
}

void TListForm::updateRecordCommands()
{
    const bool readOnly = core::state().recordsReadOnly();
    // Unlike recordCommandsAllowed, this does not ask RunThread::running(). During a run, the
    // m_busy set by runStarted covers it.
    const bool allowed = !readOnly && !m_busy && !m_adder->adding();
    for (const char* name :
         {"AddFile1", "AddFolder1", "AddFiles1", "AddFilesinFolders1", "AddFolders1", "AddSubfolders1",
          "ToolButton3", "ToolButton4", "ToolButton8", "Lock1", "Unlock1", "ToolButton1", "ToolButton2",
          "LockSelected1", "UnlockSelected1", "DeleteSelected1", "DeleteSelected2", "DeleteAll1"}) {
        // Actions are looked up by object name. A name with no matching child is skipped, and that
        // action keeps its state.
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(allowed);
    }
    // What is locked is not known in a read-only run: the settings that may change only while
    // nothing is locked stay as they are, and no password is set over records that were not read.
    for (const char* name : {"ContentEncryption1", "ChangePrivateKey1", "ChangeLoginPassword1"}) {
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(!readOnly);
    }
}

void TListForm::setBusy(bool busy)
{
    // m_busy is set first because updateRecordCommands, called below, reads it.
    m_busy = busy;
    for (QMenu* menu : std::as_const(m_mainMenus))
        menu->menuAction()->setEnabled(!busy);
    m_toolBar->setEnabled(!busy);
    ListView1->setEnabled(!busy);
    updateRecordCommands();
    // A busy window keeps its size.
    if (busy) {
        // setFixedSize pins the minimum and maximum to the current size. The else branch restores
        // the minimum from WindowGeometry and lifts the maximum.
        setFixedSize(size());
    } else {
        setMinimumSize(list::WindowGeometry::MinimumWidth, list::WindowGeometry::MinimumHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The disabled list lost the keyboard focus; Ctrl+A and the menu key work on it again.
        ListView1->setFocus(Qt::OtherFocusReason);
    }
}

store::ItemRows TListForm::runStarted()
{
    // The taskbar shows indeterminate progress until TimerStatusBarTimer sees a total and switches
    // to Normal.
    m_taskbar->setState(platform::TaskbarProgress::State::Indeterminate);
    setBusy(true);
    setStatusPanel(tx("Processing..."));
    return m_model->rows();
}

void TListForm::setRowStatus(int row, const QString& status)
{
    // Rows out of range are ignored; for example, row 5 in a three-row list changes nothing.
    if (row >= 0 && row < m_model->rowCount())
        m_model->setStatus(row, status);
}

void TListForm::runEnded(const QString& completedText)
{
    m_taskbar->setState(platform::TaskbarProgress::State::None);
    setBusy(false);
    m_progressBar->hide();
    setStatusPanel(completedText);
    setBusyCursor(false);
    // Every normal end of a run beeps once.
    core::SystemBeep::beep();
}

QString TListForm::processMenuCaption() const
{
    return m_processMenu->title();
}

QString TListForm::ignoreFailedFilesCaption() const
{
    return IgnoreFailedFilesWhileUnlocking1->text();
}

void TListForm::runTerminated(const QString& failureMessage)
{
    // A run that ended through an unexpected failure made no end call: the window leaves its busy
    // state here.
    if (m_busy) {
        m_taskbar->setState(platform::TaskbarProgress::State::None);
        setBusy(false);
        m_progressBar->hide();
    }
    setBusyCursor(false);
    updateRecordCommands();
    if (!failureMessage.isEmpty() && dialogs())
        dialogs()->messageBox(failureMessage, tx("ERROR"), core::MsgIcon::Error, core::Ok);
    // Set when a close came during the run. It is cleared before the close is queued, so the next
    // close does not loop. The zero timer lets this slot return first.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TListForm::LockerThreadTerminate(const QString& failureMessage)
{
    runTerminated(failureMessage);
}

void TListForm::UnlockerThreadTerminate(const QString& failureMessage)
{
    runTerminated(failureMessage);
}

// --- Options ---

void TListForm::ContentEncryption1Click()
{
    // The check mark takes the value ToggleContentEncryption returns, overriding the flip the
    // action made on its own.
    ContentEncryption1->setChecked(ToggleContentEncryption(m_model->rows()));
}

void TListForm::ChangePrivateKey1Click()
{
    ChangePrivateKey(m_model->rows());
}

void TListForm::LockAllItemsonExit1Click()
{
    // The action has flipped its check already.
    if (core::state().SettingsIni)
        list::ListOptions::write(*core::state().SettingsIni, list::ListOptions::LockAllItemsOnExit,
                                 LockAllItemsonExit1->isChecked());
}

void TListForm::BackupRegistryonExit1Click()
{
    if (core::state().SettingsIni)
        list::ListOptions::write(*core::state().SettingsIni, list::ListOptions::BackupRegistryOnExit,
                                 BackupRegistryonExit1->isChecked());
}

void TListForm::IgnoreFailedFilesWhileUnlocking1Click()
{
    ignoreToggleClick(IgnoreFailedFilesWhileUnlocking1, core::state().IgnoreFailedFiles);
}

void TListForm::IgnoreDriveMismatch1Click()
{
    ignoreToggleClick(IgnoreDriveMismatch1, core::state().IgnoreDriveMismatch);
}

void TListForm::ignoreToggleClick(QAction* item, std::atomic<bool>& flag)
{
    // The action has flipped its check already: unchecked now means it was checked.
    if (item->isChecked()) {
        const QString caption = item->text();
        const int answer =
            ShowChoiceDialog(caption + QStringLiteral("\r\r") + tx("Are you sure?"), core::MsgIcon::Question,
                             core::Yes | core::No, tx("Confirmation"), {tx("Yes"), tx("No")});
        item->setChecked(answer == core::Yes);
    }
    flag = item->isChecked();
}

void TListForm::StealthMode()
{
    // The hider is made on first use and parented to the window, which deletes it.
    if (!m_stealthHider)
        m_stealthHider = new list::StealthHider(this);
    // Each call flips the mode, and the signal carries the new state.
    m_stealthActive = !m_stealthActive;
    if (m_stealthActive) {
        m_stealthHider->hideAll();
    } else {
        // The windows come back minimized, with their taskbar buttons; the user restores them.
        m_stealthHider->showAll();
        core::SystemBeep::beep();
    }
    Q_EMIT stealthModeChanged(m_stealthActive);
}

void TListForm::Help2Click()
{
    QDesktopServices::openUrl(web::WebAddresses::onlineHelp(core::state().ProductName));
}

void TListForm::About1Click()
{
    const core::AppState& s = core::state();
    if (dialogs())
        dialogs()->messageBox(s.ProductName + u' ' + s.VersionText + u'\r' + s.CompanyName, tx("About"),
                              core::MsgIcon::Information, core::Ok);
}

// --- Timers ---

void TListForm::setStatusPanel(const QString& text)
{
    m_statusPanel->setText(text);
}

void TListForm::TimerStatusBarTimer()
{
    core::SharedTexts& texts = core::state().texts;
    const QString status = texts.statusText();
    // An empty status text keeps the panel's last text, such as the completed text from runEnded.
    if (!status.isEmpty())
        setStatusPanel(status);
    const auto [done, total] = texts.progress();
    if (m_busy && total > 0) {
        m_progressBar->setRange(0, 1000);
        // Progress is shown in thousandths: done 3 of total 7 gives 3000/7 = 428, and the taskbar
        // gets about 0.43.
        m_progressBar->setValue(int(done * 1000 / total));
        m_progressBar->show();
        m_taskbar->setState(platform::TaskbarProgress::State::Normal);
        m_taskbar->setProgress(double(done) / double(total));
    } else {
        // Hidden when no run is busy or the total is 0, which also avoids dividing by zero.
        m_progressBar->hide();
    }
}

void TListForm::TimerErrorLogTimer()
{
    const core::AppState& s = core::state();
    // Writes the collected error texts to the log under AppDataDir, stamped with the current time.
    list::ErrorLogFile::flush(core::state().texts, s.AppDataDir, QDateTime::currentDateTime());
}
