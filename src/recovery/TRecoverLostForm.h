#pragma once

#include "recovery/LostFileRow.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QMenu;
class QTableView;
class QTimer;

namespace recovery {
class LostFileModel;
}

// "Recover Lost Files": the backup files of the application folder (and any the user browses to)
// on the left, the locked files the current one records on the right; the chosen ones are copied
// back from their vaults, as they are or decrypted with the private key they were locked with.
class TRecoverLostForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRecoverLostForm(QWidget* parent = nullptr);
    ~TRecoverLostForm() override;

    recovery::LostFileModel* model() const { return m_model; }
    QListWidget* backupList() const { return ListBox1; }
    // Adds every backup file of a folder (Windows form, with a trailing backslash) to the list.
    void AddAllFilesInDir(const QString& folder);
    // Loads the current entry of the backup-file list.
    void ListBox1Click();
    // The window's first step once shown (also what its 1 ms timer runs).
    void Timer1Timer();

private:
    QListWidget* ListBox1 = nullptr;
    QTableView* ListView1 = nullptr;
    QCheckBox* CheckBoxDecrypt = nullptr;
    recovery::LostFileModel* m_model = nullptr;
    QMenu* m_backupMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QTimer* Timer1 = nullptr;

    void build();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void CopyFilename1Click();
    void ChangeDriveLetter1Click();
    void OpenFolderLocation1Click();
    // The selected rows, in list order.
    QList<int> selectedRows() const;
    // Makes the last entry current and loads it.
    void loadLast();
};
