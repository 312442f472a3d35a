#pragma once

#include "engine/RunHost.h"
#include "list/ButtonMenuGate.h"

#include <QMainWindow>
#include <QSize>

#include <atomic>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QKeyEvent;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace engine {
class RunThread;
}
namespace platform {
class GlobalHotKey;
class TaskbarProgress;
} // namespace platform
namespace store {
class ItemModel;
}
namespace list {
class AddItems;
class StealthHider;
} // namespace list
namespace theme {
class ThemeSwitcher;
}

// The main window: the user's list of items with its commands. Every command delegates to the
// window-free classes of this folder; the window shows, asks and keeps the list in step.
class TListForm : public QMainWindow, public engine::RunHost
{
    Q_OBJECT

public:
    explicit TListForm(QWidget* parent = nullptr);
    ~TListForm() override;

    store::ItemModel* model() const { return m_model; }
    list::AddItems& adder() const { return *m_adder; }
    // The screen size the stored geometry is checked against; tests set one before creating a window.
    static void setScreenSizeOverride(std::optional<QSize> size);
    bool busy() const { return m_busy; }
    // The registry reset clears it before settings.ini goes, so that no resize writes it again.
    void setGeometryLoaded(bool loaded) { m_geometryLoaded = loaded; }
    bool stealthActive() const { return m_stealthActive; }

    // engine::RunHost
    store::ItemRows runStarted() override;
    void setRowStatus(int row, const QString& status) override;
    void runEnded(const QString& completedText) override;
    QString processMenuCaption() const override;
    QString ignoreFailedFilesCaption() const override;

    // Adding items (see list::AddItems).
    void Ekle(const QString& isim, const QString& tip);
    void AddMyFolder(const QString& myfoldername);
    void KlasordekiDosyalarEkle1(const QString& klasor);
    void AltKlasorlerEkle1(const QString& klasor);
    // Adds dropped native paths; refused (false) while a run works on the list.
    bool dropPaths(const QStringList& nativePaths);

    void StealthMode();
    // Sets the caption of the list's first column for the look in use.
    void VclThemeListViewColumnNameBugFix();

Q_SIGNALS:
    // Options > "Change Login Password..." (the login window owns the command).
    void changeLoginPasswordRequested();
    // Stealth mode turned on (hidden = true) or off: the tray icon follows.
    void stealthModeChanged(bool hidden);

public Q_SLOTS:
    void LockerThreadTerminate(const QString& failureMessage);
    void UnlockerThreadTerminate(const QString& failureMessage);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    store::ItemModel* m_model = nullptr;
    std::unique_ptr<list::AddItems> m_adder;
    std::unique_ptr<platform::GlobalHotKey> m_hotKey;
    std::unique_ptr<platform::TaskbarProgress> m_taskbar;
    list::ButtonMenuGate m_menuGate;
    theme::ThemeSwitcher* m_theme = nullptr;

    QTableView* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* m_statusPanel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTimer* TimerStatusBar = nullptr;
    QTimer* TimerErrorLog = nullptr;
    QList<QMenu*> m_mainMenus;
    QMenu* m_addFileMenu = nullptr;
    QMenu* m_addFolderMenu = nullptr;
    QMenu* m_listMenu = nullptr;
    QToolButton* m_addFileButton = nullptr;
    QToolButton* m_addFolderButton = nullptr;
    QMenu* m_processMenu = nullptr;
    QAction* ContentEncryption1 = nullptr;
    QAction* BackupRegistryonExit1 = nullptr;
    QAction* LockAllItemsonExit1 = nullptr;
    QAction* IgnoreFailedFilesWhileUnlocking1 = nullptr;
    QAction* IgnoreDriveMismatch1 = nullptr;

    bool m_geometryLoaded = false;
    bool m_busy = false;
    bool m_busyCursor = false;
    bool m_stealthActive = false;
    bool m_closeAfterRun = false;
    bool m_exitDone = false;
    list::StealthHider* m_stealthHider = nullptr;

    // Creation (TListForm.cpp).
    void buildList();
    void buildStatusBar();
    void buildMenus();
    void buildToolBar();
    QAction* addCommand(QMenu* menu, const char* name, const char* caption, const char* hint);
    void FormCreate();
    // Stores the size and state (settings.ini) once the stored geometry has been applied.
    void FormResize();
    // The exit sequence; a close while a run works waits for the run.
    void FormClose(QCloseEvent* event);
    // No more drops, the hot key goes back.
    void FormDestroy();
    void applyStoredGeometry();
    void storeColumnWidths();

    // Commands (TListFormCommands.cpp).
    void ToolButton3Click();
    void ToolButton4Click();
    void AddFile1Click();
    void Exit1Click();
    void ShowButtonMenu(QToolButton* button, QMenu* menu);
    void AddFiles1Click();
    void AddFilesinFolders1Click();
    void AddFolder1Click();
    void AddSubfolders1Click();
    // The folder picker: Windows-form paths of the chosen folders (several when multiple is set).
    QStringList pickFolders(bool multiple);
    void DeleteSelected1Click();
    void DeleteAll1Click();
    void DeselectAll1Click();
    void Invertselection1Click();
    void SelectAll1Click();
    void CheckAll1Click();
    void UncheckAll1Click();
    void ListView1DblClick();
    // Delete (with any modifiers) and Ctrl+A; true when the key was handled.
    bool ListView1KeyDown(const QKeyEvent& key);
    void OpenwithExplorer1Click();
    void Properties1Click();
    void LockClick();
    void UnlockClick();
    void LockSelected1Click();
    void UnlockSelected1Click();
    void ContentEncryption1Click();
    void ChangePrivateKey1Click();
    void LockAllItemsonExit1Click();
    void BackupRegistryonExit1Click();
    // Backup and recovery (TListFormRecovery.cpp).
    void BackupRegistryToFile1Click();
    void ResetRegistry1Click();
    void ListFiles1Click();
    void RecoverLostFiles1Click();
    void ToolButton8Click();
    // The exit backup; false (the failure shown) when its file could not be written.
    bool exitBackup();
    void clearBackupDirs();
    void IgnoreFailedFilesWhileUnlocking1Click();
    void IgnoreDriveMismatch1Click();
    void ignoreToggleClick(QAction* item, std::atomic<bool>& flag);
    void Help2Click();
    void About1Click();
    void TimerStatusBarTimer();
    void TimerErrorLogTimer();
    void setBusy(bool busy);
    void setBusyCursor(bool on);
    // True when an add, lock, unlock or delete may start now: the records are sound, and no run
    // and no add is under way (one at a time, never interleaved).
    bool recordCommandsAllowed() const;
    // Enables those commands as recordCommandsAllowed says; in a read-only run also the settings
    // whose rule depends on what is locked (encryption, private key) and the password change.
    void updateRecordCommands();
    void runTerminated(const QString& failureMessage);
    // Copies the view's selection into the rows and back.
    void selectionToRows();
    void rowsToSelection();
    void setStatusPanel(const QString& text);
    bool runExitLock();
};
