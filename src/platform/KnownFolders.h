#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folders the shell knows by name, as Windows-form paths (empty when no drive holds them).
struct KnownFolders
{
    QString userAppData;     // the user's application-data folder, without a trailing backslash
    QString profile;         // the user's home
    QString documents;
    QString desktop;
    QString windows;         // the operating system's own tree
    QString system;
    QString systemX86;
    QString programFiles;
    QString programFilesX86;
    QString commonAppData;
    QString systemDrive;     // "C:" on most machines
    // Further host trees that are never locked or added (Linux: /proc, /sys, /dev, /run, the
    // machine folder, ...), as Windows-form paths.
    QStringList systemTrees;
};

} // namespace platform
