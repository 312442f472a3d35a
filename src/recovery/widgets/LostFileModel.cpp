/*
 * A read-only table model over LostFileRows. It shows ID, drive and file name as text, a yes or no
 * style icon on the ID cell according to whether the vault holds the row, and the row's refusal,
 * translated, as the tooltip of every cell. Rows are replaced all at once with setRows or one at a
 * time with setRow.
 */
#include "recovery/widgets/LostFileModel.h"

#include "core/Translation.h"

#include <QApplication>
#include <QStyle>

namespace recovery {

// Both icons come from the application style once, when the model is built.
LostFileModel::LostFileModel(QObject* parent)
    : QAbstractTableModel(parent), m_yes(QApplication::style()->standardIcon(QStyle::SP_DialogYesButton)),
      m_no(QApplication::style()->standardIcon(QStyle::SP_DialogNoButton))
{
}

void LostFileModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    // Views re-read the captions of all three columns.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void LostFileModel::setRows(LostFileRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void LostFileModel::setRow(int index, const LostFileRow& row)
{
    m_rows[index] = row;
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

int LostFileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LostFileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LostFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LostFileRow& row = m_rows[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case IdColumn:
            return row.id;
        case DriveColumn:
            return QString(row.drive);
        case FileNameColumn:
            return row.fileName;
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == IdColumn)
        return row.vaultPresent ? m_yes : m_no;
    // The same yes or no as text, for code that reads the model rather than the icon.
    if (role == Qt::UserRole && index.column() == IdColumn)
        return row.vaultPresent ? QStringLiteral("yes") : QStringLiteral("no");
    // The tooltip applies to every column, and only when a refusal is set.
    if (role == Qt::ToolTipRole && !row.refusal.isEmpty())
        return Translate(row.refusal);
    return {};
}

QVariant LostFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections without a caption fall back to the base class's default.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace recovery
