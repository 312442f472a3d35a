// Backup files are outside input: they may come from a drive root another user can write. Any
// bytes must load without a fault; a line that reads must scramble back to itself; and no row that
// passes the checks may name a target with a relative or empty name, off the drive table, or a
// vault file that is not a plain number.

#include "platform/DriveTable.h"
#include "recovery/BackupFileReader.h"
#include "recovery/DrivePath.h"
#include "recovery/LostFileRecovery.h"
#include "recovery/Scrambler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void checkLine(QByteArrayView line)
{
    const QString text = recovery::UnscrambleText(line, recovery::ScrambleStartKey);
    if (text.isEmpty())
        return;
    const QByteArray again = recovery::ScrambleText(text, recovery::ScrambleStartKey);
    if (again != line.first(line.size() & ~qsizetype(1)).toByteArray().toUpper())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto drives = std::make_shared<const platform::DriveTable>(
        platform::DriveTable::parse(QStringLiteral("C: /\nD: /srv/data\n\\\\server\\share /mnt/share\n")));
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : content.split('\n'))
        checkLine(QByteArrayView(line));
    const recovery::LostFileRecovery checker{recovery::RecoveryIo(drives)};
    for (const recovery::LostFileRow& row : recovery::BackupFileReader::readRows(content)) {
        if (row.fileName.isEmpty() || row.id.contains(u'\\'))
            std::abort();
        if (!checker.refusal(row).isEmpty())
            continue;
        const std::optional<recovery::DrivePath> target = recovery::DrivePath::parse(*drives, row.fileName);
        if (!target || target->names.isEmpty() || !drives->findLetter(row.drive.toUpper()))
            std::abort();
        for (const QString& name : target->names) {
            if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
                std::abort();
        }
        for (const QChar c : row.id) {
            if (c < u'0' || c > u'9')
                std::abort();
        }
    }
    return 0;
}
