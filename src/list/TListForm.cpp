#include "list/TListForm.h"

#include "app/AppState.h"
#include "i18n/Translation.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTreeView>

TListForm::TListForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ListForm"));
    m_model = new store::ItemModel(this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setModel(m_model);
    setCentralWidget(ListView1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    FormCreate();
}

TListForm::~TListForm() = default;

void TListForm::FormCreate()
{
    app::AppState& s = app::state();
    setWindowTitle(s.AppTitle);
    m_model->setHeaders({Translate(QStringLiteral("Path")), Translate(QStringLiteral("Status")),
                         Translate(QStringLiteral("Type"))});
    if (s.AppRegistry) {
        s.AppRegistry->openKey(s.AppKeyPath(), false);
        const store::LoadedStore loaded = store::ItemStore::load(*s.AppRegistry, s.AppKeyPath());
        s.LockCounter = loaded.lockCounter;
        s.DirCounter = loaded.dirCounter;
        m_model->setRows(loaded.rows);
    }
    ListView1->header()->resizeSection(store::ItemModel::PathColumn, 400);
    ListView1->header()->resizeSection(store::ItemModel::StatusColumn, 100);
    ListView1->header()->resizeSection(store::ItemModel::KindColumn, 100);
    resize(1080, 835);
}
