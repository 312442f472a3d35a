#include "ListFormFixture.h"

#include "store/ItemStore.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QtTest>

ListFormFixture::ListFormFixture()
{
    state().platform->folders.windows = QStringLiteral("C:\\Windows");
    TListForm::setScreenSizeOverride(QSize(1920, 1080));
}

ListFormFixture::~ListFormFixture()
{
    m_window.reset();
    TListForm::setScreenSizeOverride(std::nullopt);
}

TListForm& ListFormFixture::window()
{
    if (!m_window)
        m_window = std::make_unique<TListForm>();
    return *m_window;
}

QAction* ListFormFixture::action(const char* actionName)
{
    auto* a = window().findChild<QAction*>(QString::fromLatin1(actionName));
    if (!a)
        qFatal("no action %s", actionName);
    return a;
}

void ListFormFixture::trigger(const char* actionName)
{
    action(actionName)->trigger();
}

void ListFormFixture::writeValue(const QString& key, const QString& name, const QString& data)
{
    platform::Registry reg(state().platform->registry);
    QVERIFY(reg.openKey(store::ItemStore::keyPath(state().AppKeyPath(), key), true));
    QVERIFY(reg.writeString(name, data));
}

bool ListFormFixture::valueExists(const QString& key, const QString& name)
{
    platform::Registry reg(state().platform->registry);
    return reg.openKey(store::ItemStore::keyPath(state().AppKeyPath(), key), false) && reg.valueExists(name);
}

QStringList ListFormFixture::paths()
{
    QStringList result;
    for (const store::ItemRow& row : model().rows())
        result.append(row.path);
    return result;
}

QStringList ListFormFixture::kinds()
{
    QStringList result;
    for (const store::ItemRow& row : model().rows())
        result.append(row.kind);
    return result;
}

QList<int> ListFormFixture::selectedRows()
{
    auto* view = window().findChild<QTableView*>(QStringLiteral("ListView1"));
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListFormFixture::selectRows(const QList<int>& rows)
{
    auto* view = window().findChild<QTableView*>(QStringLiteral("ListView1"));
    view->selectionModel()->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(model().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ListFormFixture::makeFiles(const QString& hostFolder, int count)
{
    QDir().mkpath(hostFolder);
    for (int i = 0; i < count; ++i) {
        QFile f(hostFolder + QStringLiteral("/f") + QString::number(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}
