/*
 * Helpers behind the recovery window. They list the backup files of a folder, load a backup and
 * check its rows, map between native and Windows-form paths, move a row to another drive and trim
 * text. Reads go through the application state's file system and through a RecoveryIo built from
 * it.
 */
#include "recovery/BackupFiles.h"

#include "core/AppState.h"
#include "platform/WinPath.h"
#include "recovery/BackupFileReader.h"
#include "recovery/DrivePath.h"
#include "recovery/LostFileRecovery.h"
#include "recovery/RecoveryIo.h"

#include <algorithm>

namespace recovery {

QStringList BackupFiles::filesInFolder(const QString& folder)
{
    const std::optional<QList<platform::DirEntry>> entries = core::state().files().listDir(folder);
    QStringList names;
    // A folder that cannot be listed gives an empty list.
    if (entries) {
        for (const platform::DirEntry& entry : *entries) {
            if (!entry.isDir && entry.name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive))
                names.append(entry.name);
        }
    }
    // The names are sorted before the folder is prepended, so only the names decide the order.
    // QString's order compares code units and is case-sensitive.
    std::sort(names.begin(), names.end());
    const QString prefix = winpath::includeTrailingBackslash(folder);
    for (QString& name : names)
        name.prepend(prefix);
    return names;
}

LostFileRows BackupFiles::load(const QString& entry)
{
    RecoveryIo io = RecoveryIo::forState();
    const std::optional<DrivePath> file = DrivePath::parse(io.drives(), entry);
    if (!file)
        return {};
    // A file above MaxBackupSize, or one that cannot be read, gives no rows.
    const std::optional<QByteArray> content = io.readFile(*file, MaxBackupSize, nullptr);
    if (!content)
        return {};
    LostFileRows rows = BackupFileReader::readRows(*content);
    // The checker takes io after its last use here and gets no content key. inspect only sets each
    // row's refusal and vault state.
    LostFileRecovery checker(std::move(io));
    for (LostFileRow& row : rows)
        checker.inspect(row);
    return rows;
}

QString BackupFiles::listEntry(const QString& nativePath)
{
    const QString windows = core::state().files().windowsPath(nativePath);
    // An empty Windows path means no drive holds the file.
    return windows.isEmpty() ? nativePath : windows;
}

QString BackupFiles::existingNativeFolder(const QString& entry)
{
    platform::FileSystem& files = core::state().files();
    if (!files.fileExists(entry))
        return {};
    // The folder is the entry's file path without its trailing backslash, turned into its native
    // form.
    return files.nativePath(winpath::excludeTrailingBackslash(winpath::filePath(entry)));
}

void BackupFiles::changeDrive(LostFileRow& row, QChar letter)
{
    row.drive = letter;
    // The rest of the file name is kept as it is; an empty name becomes the letter alone.
    row.fileName = QString(letter) + row.fileName.mid(1);
}

QString BackupFiles::trimmed(const QString& text)
{
    // Only ASCII space, C0 controls and DEL count as blank. Other Unicode spaces, such as U+00A0,
    // are kept.
    const auto blank = [](QChar c) { return c == u' ' || c.unicode() < 0x20 || c.unicode() == 0x7F; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace recovery
