/*
 * Builds the registry backup text and writes it through RecoveryIo, then spreads exit backups
 * beside each vault. backupContent collects the subkeys below the program's key depth first and
 * emits a scrambled line for each key header and each string value; BackupRegistryToFile writes
 * that text, replacing any earlier file. BackupOnExit writes it as the invoking user, then
 * CopyBackupToBackupDirs reads it back and copies it to each drive's backup folder;
 * ClearBackupDirs removes backup folders of drives that have no vault folder any more.
 */
#include "recovery/RegistryBackup.h"

#include "core/AppState.h"
#include "engine/VaultRules.h"
#include "platform/InvokingUser.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"
#include "recovery/BackupFiles.h"
#include "recovery/DrivePath.h"
#include "recovery/RecoveryIo.h"
#include "recovery/Scrambler.h"

namespace recovery {

namespace {

// Every line, the last one too, ends with CR LF.
const QByteArray LineEnd = QByteArrayLiteral("\r\n");
const QString Separator = QStringLiteral(">>>");

// Each record is scrambled by itself, starting from ScrambleStartKey each time; the line end is
// added unscrambled.
void appendLine(QByteArray& out, const QString& record)
{
    out += ScrambleText(record, ScrambleStartKey);
    out += LineEnd;
}

// The folder of a drive's vault or backup ("D:\BRVLNFLDRHD").
DrivePath rootFolder(const QString& drive, const QString& name)
{
    return DrivePath{drive, {name}};
}

} // namespace

bool RegistryBackup::CollectSubkeys(platform::RegistryStore& root, const QString& keyPath, QStringList& list,
                                    QString* error)
{
    // The store takes paths without the leading backslash while the list keeps it: "\Software\A"
    // is read as "Software\A" and its child "B" is listed as "\Software\A\B".
    const QString storePath = keyPath.startsWith(u'\\') ? keyPath.mid(1) : keyPath;
    // A key that could not be listed is no empty key: a backup without it would pass for whole.
    const platform::ReadResult<QStringList> names = root.readSubKeys(storePath);
    if (names.isFailed()) {
        if (error)
            *error = names.errorText();
        return false;
    }
    // Depth first: each child is appended before its own subkeys, and the first failure anywhere
    // stops the whole collection.
    for (const QString& name : names.valueOr({})) {
        const QString child = keyPath + u'\\' + name;
        list.append(child);
        if (!CollectSubkeys(root, child, list, error))
            return false;
    }
    return true;
}

std::optional<QByteArray> RegistryBackup::backupContent(platform::RegistryStore& root,
                                                        const QString& appKeyPath, QString* error)
{
    QStringList keys;
    // Only keys below appKeyPath are listed, so values on appKeyPath itself are not written.
    if (!CollectSubkeys(root, appKeyPath, keys, error))
        return std::nullopt;
    QByteArray out;
    for (const QString& key : std::as_const(keys)) {
        appendLine(out, u'[' + key + u']');
        // mid(1) drops the first character, the leading backslash the listed path carries.
        const platform::ReadResult<QList<platform::RegValue>> values = root.readValues(key.mid(1));
        if (values.isFailed()) {
            if (error)
                *error = values.errorText();
            return std::nullopt;
        }
        for (const platform::RegValue& value : values.valueOr({})) {
            // Any type other than a string or expandable string fails the whole backup rather than
            // leaving a value out.
            if (value.type != platform::RegType::String && value.type != platform::RegType::ExpandString) {
                if (error)
                    *error = QStringLiteral("Invalid data type for '%1'").arg(value.name);
                return std::nullopt;
            }
            // A value line is the name, ">>>" and the data read as UTF-8, e.g.
            // "Path>>>D:\Photos\a.jpg".
            appendLine(out, value.name + Separator + QString::fromUtf8(value.data));
        }
    }
    return out;
}

BackupOutcome RegistryBackup::BackupRegistryToFile(const QString& fileName, bool listHasRows)
{
    // Failed until a write succeeds; file always carries the name tried.
    BackupOutcome outcome{BackupOutcome::Kind::Failed, {}, fileName};
    // An empty list writes nothing, so no earlier file of that name is replaced by an empty
    // backup.
    if (!listHasRows) {
        outcome.kind = BackupOutcome::Kind::NothingToSave;
        return outcome;
    }
    const core::AppState& s = core::state();
    if (!s.platform->registry) {
        outcome.error = s.platform->registryError;
        return outcome;
    }
    const std::optional<QByteArray> content =
        backupContent(*s.platform->registry, s.AppKeyPath(), &outcome.error);
    if (!content)
        return outcome;
    const RecoveryIo io = RecoveryIo::forState();
    const std::optional<DrivePath> target = DrivePath::parse(io.drives(), fileName, &outcome.error);
    if (!target)
        return outcome;
    // replace is true: an earlier file of the name is replaced whole.
    if (io.writeFile(*target, *content, true, &outcome.error))
        outcome.kind = BackupOutcome::Kind::Written;
    return outcome;
}

QString RegistryBackup::exitBackupName(const QDateTime& localTime)
{
    // hh-mm-ss pads each field to two digits, so 9:05:03 ends the name in "09-05-03.bak".
    return localTime.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QStringLiteral(".bak");
}

BackupOutcome RegistryBackup::BackupOnExit(const QStringList& rowPaths, const QDateTime& localTime)
{
    const QString fileName = core::state().AppDataDir + exitBackupName(localTime);
    BackupOutcome outcome;
    {
        // The application folder is the user's: so is the file made there. The copies beside the
        // vaults stay the program's own.
        const platform::ActAsInvokingUser asUser;
        outcome = BackupRegistryToFile(fileName, !rowPaths.isEmpty());
    }
    // Copies are made only after the backup was written, and read back from that file.
    if (outcome.written())
        CopyBackupToBackupDirs(fileName, rowPaths);
    return outcome;
}

void RegistryBackup::CopyBackupToBackupDirs(const QString& fileName, const QStringList& rowPaths)
{
    const RecoveryIo io = RecoveryIo::forState();
    const std::optional<DrivePath> source = DrivePath::parse(io.drives(), fileName);
    if (!source)
        return;
    // The source is read whole, up to BackupFiles::MaxBackupSize; any failure here is silent.
    const std::optional<QByteArray> content = io.readFile(*source, BackupFiles::MaxBackupSize, nullptr);
    if (!content)
        return;
    for (const QString& drive : distinctDrives(rowPaths)) {
        const DrivePath backup = rootFolder(drive, core::BackupDirName);
        // A drive gets a copy only when its vault folder is the program's own; its backup folder
        // is made if missing and must pass the same ownership check.
        if (!io.isOwnFolder(rootFolder(drive, core::VaultDirName), false, nullptr) ||
            !io.isOwnFolder(backup, true, nullptr))
            continue;
        (void)engine::HideFolder(backup.toWindows());
        (void)io.writeFile(backup.child(source->leaf()), *content, false, nullptr);
    }
}

void RegistryBackup::ClearBackupDirs(const QStringList& rowPaths)
{
    const RecoveryIo io = RecoveryIo::forState();
    for (const QString& drive : distinctDrives(rowPaths)) {
        // Passed over: a drive that cannot be reached, which would otherwise look like one without
        // a vault, and a drive where any entry still holds the vault folder's name.
        if (!io.entryExists(DrivePath{drive, {}}) || io.entryExists(rootFolder(drive, core::VaultDirName)))
            continue;
        // Only a backup folder of the program's own goes; whatever else carries the name stays.
        const DrivePath backup = rootFolder(drive, core::BackupDirName);
        if (io.isOwnFolder(backup, false, nullptr))
            (void)io.removeTree(backup, nullptr);
    }
}

QStringList RegistryBackup::distinctDrives(const QStringList& rowPaths)
{
    QStringList drives;
    for (const QString& path : rowPaths) {
        const QString drive = winpath::drivePart(path).toUpper();
        // Shares and paths without a drive have no backup folder of their own here.
        if (drive.size() == 2 && drive[1] == u':' && !drives.contains(drive))
            drives.append(drive);
    }
    return drives;
}

} // namespace recovery
