#pragma once

#include <QList>
#include <QString>

namespace recovery {

// One locked file that a backup records: its vault number, the drive of its vault and the path it
// was locked from. The vault file is rebuilt from the row: Drive + ":\BRVLNFLDRHD\" + ID + ".db".
struct LostFileRow
{
    QString id;       // "17"
    QChar drive;      // 'D'
    QString fileName; // "D:\Photos\a.jpg"
    // Set when the vault holds content for the row (the file ID.db, or its encrypted pieces).
    bool vaultPresent = false;
    // Why the row cannot be recovered (an English text); empty when it can be tried.
    QString refusal;
};

using LostFileRows = QList<LostFileRow>;

} // namespace recovery
