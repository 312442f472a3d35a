#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class DriveTable;
struct DriveEntry;
} // namespace platform

namespace recovery {

// A Windows-form path that names a place on a drive of the drive table, taken apart into the
// drive and the names below its root. Paths from records and backup files are outside input: only
// a plain "X:\name\name" form passes, with every name a real name (no "", ".", "..", no "/" or ":"
// in it), on a drive letter the table holds. Shares and the "\\?\" form are refused.
struct DrivePath
{
    QString drive;     // "D:"
    QStringList names; // below the drive's root; empty for the root itself

    // The path, or empty with *why set to the reason (an English text) it is refused.
    static std::optional<DrivePath> parse(const platform::DriveTable& drives, const QString& path,
                                          QString* why = nullptr);
    // A folder path with a trailing backslash ("C:\Users\me\") is read as the folder itself.
    static std::optional<DrivePath> parseFolder(const platform::DriveTable& drives, const QString& path,
                                                QString* why = nullptr);

    QString toWindows() const;
    DrivePath parent() const;
    DrivePath child(const QString& name) const;
    QString leaf() const { return names.isEmpty() ? QString() : names.last(); }
};

} // namespace recovery
