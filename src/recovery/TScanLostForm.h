#pragma once

#include <QWidget>

class QComboBox;
class QMenu;
class QTreeWidget;

// "List Files": what the vault folder of one ready drive holds, every file at any depth with its
// size. Only reads. Not modal; several can be open at once, each freed when closed.
class TScanLostForm : public QWidget
{
    Q_OBJECT

public:
    explicit TScanLostForm(QWidget* parent = nullptr);

    QComboBox* driveBox() const { return ComboBox1; }
    QTreeWidget* fileList() const { return ListView1; }
    // Lists the chosen drive's vault folder.
    void ComboBox1Change();

private:
    QComboBox* ComboBox1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QMenu* m_menu = nullptr;

    void FormCreate();
    void OpenFolderLocation1Click();
};
