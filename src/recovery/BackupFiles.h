#pragma once

#include "recovery/LostFileRow.h"

#include <QString>
#include <QStringList>

namespace recovery {

// The recovery window's work on backup files and rows, apart from the window.
class BackupFiles
{
public:
    // The largest backup file that is read; far above what any store writes (a few bytes a record).
    static constexpr qint64 MaxBackupSize = qint64(256) << 20;

    // The backup files (*.bak, any letter case) of a folder given with a trailing backslash, as
    // folder + name, in name order: the exit backups' names are their times, so the newest is last.
    static QStringList filesInFolder(const QString& folder);
    // The rows of a backup file (an entry of the window's list), each checked and with its vault
    // state; none when the file cannot be read.
    static LostFileRows load(const QString& entry);
    // The list entry of a chosen native file: its Windows-form path, or the native path when no
    // drive holds it.
    static QString listEntry(const QString& nativePath);
    // The native folder of an entry whose file exists; empty when it does not.
    static QString existingNativeFolder(const QString& entry);
    // Moves a row to another drive letter: its Drive and the first character of its Filename.
    static void changeDrive(LostFileRow& row, QChar letter);
    // The text without spaces and control characters at either end.
    static QString trimmed(const QString& text);
};

} // namespace recovery
