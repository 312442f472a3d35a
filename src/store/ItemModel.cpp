/*
 * Holds the main list's rows and shows them as path, status and kind, with a user check box on the
 * path column. Views are told of whole resets, single appends and removals through begin and end
 * calls, and of a status or check change through dataChanged. setSelected only stores its flag.
 */
#include "store/ItemModel.h"

namespace store {

ItemModel::ItemModel(QObject* parent) : QAbstractTableModel(parent) {}

int ItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ItemModel::data(const QModelIndex& index, int role) const
{
    // checkIndex also rejects an index from another model or one outside the rows and columns.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ItemRow& r = m_rows.at(index.row());
    // Tooltips repeat the cell's text, so long paths can be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case PathColumn:
            return r.path;
        case StatusColumn:
            return r.status;
        case KindColumn:
            return r.kind;
        default:
            return {};
        }
    }
    if (role == Qt::CheckStateRole && index.column() == PathColumn)
        return r.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::CheckStateRole ||
        index.column() != PathColumn)
        return false;
    // A view's check-box click arrives here. The result is true even when the state was already
    // the same.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == PathColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ItemModel::setRows(const ItemRows& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ItemModel::appendRow(const ItemRow& row)
{
    const int n = int(m_rows.size());
    // Insertion at the end: with 5 rows, the new row is row 5.
    beginInsertRows({}, n, n);
    m_rows.append(row);
    endInsertRows();
}

void ItemModel::removeRow(int i)
{
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
}

void ItemModel::setStatus(int i, const QString& status)
{
    m_rows[i].status = status;
    const QModelIndex cell = index(i, StatusColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void ItemModel::setChecked(int i, bool checked)
{
    // No signal is sent when the state is unchanged.
    if (m_rows[i].checked == checked)
        return;
    m_rows[i].checked = checked;
    const QModelIndex cell = index(i, PathColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ItemModel::setSelected(int i, bool selected)
{
    // Only the row's flag changes. No signal is sent, since no column shows this flag.
    m_rows[i].selected = selected;
}

void ItemModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

} // namespace store
