/*
 * Walks a drive's vault folder depth-first through the platform file system and gathers each
 * file's backslash path and size. Folders only lead the walk deeper and get no entry of their own.
 */
#include "recovery/VaultListing.h"

#include "core/AppState.h"

#include <QLocale>

namespace recovery {

namespace {

// Deeper than any vault the program makes; a guard against a loop of folders.
constexpr int MaxDepth = 64;

void collect(platform::FileSystem& files, const QString& folder, int depth, QList<VaultFileEntry>& out)
{
    const std::optional<QList<platform::DirEntry>> entries = files.listDir(folder);
    // Depth is 0 at the vault folder itself, so folders down to 64 levels below it are read. A
    // folder that cannot be listed is skipped without notice.
    if (!entries || depth > MaxDepth)
        return;
    for (const platform::DirEntry& entry : *entries) {
        if (entry.name == u"." || entry.name == u"..")
            continue;
        const QString path = folder + u'\\' + entry.name;
        if (entry.isDir)
            collect(files, path, depth + 1, out);
        else
            out.append({path, VaultListing::FindFileSize(path)});
    }
}

} // namespace

QList<VaultFileEntry> VaultListing::list(QChar letter)
{
    platform::FileSystem& files = core::state().files();
    // The letter is upper-cased, so 'd' and 'D' name the same folder.
    const QString folder = QString(letter.toUpper()) + QStringLiteral(":\\") + core::VaultDirName;
    QList<VaultFileEntry> out;
    if (files.dirExists(folder))
        collect(files, folder, 0, out);
    return out;
}

qint64 VaultListing::FindFileSize(const QString& path)
{
    const std::optional<platform::FileMeta> meta = core::state().files().fileMeta(path);
    // The file's metadata is read again for each file, and a missing entry gives -1.
    return meta ? meta->size : -1;
}

QString VaultListing::FormatByteCount(qint64 n)
{
    // Uses the default locale, so the separator follows the user's settings.
    return QLocale().toString(n);
}

} // namespace recovery
