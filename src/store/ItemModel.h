#pragma once

#include "store/ItemRow.h"

#include <QAbstractTableModel>

namespace store {

// The rows of the main list: path, status and kind, with a check mark on the first column.
// Lives on the GUI thread; workers read a snapshot (rows()) and change a row's status only through
// a call on the GUI thread.
class ItemModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { PathColumn, StatusColumn, KindColumn, ColumnCount };

    explicit ItemModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ItemRows& rows() const { return m_rows; }
    const ItemRow& row(int i) const { return m_rows.at(i); }
    void setRows(const ItemRows& rows);
    void appendRow(const ItemRow& row);
    void removeRow(int i);
    void setStatus(int i, const QString& status);
    void setChecked(int i, bool checked);
    void setSelected(int i, bool selected);
    // Column captions (translated by the caller).
    void setHeaders(const QStringList& headers);

private:
    ItemRows m_rows;
    QStringList m_headers;
};

} // namespace store
