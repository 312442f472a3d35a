/*
 * A separate top-level window, deleted when closed, that lists every file under the vault folder
 * of a chosen drive with its size. The drive box is filled from DriveList, and each change of its
 * index lists the drive again through VaultListing. The table's context menu opens the location of
 * the selected file.
 */
#include "recovery/TScanLostForm.h"

#include "core/AppState.h"
#include "core/FileManagerShell.h"
#include "core/SystemBeep.h"
#include "core/Translation.h"
#include "recovery/DriveList.h"
#include "recovery/VaultListing.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

} // namespace

TScanLostForm::TScanLostForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ScanLostForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(700, 450);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(2);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The name column takes all spare width; the size column stays 150 pixels wide.
    header->resizeSection(1, 150);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox1);
    layout->addWidget(ListView1);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // The action's caption is set, translated, in FormCreate.
    QAction* open = m_menu->addAction(QString());
    open->setObjectName(QStringLiteral("OpenFolderLocation1"));
    connect(open, &QAction::triggered, this, &TScanLostForm::OpenFolderLocation1Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(ListView1->viewport()->mapToGlobal(at)); });
    // The signal is connected only after FormCreate. Filling the box and picking its first entry
    // therefore list the drive once, through the direct call there, and not again through the
    // signal.
    FormCreate();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TScanLostForm::ComboBox1Change);
}

void TScanLostForm::FormCreate()
{
    setWindowTitle(tx("List Files"));
    ListView1->setHeaderLabels({tx("Filename"), tx("Size (bytes)")});
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_menu->actions().first()->setText(tx("Open Folder Location..."));
    ComboBox1->addItems(recovery::DriveList::GetDriveLetters());
    // With no ready drive the box stays empty, and so does the list.
    if (ComboBox1->count() > 0) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1Change();
    }
}

void TScanLostForm::ComboBox1Change()
{
    // The old listing is cleared before anything else, so an entry of only blanks leaves the list
    // empty.
    if (ComboBox1->currentIndex() < 0)
        return;
    ListView1->clear();
    const QString entry = ComboBox1->currentText().trimmed();
    if (entry.isEmpty())
        return;
    QList<QTreeWidgetItem*> items;
    // The first character of the entry is taken as the drive letter. Items are gathered first and
    // added in one call.
    for (const recovery::VaultFileEntry& file : recovery::VaultListing::list(entry[0])) {
        // A size of -1 marks a file whose size could not be read, and it shows as "-1".
        auto* item = new QTreeWidgetItem({file.path, recovery::VaultListing::FormatByteCount(file.size)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    ListView1->addTopLevelItems(items);
    // Qt's list fits its scroll bars to new content by itself; nothing more to do here.
}

void TScanLostForm::OpenFolderLocation1Click()
{
    // Single selection means at most one item here. A path that no longer exists gives a beep and
    // is skipped.
    for (const QTreeWidgetItem* item : ListView1->selectedItems()) {
        platform::FileSystem& files = core::state().files();
        const QString path = item->text(0);
        if (!files.fileExists(path)) {
            core::SystemBeep::beep();
            continue;
        }
        const QString native = files.nativePath(path);
        // If the file manager cannot select the file, the folder holding it is opened instead.
        if (!core::FileManagerShell::showItem(native))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(native).absolutePath()));
    }
}
