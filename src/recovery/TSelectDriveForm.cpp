/*
 * A small dialog that offers the ready drives in a box. On OK it passes the chosen drive as "X:",
 * with the folder kind, to the callback given at construction, and then accepts.
 */
#include "recovery/TSelectDriveForm.h"

#include "core/Translation.h"
#include "recovery/BackupFiles.h"
#include "recovery/DriveList.h"
#include "store/ItemStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

} // namespace

TSelectDriveForm::TSelectDriveForm(AddItem add, QWidget* parent) : QDialog(parent), m_add(std::move(add))
{
    setObjectName(QStringLiteral("SelectDriveForm"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(250);
    auto* cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("BitBtn1"));
    auto* ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    // OK is the default button, so Enter confirms.
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox1);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &TSelectDriveForm::BitBtn2Click);
    FormCreate();
}

void TSelectDriveForm::FormCreate()
{
    setWindowTitle(tx("Add Drive"));
    // Captions are set by object name, so both buttons must already exist; the constructor creates
    // them before calling this.
    findChild<QPushButton*>(QStringLiteral("BitBtn1"))->setText(tx("Cancel"));
    findChild<QPushButton*>(QStringLiteral("BitBtn2"))->setText(tx("OK"));
    ComboBox1->addItems(recovery::DriveList::GetDriveLetters());
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
}

void TSelectDriveForm::BitBtn2Click()
{
    // With no drive in the box or a blank entry, nothing happens and the dialog stays open.
    if (ComboBox1->currentIndex() < 0)
        return;
    const QString entry = recovery::BackupFiles::trimmed(ComboBox1->currentText());
    if (entry.isEmpty())
        return;
    // Only the entry's first character is kept, so an entry starting with "D" gives "D:". The
    // callback runs before the dialog closes.
    m_add(entry.left(1) + u':', store::KindFolder);
    accept();
}
