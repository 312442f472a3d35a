#pragma once

#include <QMainWindow>

class QTreeView;
class QStatusBar;

namespace store {
class ItemModel;
}

// The main window: the user's list of items with its commands.
class TListForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TListForm(QWidget* parent = nullptr);
    ~TListForm() override;

    store::ItemModel* model() const { return m_model; }
    QTreeView* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

private:
    store::ItemModel* m_model = nullptr;

    void FormCreate();
};
