/*
 * Turns a backup file's bytes into rows: readRows splits the content into lines, readLine
 * unscrambles each one with the fixed start key, and rowOfRecord keeps only the records whose
 * right side ends in ".db". A file with a byte-order mark is decoded first and reduced to one byte
 * per UTF-16 unit. A file without one is split as raw bytes.
 */
#include "recovery/BackupFileReader.h"

#include "recovery/Scrambler.h"

#include <QStringDecoder>

namespace recovery {

namespace {

const QString Separator = QStringLiteral(">>>");
const QString VaultExtension = QStringLiteral(".db");

// The bytes of a file that begins with a byte-order mark, decoded, with every character beyond
// ASCII turned into a byte that is no hexadecimal digit (so its pair does not read).
QByteArray asciiOfMarkedText(const QByteArray& content, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(content);
    // The result holds one byte per UTF-16 unit, so a character outside the BMP leaves two bytes.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = text[i].unicode() < 0x80 ? char(text[i].unicode()) : '\0';
    return bytes;
}

} // namespace

std::optional<LostFileRow> BackupFileReader::rowOfRecord(const QString& record)
{
    const qsizetype at = record.indexOf(Separator);
    // Only the first ">>>" splits the record; any later one stays in the vault part.
    if (at < 0)
        return std::nullopt;
    const QString name = record.left(at);
    const QString vault = record.mid(at + Separator.size());
    // A record with an empty name, or with a vault part not ending in ".db" in any letter case,
    // gives no row.
    if (name.isEmpty() || vault.isEmpty() || !vault.endsWith(VaultExtension, Qt::CaseInsensitive))
        return std::nullopt;
    LostFileRow row;
    // The drive is taken here without any check; LostFileRecovery validates it later.
    row.drive = vault[0];
    // With no backslash, lastIndexOf gives -1, so the whole vault part is the name.
    const QString vaultName = vault.mid(vault.lastIndexOf(u'\\') + 1);
    // The id ends at the first ".db" in the name: "D:\V\123.db" gives "123".
    row.id = vaultName.left(vaultName.indexOf(VaultExtension, 0, Qt::CaseInsensitive));
    row.fileName = name;
    return row;
}

std::optional<LostFileRow> BackupFileReader::readLine(QByteArrayView line)
{
    return rowOfRecord(UnscrambleText(line, ScrambleStartKey));
}

LostFileRows BackupFileReader::readRows(const QByteArray& content)
{
    QByteArray marked;
    if (const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(content))
        marked = asciiOfMarkedText(content, *encoding);
    // Without a mark, marked stays null and the raw bytes are split.
    const QByteArrayView bytes = marked.isNull() ? QByteArrayView(content) : QByteArrayView(marked);
    LostFileRows rows;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (std::optional<LostFileRow> row = readLine(bytes.sliced(start, end - start)))
            rows.append(std::move(*row));
        // CR LF counts as one break. For "a\r\nb", end stops at 1 and start moves to 3. A final
        // break starts no empty line, since the loop stops once start reaches size.
        start = end + (end + 1 < size && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return rows;
}

} // namespace recovery
