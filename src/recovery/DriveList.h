#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace recovery {

struct ReadyDrive
{
    QChar letter;
    QString label; // upper case; empty when the drive has none
};

// The drives a window offers: every logical drive that answers a size query, with its label.
class DriveList
{
public:
    // In letter order; drives that are not ready are left out.
    static QList<ReadyDrive> ListReadyDrives();
    // The drive answers a size query (never with a system error box).
    static bool IsDriveReady(QChar letter);
    // The volume label in upper case, by the user's locale; empty when it cannot be read.
    static QString ReadVolumeLabel(QChar letter);
    // "D: [DATA]", "E: []".
    static QString entryText(const ReadyDrive& drive);
    // One entry text per ready drive.
    static QStringList GetDriveLetters();
};

} // namespace recovery
