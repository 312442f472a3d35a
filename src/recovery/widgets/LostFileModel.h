#pragma once

#include "recovery/LostFileRow.h"

#include <QAbstractTableModel>
#include <QIcon>

namespace recovery {

// The lost-file list of the recovery window: ID, Drive, Filename, with the "yes" image when the
// vault holds the row's content and "no" when it does not (or the row cannot be recovered).
class LostFileModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { IdColumn, DriveColumn, FileNameColumn, ColumnCount };

    explicit LostFileModel(QObject* parent = nullptr);

    void setHeaders(const QStringList& headers);
    void setRows(LostFileRows rows);
    const LostFileRows& rows() const { return m_rows; }
    const LostFileRow& row(int index) const { return m_rows[index]; }
    // Replaces one row (after a drive-letter change).
    void setRow(int index, const LostFileRow& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    LostFileRows m_rows;
    QStringList m_headers;
    QIcon m_yes;
    QIcon m_no;
};

} // namespace recovery
