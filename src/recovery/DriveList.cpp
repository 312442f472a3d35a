/*
 * Lists the platform's logical drives that pass its readiness test, reads their labels, and
 * formats each drive as an entry text for the window.
 */
#include "recovery/DriveList.h"

#include "core/AppState.h"

#include <QLocale>

namespace recovery {

namespace {

QString driveName(QChar letter)
{
    // "d" becomes "D:", the form the volume queries take.
    return QString(letter.toUpper()) + u':';
}

} // namespace

QList<ReadyDrive> DriveList::ListReadyDrives()
{
    QList<ReadyDrive> drives;
    for (const QString& drive : core::state().platform->volumes->logicalDrives()) {
        if (drive.isEmpty())
            continue;
        // Only the first character of each drive string is used, and its case is kept as it is in
        // the entry text.
        const QChar letter = drive[0];
        if (IsDriveReady(letter))
            drives.append({letter, ReadVolumeLabel(letter)});
    }
    return drives;
}

bool DriveList::IsDriveReady(QChar letter)
{
    // The platform's readiness test is a size query; it brings up no box of its own.
    return core::state().platform->volumes->isReady(driveName(letter));
}

QString DriveList::ReadVolumeLabel(QChar letter)
{
    // The label is upper-cased by the default QLocale, not by a fixed rule.
    return QLocale().toUpper(core::state().platform->volumes->label(driveName(letter)));
}

QString DriveList::entryText(const ReadyDrive& drive)
{
    return QString(drive.letter) + QStringLiteral(": [") + drive.label + u']';
}

QStringList DriveList::GetDriveLetters()
{
    QStringList entries;
    for (const ReadyDrive& drive : ListReadyDrives())
        entries.append(entryText(drive));
    return entries;
}

} // namespace recovery
