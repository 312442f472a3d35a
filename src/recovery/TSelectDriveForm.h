#pragma once

#include <QDialog>

#include <functional>

class QComboBox;

// "Add Drive": a box of the ready drives; OK hands the chosen one ("X:") to the main window's
// adding as a folder item and closes.
class TSelectDriveForm : public QDialog
{
    Q_OBJECT

public:
    // add: the main window's Ekle (item name, kind keyword).
    using AddItem = std::function<void(const QString& name, const QString& kind)>;

    explicit TSelectDriveForm(AddItem add, QWidget* parent = nullptr);

    QComboBox* driveBox() const { return ComboBox1; }
    void BitBtn2Click();

private:
    QComboBox* ComboBox1 = nullptr;
    AddItem m_add;

    void FormCreate();
};
