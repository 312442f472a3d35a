/*
 * Builds and runs the main window: a table view over the ItemModel, the menus, toolbar and status
 * bar, and the create, resize, drop and close handlers. The constructor links an AddItems adder to
 * the window through hooks and builds the widgets. FormCreate then loads the content settings, the
 * item records from the registry and the window settings from the ini file, and starts the status
 * and error-log timers. Drops reach the adder through a deferred dropPaths call. Closing runs the
 * exit sequence: wait for a running worker, optionally lock every item and back up the registry,
 * then end the application.
 */
#include "list/TListForm.h"

#include "core/AppState.h"
#include "core/ReadOnlyRecords.h"
#include "core/SystemBeep.h"
#include "core/Translation.h"
#include "engine/ContentSettings.h"
#include "engine/RunThread.h"
#include "engine/TLocker.h"
#include "i18n/TTranslateForm.h"
#include "list/AddItems.h"
#include "list/ListCommands.h"
#include "list/ListOptions.h"
#include "list/WindowGeometry.h"
#include "platform/GlobalHotKey.h"
#include "platform/TaskbarProgress.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"
#include "theme/widgets/ThemeStyle.h"
#include "theme/widgets/ThemeSwitcher.h"
#include "web/TFeedbackForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <tuple>

namespace {

// Set only through setScreenSizeOverride; when it holds a valid size, applyStoredGeometry uses it
// in place of the primary screen's size.
std::optional<QSize> g_screenSizeOverride;

// The English text, taken as Latin-1, is the translation key.
QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// Status and kind sit in the middle of their columns.
class CentredColumnsDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Every column except PathColumn is centred; the path keeps the default alignment.
        if (index.column() != store::ItemModel::PathColumn)
            option->displayAlignment = Qt::AlignCenter;
    }
};

// An icon of the Breeze theme: from the icon theme the look has set (so that it follows a switch between
// the light and the dark look), else from the files of the light set, else from the desktop's theme.
QIcon breezeIcon(const char* relativePath, const char* themeName)
{
    // Any icon theme whose name begins with breeze qualifies. hasThemeIcon keeps a missing name
    // from giving an empty icon here, so the search goes on to the files.
    if (QIcon::themeName().startsWith(u"breeze") && QIcon::hasThemeIcon(QString::fromLatin1(themeName)))
        return QIcon::fromTheme(QString::fromLatin1(themeName));
    const QString file = QStringLiteral("/usr/share/icons/breeze/") + QString::fromLatin1(relativePath);
    if (QFile::exists(file))
        return QIcon(file);
    // QIcon::fromTheme gives a null icon when the desktop theme lacks the name too; the button
    // then shows its text only.
    return QIcon::fromTheme(QString::fromLatin1(themeName));
}

} // namespace

TListForm::TListForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ListForm"));
    m_model = new store::ItemModel(this);
    m_adder = std::make_unique<list::AddItems>(*m_model);
    // The four lambdas fill Hooks in field order: processEvents, searching, repaint, working. The
    // working hook ignores its flag, so the record commands are re-evaluated both when a walk
    // starts and when it ends.
    m_adder->setHooks({[] { QCoreApplication::processEvents(); },
                       [this](bool busy) {
                           setBusyCursor(busy);
                           setStatusPanel(busy ? tx("Searching...") : QString());
                       },
                       [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                       [this](bool) { updateRecordCommands(); }});
    m_taskbar = platform::createTaskbarProgress();
    core::SystemBeep::setSound([] { QApplication::beep(); });
    // Order matters: FormCreate uses the list view, the status panel, the option actions and
    // m_theme, which the build steps create.
    buildList();
    buildStatusBar();
    buildMenus();
    buildToolBar();
    FormCreate();
}

TListForm::~TListForm()
{
    FormDestroy();
}

void TListForm::FormDestroy()
{
    // Window destruction: no more drops, and the hot key goes back to the system.
    setAcceptDrops(false);
    // Hands back the hot key grabbed in FormCreate.
    if (m_hotKey)
        m_hotKey->release();
    setBusyCursor(false);
}

void TListForm::setScreenSizeOverride(std::optional<QSize> size)
{
    // A global that applyStoredGeometry reads during FormCreate, which the constructor runs, so it
    // must be set before the window is constructed.
    g_screenSizeOverride = size;
}

void TListForm::buildList()
{
    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setItemDelegate(new CentredColumnsDelegate(ListView1));
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    ListView1->setFont(theme::ThemeStyle::listFont(logicalDpiY()));
    ListView1->verticalHeader()->hide();
    // Row height is the list font's line height plus 8 pixels; it is set after the font so the
    // metrics are the list font's.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->horizontalHeader()->setStretchLastSection(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both the view and its viewport are filtered, because mouse events reach the viewport and key
    // events reach the view.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    setCentralWidget(ListView1);
    // Each selection change is copied into the rows' selected flags, where ListCommands reads it.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionToRows(); });
    // Removing rows shifts the remaining rows under the selection, so the flags are copied again.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { selectionToRows(); });
}

void TListForm::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel1"));
    // The panel is fixed at 500 px; the progress bar beside it is at most 200 px wide and starts
    // hidden.
    m_statusPanel->setFixedWidth(500);
    StatusBar1->addWidget(m_statusPanel);
    m_progressBar = new QProgressBar(StatusBar1);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setMaximumWidth(200);
    m_progressBar->hide();
    StatusBar1->addWidget(m_progressBar);
    setStatusBar(StatusBar1);
}

QAction* TListForm::addCommand(QMenu* menu, const char* name, const char* caption, const char* hint)
{
    // The caption is translated; the object name stays the untranslated name given.
    auto* action = new QAction(tx(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    if (hint) {
        // Hints show as designed, untranslated.
        action->setStatusTip(QString::fromLatin1(hint));
        action->setToolTip(QString::fromLatin1(hint));
    }
    // A null menu leaves the action unplaced, which is what the toolbar buttons use.
    if (menu)
        menu->addAction(action);
    return action;
}

void TListForm::buildMenus()
{
    const auto mainMenu = [this](const char* name, const char* caption, const char* hint) {
        QMenu* menu = menuBar()->addMenu(tx(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setStatusTip(QString::fromLatin1(hint));
        // Every top-level menu is also kept in m_mainMenus.
        m_mainMenus.append(menu);
        return menu;
    };
    // The dots are added after translation, so the translation key is the bare caption; the
    // Language, Send Feedback and About items use this to replace the text addCommand set.
    const auto trDots = [](const char* english) { return tx(english) + QStringLiteral("..."); };

    QMenu* file = mainMenu("File1", "File", "File menu");
    connect(addCommand(file, "AddFile1", "Add File(s)", "Add file(s) to the list"), &QAction::triggered, this,
            &TListForm::AddFile1Click);
    connect(addCommand(file, "AddFolder1", "Add Folder", "Add folder(s) to the list"), &QAction::triggered,
            this, &TListForm::AddFolder1Click);
    file->addSeparator();
    connect(addCommand(file, "BackupRegistry1", "Backup Registry...", "Save application registry to file"),
            &QAction::triggered, this, &TListForm::BackupRegistryToFile1Click);
    connect(addCommand(file, "ResetRegistry1", "Reset Registry...", "Clear application registry"),
            &QAction::triggered, this, &TListForm::ResetRegistry1Click);
    file->addSeparator();
    connect(addCommand(file, "Exit1", "Exit", "Exit application"), &QAction::triggered, this,
            &TListForm::Exit1Click);

    QMenu* edit = mainMenu("Edit1", "Edit", "Edit menu");
    connect(addCommand(edit, "DeleteSelected1", "Delete Selected",
                       "Delete selected (UNLOCKED) items from the list"),
            &QAction::triggered, this, &TListForm::DeleteSelected1Click);
    connect(addCommand(edit, "DeleteAll1", "Delete All", "Delete all (UNLOCKED) items from the list"),
            &QAction::triggered, this, &TListForm::DeleteAll1Click);
    edit->addSeparator();
    connect(addCommand(edit, "DeselectAll1", "Deselect All", nullptr), &QAction::triggered, this,
            &TListForm::DeselectAll1Click);
    connect(addCommand(edit, "Invertselection1", "Invert Selection", "Invert selected items"),
            &QAction::triggered, this, &TListForm::Invertselection1Click);
    connect(addCommand(edit, "SelectAll1", "Select All", "Select all items"), &QAction::triggered, this,
            &TListForm::SelectAll1Click);
    edit->addSeparator();
    connect(addCommand(edit, "CheckAll1", "Check All Items", "Make all items checked"), &QAction::triggered,
            this, &TListForm::CheckAll1Click);
    connect(addCommand(edit, "UncheckAll1", "Uncheck All Items", "Make all items unchecked"),
            &QAction::triggered, this, &TListForm::UncheckAll1Click);

    QMenu* options = mainMenu("Options1", "Options", "Options menu");
    QMenu* theme = options->addMenu(tx("Theme"));
    theme->setObjectName(QStringLiteral("Theme1"));
    theme->menuAction()->setStatusTip(QStringLiteral("Select theme"));
    // The theme items; the theme commands connect them.
    auto* themes = new QActionGroup(this);
    theme::ThemeSwitcher::Items themeItems;
    // Each entry names the action, its caption and the themeItems slot that receives it; a
    // separator after Automatic sets it apart from Dark and Light.
    for (const auto& [name, caption, slot] : {std::tuple{"Automatic1", "Automatic", &themeItems.automatic},
                                              {"Dark1", "Dark", &themeItems.dark},
                                              {"Light1", "Light", &themeItems.light}}) {
        QAction* item = addCommand(theme, name, caption, nullptr);
        item->setCheckable(true);
        themes->addAction(item);
        *slot = item;
        if (item->objectName() == u"Automatic1")
            theme->addSeparator();
    }
    // The callback sets the translated header captions again each time the switcher changes the
    // look.
    m_theme = new theme::ThemeSwitcher(
        themeItems, [this] { VclThemeListViewColumnNameBugFix(); }, this);
    QAction* stealth =
        addCommand(options, "StealthMode1", "Stealth Mode", "Hide or show application interface");
    // The application-wide Ctrl+Alt+Shift+Z reaches StealthMode from any of the program's windows,
    // also when the global hot key could not be grabbed.
    stealth->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Z));
    stealth->setShortcutContext(Qt::ApplicationShortcut);
    connect(stealth, &QAction::triggered, this, &TListForm::StealthMode);
    options->addSeparator();
    ContentEncryption1 = addCommand(options, "ContentEncryption1", "Content Encryption (SLOW)",
                                    "Enable or disable file content encryption");
    // Its check mark comes from the shared state in FormCreate.
    ContentEncryption1->setCheckable(true);
    connect(ContentEncryption1, &QAction::triggered, this, &TListForm::ContentEncryption1Click);
    options->addSeparator();
    BackupRegistryonExit1 = addCommand(options, "BackupRegistryonExit1", "Backup Registry on Exit", nullptr);
    BackupRegistryonExit1->setCheckable(true);
    connect(BackupRegistryonExit1, &QAction::triggered, this, &TListForm::BackupRegistryonExit1Click);
    LockAllItemsonExit1 = addCommand(options, "LockAllItemsonExit1", "Lock All Items on Exit", nullptr);
    LockAllItemsonExit1->setCheckable(true);
    connect(LockAllItemsonExit1, &QAction::triggered, this, &TListForm::LockAllItemsonExit1Click);
    options->addSeparator();
    connect(addCommand(options, "ChangePrivateKey1", "Change Private Key...",
                       "Change private key for content encryption"),
            &QAction::triggered, this, &TListForm::ChangePrivateKey1Click);
    // This item triggers a signal of this window, so whoever is connected to that signal handles
    // the password change.
    connect(addCommand(options, "ChangeLoginPassword1", "Change Login Password...",
                       "Change application login password"),
            &QAction::triggered, this, &TListForm::changeLoginPasswordRequested);

    m_processMenu = mainMenu("Process1", "Process", "Process menu");
    connect(addCommand(m_processMenu, "Lock1", "Lock", "Lock items"), &QAction::triggered, this,
            &TListForm::LockClick);
    connect(addCommand(m_processMenu, "Unlock1", "Unlock", "Unlock items"), &QAction::triggered, this,
            &TListForm::UnlockClick);
    m_processMenu->addSeparator();
    IgnoreFailedFilesWhileUnlocking1 =
        addCommand(m_processMenu, "IgnoreFailedFilesWhileUnlocking1", "Ignore Failed Files While Unlocking",
                   "Enable to unlock items without checking that they are fully recovered");
    IgnoreDriveMismatch1 =
        addCommand(m_processMenu, "IgnoreDriveMismatch1", "Ignore Drive Mismatch While Unlocking",
                   "Enable to unlock items without checking if the storage device is the same");
    for (QAction* toggle : {IgnoreFailedFilesWhileUnlocking1, IgnoreDriveMismatch1})
        toggle->setCheckable(true);
    connect(IgnoreFailedFilesWhileUnlocking1, &QAction::triggered, this,
            &TListForm::IgnoreFailedFilesWhileUnlocking1Click);
    connect(IgnoreDriveMismatch1, &QAction::triggered, this, &TListForm::IgnoreDriveMismatch1Click);
    m_processMenu->addSeparator();
    QMenu* recovery = m_processMenu->addMenu(tx("File Recovery"));
    recovery->setObjectName(QStringLiteral("FileRecovery1"));
    recovery->menuAction()->setStatusTip(QStringLiteral("Data retrieval"));
    connect(addCommand(recovery, "ListFiles1", "List Files...", "Display locked file list"),
            &QAction::triggered, this, &TListForm::ListFiles1Click);
    connect(addCommand(recovery, "RecoverLostFiles1", "Recover Lost Files...",
                       "Recover locked files using backup"),
            &QAction::triggered, this, &TListForm::RecoverLostFiles1Click);

    QMenu* help = mainMenu("Help1", "Help", "Help menu");
    QAction* onlineHelp = addCommand(help, "Help2", "Online Help", "Online help");
    onlineHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(onlineHelp, &QAction::triggered, this, &TListForm::Help2Click);
    help->addSeparator();
    QAction* language = addCommand(help, "Language1", "Language", "Change language");
    language->setText(trDots("Language"));
    connect(language, &QAction::triggered, this, [this] { TTranslateForm::showModal(this); });
    QAction* feedback = addCommand(help, "SendFeedback1", "Send Feedback", "Show feedback form");
    feedback->setText(trDots("Send Feedback"));
    connect(feedback, &QAction::triggered, this, [] { TFeedbackForm::open(); });
    QAction* about = addCommand(help, "About1", "About", "Show aboutbox");
    about->setText(trDots("About"));
    connect(about, &QAction::triggered, this, &TListForm::About1Click);

    // The drop-down menus of the add buttons and the list's context menu.
    m_addFileMenu = new QMenu(this);
    m_addFileMenu->setObjectName(QStringLiteral("PopupMenuAddFile"));
    // Add Folders... below shares AddFolder1Click with File > Add Folder.
    connect(addCommand(m_addFileMenu, "AddFiles1", "Add Files...", nullptr), &QAction::triggered, this,
            &TListForm::AddFiles1Click);
    connect(addCommand(m_addFileMenu, "AddFilesinFolders1", "Add Files in Folders...", nullptr),
            &QAction::triggered, this, &TListForm::AddFilesinFolders1Click);
    m_addFolderMenu = new QMenu(this);
    m_addFolderMenu->setObjectName(QStringLiteral("PopupMenuAddFolder"));
    connect(addCommand(m_addFolderMenu, "AddFolders1", "Add Folders...", nullptr), &QAction::triggered, this,
            &TListForm::AddFolder1Click);
    connect(addCommand(m_addFolderMenu, "AddSubfolders1", "Add Subfolders...", nullptr), &QAction::triggered,
            this, &TListForm::AddSubfolders1Click);
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("PopupMenuList"));
    // Delete Selected here triggers the same handler as the Edit menu's item.
    connect(addCommand(m_listMenu, "DeleteSelected2", "Delete Selected", nullptr), &QAction::triggered, this,
            &TListForm::DeleteSelected1Click);
    m_listMenu->addSeparator();
    connect(addCommand(m_listMenu, "LockSelected1", "Lock Selected", nullptr), &QAction::triggered, this,
            &TListForm::LockSelected1Click);
    connect(addCommand(m_listMenu, "UnlockSelected1", "Unlock Selected", nullptr), &QAction::triggered, this,
            &TListForm::UnlockSelected1Click);
    m_listMenu->addSeparator();
    connect(addCommand(m_listMenu, "OpenwithExplorer1", "Open folder location...", nullptr),
            &QAction::triggered, this, &TListForm::OpenwithExplorer1Click);
    connect(addCommand(m_listMenu, "Properties1", "Properties", nullptr), &QAction::triggered, this,
            &TListForm::Properties1Click);
    // The view reports the position in viewport coordinates, so it is mapped to global coordinates
    // from the viewport.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_listMenu->popup(ListView1->viewport()->mapToGlobal(at)); });
}

void TListForm::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Icons are 64×64 with the text beneath them, on a toolbar that cannot be moved.
    m_toolBar->setIconSize(QSize(64, 64));
    const auto button = [this](const char* name, const char* caption, const char* hint, const QIcon& icon) {
        QAction* action = addCommand(nullptr, name, caption, hint);
        action->setIcon(icon);
        m_toolBar->addAction(action);
        // The toolbar makes a QToolButton for each added action; it is fetched to name it and, for
        // the two add buttons, to keep it.
        auto* b = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action));
        b->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
        return std::pair{action, b};
    };
    auto [addFile, addFileButton] = button("ToolButton3", "Add File", "Add file(s) to the list",
                                           breezeIcon("actions/32/document-new.svg", "document-new"));
    m_addFileButton = addFileButton;
    connect(addFile, &QAction::triggered, this, &TListForm::ToolButton3Click);
    auto [addFolder, addFolderButton] = button("ToolButton4", "Add Folder", "Add a folder to the list",
                                               breezeIcon("actions/32/folder-new.svg", "folder-new"));
    m_addFolderButton = addFolderButton;
    connect(addFolder, &QAction::triggered, this, &TListForm::ToolButton4Click);
    connect(button("ToolButton8", "Add Drive", "Add a drive to the list",
                   breezeIcon("devices/64/drive-harddisk.svg", "drive-harddisk"))
                .first,
            &QAction::triggered, this, &TListForm::ToolButton8Click);
    connect(button("ToolButton1", "Lock", "Lock checked items",
                   breezeIcon("actions/22/object-locked.svg", "object-locked"))
                .first,
            &QAction::triggered, this, &TListForm::LockClick);
    m_toolBar->addSeparator();
    connect(button("ToolButton2", "Unlock", "Unlock checked items",
                   breezeIcon("actions/22/object-unlocked.svg", "object-unlocked"))
                .first,
            &QAction::triggered, this, &TListForm::UnlockClick);
    m_toolBar->addSeparator();
    connect(button("ToolButton9", "Feedback", "Show feedback form",
                   breezeIcon("actions/22/help-feedback.svg", "help-feedback"))
                .first,
            &QAction::triggered, this, [] { TFeedbackForm::open(); });
    connect(
        button("ToolButton7", "About", "Show aboutbox", breezeIcon("actions/32/help-about.svg", "help-about"))
            .first,
        &QAction::triggered, this, &TListForm::About1Click);
    connect(button("ToolButton10", "Help", "Online help",
                   breezeIcon("actions/22/help-contents.svg", "help-contents"))
                .first,
            &QAction::triggered, this, &TListForm::Help2Click);
}

void TListForm::FormCreate()
{
    core::AppState& s = core::state();
    // Drops are refused until here; dragEnterEvent still filters each one.
    setAcceptDrops(true);
    m_hotKey = platform::createStealthHotKey();
    // A key that another program holds is not reported; the menu shortcut still works.
    m_hotKey->grab([this] { StealthMode(); });
    setWindowTitle(s.AppTitle);
    // A problem with the content settings leaves the records read-only, with that text as the
    // reason.
    const QString keyProblem = LoadContentSettings();
    if (!keyProblem.isEmpty())
        core::ReadOnlyRecords::mark(s, keyProblem);
    VclThemeListViewColumnNameBugFix();
    // Default widths of 400, 100 and 100 pixels, replaced below by any widths stored in the
    // settings file.
    ListView1->horizontalHeader()->resizeSection(store::ItemModel::PathColumn, 400);
    ListView1->horizontalHeader()->resizeSection(store::ItemModel::StatusColumn, 100);
    ListView1->horizontalHeader()->resizeSection(store::ItemModel::KindColumn, 100);
    store::LoadedStore loaded;
    // Without a registry, loaded keeps its defaults and the list starts empty.
    if (s.AppRegistry) {
        // The open's result is not checked; load reports its own problem, which marks the records
        // read-only.
        s.AppRegistry->openKey(s.AppKeyPath(), false);
        loaded = store::ItemStore::load(*s.AppRegistry, s.AppKeyPath());
    }
    if (!loaded.problem.isEmpty())
        core::ReadOnlyRecords::mark(s, loaded.problem);
    s.LockCounter = loaded.lockCounter;
    s.DirCounter = loaded.dirCounter;
    setMinimumSize(list::WindowGeometry::MinimumWidth, list::WindowGeometry::MinimumHeight);
    // m_geometryLoaded turns true only after the stored geometry is applied, so resize events
    // during building and applying never overwrite the stored size.
    applyStoredGeometry();
    m_geometryLoaded = true;
    if (s.SettingsIni) {
        for (int column = 0; column < store::ItemModel::ColumnCount; ++column) {
            if (const auto width = list::WindowGeometry::columnWidth(*s.SettingsIni, column))
                ListView1->horizontalHeader()->resizeSection(column, *width);
        }
        LockAllItemsonExit1->setChecked(list::ListOptions::lockAllItemsOnExit(*s.SettingsIni));
        BackupRegistryonExit1->setChecked(list::ListOptions::backupRegistryOnExit(*s.SettingsIni));
    }
    ContentEncryption1->setChecked(s.ContentEncryption);
    m_theme->setUp();
    m_model->setRows(loaded.rows);
    // The error log taken here is discarded, so the first TimerErrorLog flush writes only what is
    // logged once the window is up.
    s.texts.takeErrorLog();

    TimerStatusBar = new QTimer(this);
    TimerStatusBar->setObjectName(QStringLiteral("TimerStatusBar"));
    connect(TimerStatusBar, &QTimer::timeout, this, &TListForm::TimerStatusBarTimer);
    // The status bar is refreshed every 100 ms; the error log is flushed every 5000 ms.
    TimerStatusBar->start(100);
    TimerErrorLog = new QTimer(this);
    TimerErrorLog->setObjectName(QStringLiteral("TimerErrorLog"));
    connect(TimerErrorLog, &QTimer::timeout, this, &TListForm::TimerErrorLogTimer);
    TimerErrorLog->start(5000);

    // Records that could not be read leave the window read-only, and the user learns why.
    updateRecordCommands();
    if (s.dialogs)
        core::ReadOnlyRecords::tellOnce(s, *s.dialogs);
}

void TListForm::VclThemeListViewColumnNameBugFix()
{
    // Qt's header shows a caption as it stands in both looks ("&" marks no access key there), so
    // the translation goes in undoubled whichever look is active.
    m_model->setHeaders({tx("Files & Folders"), tx("Status"), tx("Type")});
}

void TListForm::applyStoredGeometry()
{
    const core::AppState& s = core::state();
    // The screen size is the override, else the primary screen's size, else 1920×1080 when there
    // is no primary screen.
    QSize screen = g_screenSizeOverride.value_or(QSize());
    if (!screen.isValid()) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        screen = primary ? primary->size() : QSize(1920, 1080);
    }
    const list::WindowGeometry::Stored g =
        s.SettingsIni ? list::WindowGeometry::load(*s.SettingsIni, screen) : list::WindowGeometry::Stored{};
    // An invalid stored size keeps the size the window already has.
    if (g.size.isValid())
        resize(g.size);
    // Puts the window's centre on the centre of the primary screen's available area, e.g. a
    // 1000×600 window on a 1920×1040 area moves to (460, 220).
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->availableGeometry().center() - rect().center());
    // Maximizing comes after centring, so restoring returns to the centred normal size.
    if (g.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TListForm::storeColumnWidths()
{
    core::AppState& s = core::state();
    if (!s.SettingsIni)
        return;
    for (int column = 0; column < store::ItemModel::ColumnCount; ++column)
        list::WindowGeometry::storeColumnWidth(*s.SettingsIni, column,
                                               ListView1->horizontalHeader()->sectionSize(column));
}

void TListForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TListForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormResize();
}

void TListForm::FormResize()
{
    core::AppState& s = core::state();
    // Skips until the stored geometry is applied, and while minimized or full screen, so those
    // states never overwrite the stored normal or maximized state.
    if (!m_geometryLoaded || !s.SettingsIni || isMinimized() || isFullScreen())
        return;
    list::WindowGeometry::storeResize(
        *s.SettingsIni,
        isMaximized() ? list::WindowGeometry::State::Maximized : list::WindowGeometry::State::Normal, size());
}

void TListForm::closeEvent(QCloseEvent* event)
{
    FormClose(event);
}

void TListForm::FormClose(QCloseEvent* event)
{
    // The program never ends in the middle of a file move: a close while a run works waits for
    // the run and closes the window when it has ended.
    if (engine::RunThread::running()) {
        // The close is ignored; m_closeAfterRun asks for a new close once the run has ended.
        event->ignore();
        m_closeAfterRun = true;
        setStatusPanel(tx("EXITING...") + u' ' + tx("Please wait until the current process has finished!"));
        return;
    }
    // A close after the sequence has finished is accepted at once, so lock and backup never run
    // twice.
    if (m_exitDone) {
        event->accept();
        return;
    }
    // A read-only run locks nothing at exit, and writes no backup of records it could not read
    // (the newest backup is the one recovery opens first).
    const bool readOnly = core::state().recordsReadOnly();
    if (LockAllItemsonExit1->isChecked() && !readOnly) {
        // Every row is checked so that the lock run takes every unlocked item.
        list::ListCommands::setAllChecked(*m_model, true);
        QCoreApplication::processEvents();
        setStatusPanel(tx("EXITING...") + u' ' + tx("Please Wait For Lock Process!"));
        // The size is frozen and painting stops while the lock runs; the processEvents calls let
        // the new check marks and the status text show first.
        setFixedSize(size());
        QCoreApplication::processEvents();
        setUpdatesEnabled(false);
        runExitLock();
        setUpdatesEnabled(true);
    }
    if (BackupRegistryonExit1->isChecked()) {
        setStatusPanel(tx("EXITING...") + u' ' + tx("Please Wait For Backup Process!"));
        QCoreApplication::processEvents();
        // Column widths are stored only on this path, when the backup option is on.
        storeColumnWidths();
        // A backup that could not be written keeps the program open: the user can repair the
        // folder or turn the option off and close again.
        if (!readOnly && !exitBackup()) {
            event->ignore();
            return;
        }
    }
    // Runs whether or not a backup was written, and also for read-only records.
    clearBackupDirs();
    m_exitDone = true;
    event->accept();
    // The program ends with its main window, also when the login window's tray icon is still there.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

bool TListForm::runExitLock()
{
    // False when no checked row is unlocked; no worker is started then.
    if (!CheckedVeUnlockedItemVarMi(m_model->rows()))
        return false;
    // A worker that does not free itself; the local loop serves its calls onto this thread.
    TLocker locker(*this, false);
    QEventLoop loop;
    // Both calls reach this thread queued in connection order, so LockerThreadTerminate runs
    // before the loop quits.
    connect(&locker, &engine::RunThread::runFinished, this, &TListForm::LockerThreadTerminate);
    connect(&locker, &engine::RunThread::runFinished, &loop, &QEventLoop::quit);
    locker.start();
    loop.exec();
    // wait joins the worker's thread before locker leaves scope.
    locker.wait();
    return true;
}

void TListForm::dragEnterEvent(QDragEnterEvent* event)
{
    // While a run works on the list, the drop cursor already says no.
    if (event->mimeData()->hasUrls() && !m_busy && !engine::RunThread::running() &&
        !core::state().recordsReadOnly())
        event->acceptProposedAction();
}

void TListForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Only local files count; any other URL is left out.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // With no local path the drop stays unaccepted.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Message boxes wait until the drop has been handed over.
    QTimer::singleShot(0, this, [this, paths] { dropPaths(paths); });
}
