#pragma once

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/RegistryStore.h"
#include "platform/Volumes.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// The services of the operating system the program stands on, for one machine folder.
struct Platform
{
    QString machineDir;
    std::shared_ptr<DriveTable> drives;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<Volumes> volumes;
    std::shared_ptr<RegistryStore> registry; // null when the registry could not be opened
    // Why it could not be opened (for writing, when registryReadOnly).
    QString registryError;
    // The database could not be opened for writing but could be for reading: every write fails.
    bool registryReadOnly = false;
    KnownFolders folders;
    // What went wrong while the platform was set up and the user should know (a bad drive table line).
    QStringList warnings;

    // The machine folder of this run: $MURKVANE_MACHINE_DIR, else the system's default for the user.
    static QString defaultMachineDir(const QString& companyName, const QString& productName);
    // Sets up every service for the machine folder (created when missing).
    static std::unique_ptr<Platform> open(const QString& machineDir);
    // The registry database of a machine folder.
    static QString registryFile(const QString& machineDir);
    // A registry database file (":memory:" for one that lives only as long as the process).
    static std::shared_ptr<RegistryStore> openRegistry(const QString& file, QString* error);
    // The full path of the running program file (host form).
    static QString programFile();
};

} // namespace platform
