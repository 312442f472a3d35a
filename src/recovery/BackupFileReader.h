#pragma once

#include "recovery/LostFileRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace recovery {

// Reads a backup file back: every line is unscrambled, and the records of locked files (a name,
// ">>>", a vault path ending in ".db") become rows. Key records, folder and drive records, listed
// but unlocked files and lines that do not read are skipped. A backup file is outside input: the
// rows say only what the file says; LostFileRecovery checks them before anything is written.
class BackupFileReader
{
public:
    // The row of one scrambled line, if it records a locked file.
    static std::optional<LostFileRow> readLine(QByteArrayView line);
    // The rows of a whole file's bytes. Lines end in CR LF, CR or LF; a byte-order mark, when there
    // is one, decides the encoding.
    static LostFileRows readRows(const QByteArray& content);
    // The row of a record text (unscrambled), if it records a locked file.
    static std::optional<LostFileRow> rowOfRecord(const QString& record);
};

} // namespace recovery
