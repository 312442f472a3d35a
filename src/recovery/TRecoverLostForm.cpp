/*
 * Shows backup files in a list and the lost-file rows of the current one in a table, and copies
 * chosen rows back through LostFileRecovery. A 1 ms single-shot timer does the first load: it
 * lists the application-data folder's backups and then loads the last one. Every later load goes
 * through ListBox1Click, which refills the LostFileModel that the table and the file menu work on.
 * Table actions take the selection as sorted row numbers and read or replace those model rows.
 */
#include "recovery/TRecoverLostForm.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/FileManagerShell.h"
#include "core/SystemBeep.h"
#include "core/Translation.h"
#include "recovery/BackupFileReader.h"
#include "recovery/BackupFiles.h"
#include "recovery/LostFileRecovery.h"
#include "recovery/widgets/LostFileModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Every caption is its English text passed through Translate.
QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

core::Dialogs& dialogs()
{
    return *core::state().dialogs;
}

// Auto-default is off, so Enter in the dialog does not press whichever button last had focus.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(tx(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QAction* makeAction(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(tx(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TRecoverLostForm::TRecoverLostForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RecoverLostForm"));
    setWindowTitle(tx("Recover Lost Files"));
    // An empty icon of its own in the title bar.
    setWindowIcon(QIcon(QPixmap(16, 16)));
    resize(900, 500);
    build();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // The first load runs from the event loop after the constructor has returned, so the window
    // can appear before the backup folder is read.
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TRecoverLostForm::Timer1Timer);
    Timer1->start();
}

TRecoverLostForm::~TRecoverLostForm() = default;

void TRecoverLostForm::build()
{
    auto* left = new QVBoxLayout;
    auto* backupLabel = new QLabel(tx("Backup Files:"), this);
    left->addWidget(backupLabel);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(ListBox1);
    QPushButton* browse = makeButton(this, "BitBtn1", "Browse...");
    left->addWidget(browse);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tx("Lost Files:"), this));
    m_model = new recovery::LostFileModel(this);
    m_model->setHeaders({QStringLiteral("ID"), tx("Drive"), tx("Filename")});
    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    // The ID column gets a fixed starting width, and the filename column, being last, takes the
    // rest.
    ListView1->horizontalHeader()->resizeSection(recovery::LostFileModel::IdColumn, 70);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    right->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    CheckBoxDecrypt = new QCheckBox(tx("Decrypt with Private Key"), this);
    CheckBoxDecrypt->setObjectName(QStringLiteral("CheckBoxDecrypt"));
    buttons->addWidget(CheckBoxDecrypt);
    buttons->addStretch();
    QPushButton* selectAll = makeButton(this, "BitBtn3", "Select All");
    QPushButton* recover = makeButton(this, "BitBtn2", "Recover Selected Files");
    buttons->addWidget(selectAll);
    buttons->addWidget(recover);
    right->addLayout(buttons);

    // The backup list and the lost-file side share the width in the ratio 1 to 3.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 3);

    m_backupMenu = new QMenu(this);
    m_backupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    connect(makeAction(m_backupMenu, "OpenFolderLocation1", "Open Folder Location..."), &QAction::triggered,
            this, &TRecoverLostForm::OpenFolderLocation1Click);
    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("PopupMenu2"));
    connect(makeAction(m_fileMenu, "CopyFilename1", "Copy Filename"), &QAction::triggered, this,
            &TRecoverLostForm::CopyFilename1Click);
    m_fileMenu->addSeparator();
    connect(makeAction(m_fileMenu, "ChangeDriveLetter1", "Change Drive Letter..."), &QAction::triggered, this,
            &TRecoverLostForm::ChangeDriveLetter1Click);

    connect(browse, &QPushButton::clicked, this, &TRecoverLostForm::BitBtn1Click);
    connect(recover, &QPushButton::clicked, this, &TRecoverLostForm::BitBtn2Click);
    connect(selectAll, &QPushButton::clicked, this, &TRecoverLostForm::BitBtn3Click);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // The request position is in viewport coordinates, so it is mapped through the viewport to
    // place the menu.
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_backupMenu->popup(ListBox1->viewport()->mapToGlobal(at)); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_fileMenu->popup(ListView1->viewport()->mapToGlobal(at)); });
}

void TRecoverLostForm::Timer1Timer()
{
    // If this is called directly while the timer is still pending, stopping it keeps the load from
    // running a second time.
    Timer1->stop();
    AddAllFilesInDir(core::state().AppDataDir);
    loadLast();
}

void TRecoverLostForm::AddAllFilesInDir(const QString& folder)
{
    ListBox1->addItems(recovery::BackupFiles::filesInFolder(folder));
}

void TRecoverLostForm::loadLast()
{
    // With no backups nothing is selected and the table stays as it is.
    if (ListBox1->count() == 0)
        return;
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    ListBox1Click();
}

void TRecoverLostForm::ListBox1Click()
{
    const QListWidgetItem* current = ListBox1->currentItem();
    if (!current)
        return;
    // The table is emptied and repainted first, with user input held back, so the switch shows at
    // once. Updates stay off while the new rows go in.
    m_model->setRows({});
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ListView1->setUpdatesEnabled(false);
    m_model->setRows(recovery::BackupFiles::load(current->text()));
    ListView1->setUpdatesEnabled(true);
}

void TRecoverLostForm::BitBtn1Click()
{
    // There are two filters, .bak files and any file; the second caption gets " (*)" appended as
    // its pattern.
    const QStringList chosen = dialogs().openFiles(tx("Browse..."), QString(),
                                                   tx("BAK Files (*.bak)") + QStringLiteral(";;") +
                                                       tx("Any Files (*.*)") + QStringLiteral(" (*)"));
    // Cancel leaves the list and the table untouched. Otherwise each chosen file is added, and the
    // last one added is loaded.
    if (chosen.isEmpty())
        return;
    for (const QString& native : chosen)
        ListBox1->addItem(recovery::BackupFiles::listEntry(native));
    loadLast();
}

QList<int> TRecoverLostForm::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        rows.append(index.row());
    // Selection order follows the user's clicks; sorting makes every action and message run from
    // top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TRecoverLostForm::BitBtn2Click()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        dialogs().messageBox(tx("No item selected!"), tx("Recover Lost Files"), core::MsgIcon::Warning,
                             core::Ok);
        return;
    }
    // With the box unticked the key stays empty. Cancelling the password prompt stops before any
    // file is copied.
    std::optional<QString> key;
    if (CheckBoxDecrypt->isChecked()) {
        key = dialogs().passwordBox(tx("Private Key"), tx("Private key the files were locked with:"));
        if (!key)
            return;
    }
    recovery::LostFileRecovery recovery(recovery::RecoveryIo::forState(), key);
    int count = 0;
    for (const int row : rows) {
        // Each row is tried on its own: a failure shows one message with the file name and the
        // translated reason, if there is one, and the loop goes on. Example: three rows with one
        // failure give one error box, then "Recovered Files: 2".
        const recovery::LostFileRecovery::Result result = recovery.recover(m_model->row(row));
        if (result.recovered) {
            ++count;
            continue;
        }
        QString text = tx("Copy Error!") + QStringLiteral("\r\r") + m_model->row(row).fileName;
        if (!result.reason.isEmpty())
            text += QStringLiteral("\r\r") + Translate(result.reason);
        dialogs().messageBox(text, core::state().AppTitle, core::MsgIcon::None, core::Ok);
    }
    // The total is shown even when it is zero.
    dialogs().messageBox(tx("Recovered Files:") + u' ' + QString::number(count), tx("Recover Lost Files"),
                         core::MsgIcon::Information, core::Ok);
}

void TRecoverLostForm::BitBtn3Click()
{
    ListView1->selectAll();
    ListView1->setFocus();
}

void TRecoverLostForm::CopyFilename1Click()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QString text;
    for (const int row : rows)
        text += m_model->row(row).fileName + QStringLiteral("\r\n");
    // Each name is followed by CRLF, and the joined text goes through BackupFiles::trimmed before
    // it reaches the clipboard.
    QGuiApplication::clipboard()->setText(recovery::BackupFiles::trimmed(text));
}

void TRecoverLostForm::ChangeDriveLetter1Click()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The prompt offers the first selected row's drive. Only the first character of the answer is
    // used, upper-cased, so "e:" gives 'E'. Cancel or an empty answer changes nothing.
    const std::optional<QString> answer = dialogs().inputBox(tx("Change Drive Letter"), tx("Drive Letter:"),
                                                             QString(m_model->row(rows.first()).drive));
    if (!answer)
        return;
    const QString upper = answer->toUpper();
    if (upper.isEmpty())
        return;
    recovery::LostFileRecovery recovery(recovery::RecoveryIo::forState());
    for (const int index : rows) {
        recovery::LostFileRow row = m_model->row(index);
        recovery::BackupFiles::changeDrive(row, upper[0]);
        // Each row goes to recovery.inspect after its drive changes, and setRow then redraws the
        // whole row, icon included, from the result.
        recovery.inspect(row);
        m_model->setRow(index, row);
    }
}

void TRecoverLostForm::OpenFolderLocation1Click()
{
    const QListWidgetItem* current = ListBox1->currentItem();
    if (!current)
        return;
    const QString native = recovery::BackupFiles::existingNativeFolder(current->text());
    // A beep when no existing folder is found for the backup.
    if (native.isEmpty()) {
        core::SystemBeep::beep();
        return;
    }
    // If the file manager cannot be asked to show the folder, the desktop's default handler opens
    // it instead.
    if (!core::FileManagerShell::showFolder(native))
        QDesktopServices::openUrl(QUrl::fromLocalFile(native));
}
