/*
 * Adds files and folders to the item list after a chain of checks. These cover a length limit, the
 * system drive, refused folders and excluded files, exact duplicates, and names that differ only
 * in letter case from a listed or recorded item. Folders are measured first, and a notice is shown
 * when they hold many files. Each item is written to the registry store before its row is appended
 * to the model. The enumerating calls fill CollectedPaths and then add each collected path. The
 * hooks report progress, and enter and leave keep a depth count so nested work reports working
 * only once.
 */
#include "list/AddItems.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Translation.h"
#include "engine/VaultRules.h"
#include "platform/CaseFold.h"
#include "platform/WinPath.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"

#include <QElapsedTimer>

namespace list {

namespace {

// Paragraphs in messages are split by CR; two in a row give a blank line.
const QString CR = QStringLiteral("\r");

QString tr(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// Without a dialogs service the warning is dropped.
void warn(const QString& text)
{
    if (core::Dialogs* d = core::state().dialogs)
        d->messageBox(text, tr("Warning"), core::MsgIcon::Warning, core::Ok);
}

QString paragraphRefusal(const char* label, const QString& path)
{
    // Gives "<label> <path>", a blank line, then the translated "Not applicable!".
    return tr(label) + u' ' + path + CR + CR + tr("Not applicable!");
}

// The refusal of a name that the store already holds in other letter case (or locked).
QString caseTwinText(const QString& path, const QString& listed, bool folder)
{
    return tr(folder ? "Folder:" : "Filename:") + u' ' + path + CR + CR +
           tr("An item of the same name in other letter case is already listed:") + u' ' + listed + CR + CR +
           tr("Not applicable!");
}

// Blanks and control characters at both ends go.
QString trimmedPath(const QString& path)
{
    // "<= u' '" catches the space and every control character below it. "  D:\x\t" gives "D:\x".
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) <= u' ')
        ++begin;
    while (end > begin && path.at(end - 1) <= u' ')
        --end;
    return path.mid(begin, end - begin);
}

QString withoutOneTrailingBackslash(const QString& path)
{
    // Only one backslash goes: "D:\a\\" becomes "D:\a\", and a drive root "D:\" becomes "D:".
    return path.endsWith(winpath::Sep) ? path.chopped(1) : path;
}

// Lives only during MeasureFolder; files and repaint are references to the caller's objects.
struct MeasureWalk
{
    platform::FileSystem& files;
    const std::function<void()>& repaint;
    QElapsedTimer sinceRepaint;
    FolderMeasure m;
};

void measureInto(MeasureWalk& walk, const QString& path)
{
    // Repaints at most once per interval. The check runs on entering each folder, so one huge
    // folder is listed without a repaint.
    if (walk.repaint && walk.sinceRepaint.elapsed() >= AddItems::RepaintIntervalMs) {
        walk.repaint();
        walk.sinceRepaint.restart();
    }
    // An unreadable folder adds nothing and raises no error.
    const auto entries = walk.files.listDir(path, true);
    if (!entries)
        return;
    const QString base = winpath::includeTrailingBackslash(path);
    for (const platform::DirEntry& e : *entries) {
        if (!e.isDir) {
            ++walk.m.files;
            walk.m.bytes += e.size;
        } else if (e.name != u"." && e.name != u"..") {
            measureInto(walk, base + e.name);
        }
    }
}

} // namespace

// The model is held by reference and must outlive this object.
AddItems::AddItems(store::ItemModel& model) : m_model(model) {}

void AddItems::processEvents() const
{
    if (m_hooks.processEvents)
        m_hooks.processEvents();
}

void AddItems::searching(bool busy) const
{
    if (m_hooks.searching)
        m_hooks.searching(busy);
}

void AddItems::enter()
{
    // Only the outermost enter reports working, since a folder added during an enumeration enters
    // again. Every enter must be paired with a leave.
    if (m_depth++ == 0 && m_hooks.working)
        m_hooks.working(true);
}

void AddItems::leave()
{
    if (--m_depth == 0 && m_hooks.working)
        m_hooks.working(false);
}

QStringList AddItems::refusedFolders(const QString& path)
{
    const core::AppState& s = core::state();
    // Lower-cased here, and every entry is lowered below, so the lookup against path.toLower()
    // ignores letter case.
    const QString drive = winpath::drivePart(path).toLower();
    QStringList table{drive + u'\\' + core::VaultDirName,
                      drive + QStringLiteral("\\$recycle.bin"),
                      drive + QStringLiteral("\\recycler"),
                      drive + QStringLiteral("\\recycled"),
                      drive + QStringLiteral("\\system volume information"),
                      QStringLiteral("c:\\users"),
                      QStringLiteral("c:\\documents and settings"),
                      QStringLiteral("c:\\program files")};
    // Without a platform service only the fixed table applies.
    if (s.platform) {
        const platform::KnownFolders& f = s.platform->folders;
        for (const QString& known : {f.windows, f.documents, f.desktop, f.system, f.systemX86, f.profile,
                                     f.commonAppData, f.programFiles, f.programFilesX86})
            table.append(known);
        table.append(f.systemTrees);
    }
    // A known folder the system does not resolve matches no path.
    table.removeAll(QString());
    for (QString& entry : table)
        entry = winpath::excludeTrailingBackslash(entry).toLower();
    return table;
}

QString AddItems::refusal(const QString& path)
{
    // Checked first; the length is counted in UTF-16 units.
    if (path.size() > PathLimit)
        return paragraphRefusal("Filename:", path);
    const core::AppState& s = core::state();
    if (s.platform) {
        const platform::KnownFolders& f = s.platform->folders;
        // The Windows folder's drive is preferred, with systemDrive used when that folder is
        // unknown. Only the bare drive, such as "C:" after Ekle removes the backslash, matches,
        // and its message is one line.
        const QString systemDrive = winpath::drivePart(f.windows.isEmpty() ? f.systemDrive : f.windows);
        if (!systemDrive.isEmpty() && path.compare(systemDrive, Qt::CaseInsensitive) == 0)
            return tr("Drive:") + u' ' + path + u' ' + tr("Not applicable!");
    }
    // The table is rebuilt on each call.
    if (refusedFolders(path).contains(path.toLower()))
        return paragraphRefusal("Folder:", path);
    if (engine::IsExcludedFile(path))
        return paragraphRefusal("Filename:", path);
    // An empty text means the path is accepted.
    return {};
}

QString AddItems::caseTwinRefusal(const QString& path, bool folder) const
{
    // On Linux D:\Photos and D:\photos are two folders, but the store holds one name for both: the
    // second would overwrite the first one's record, and deleting it would delete the other's.
    const QString kindText = folder ? store::folderKindText() : store::fileKindText();
    // Only rows of the same kind are compared. A row with exactly this path is skipped here
    // because isDuplicate handles it silently.
    const QString folded = platform::caseFold(path);
    for (const store::ItemRow& row : m_model.rows()) {
        if (row.kind == kindText && row.path != path && platform::caseFold(row.path) == folded)
            return caseTwinText(path, row.path, folder);
    }
    return {};
}

bool AddItems::isDuplicate(const QString& path, const QString& kindText) const
{
    // Case-sensitive and kind-specific: a file and a folder of the same path are not duplicates.
    for (const store::ItemRow& row : m_model.rows()) {
        if (row.path == path && row.kind == kindText)
            return true;
    }
    return false;
}

void AddItems::Ekle(const QString& isim, const QString& tip)
{
    // Every check below sees the path without one trailing backslash.
    const QString path = withoutOneTrailingBackslash(isim);
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        warn(refused);
        return;
    }
    // Any kind other than KindFolder is handled as a file.
    const bool folder = tip == store::KindFolder;
    const QString kindText = folder ? store::folderKindText() : store::fileKindText();
    // An exact duplicate is ignored without a warning.
    if (isDuplicate(path, kindText))
        return;
    const QString twin = caseTwinRefusal(path, folder);
    if (!twin.isEmpty()) {
        warn(twin);
        return;
    }
    if (folder) {
        enter();
        // Measuring sits inside enter and leave so the working hook spans it. It happens before
        // the store is written, even when the write then fails.
        const FolderMeasure m = MeasureFolder(path, m_hooks.repaint);
        leave();
        // Above LargeFolderFiles the user is only informed; the folder is still added.
        if (m.files > LargeFolderFiles) {
            const QString text = tr("Folder:") + u' ' + path + CR + CR + tr("Folder Size:") + u' ' +
                                 FormatSize(m.bytes) + CR + tr("Number of Files:") + u' ' +
                                 QString::number(m.files) + CR + CR +
                                 tr("Lock and Unlock processes may take some time.");
            if (core::Dialogs* d = core::state().dialogs)
                d->messageBox(text, tr("Information"), core::MsgIcon::Information, core::Ok);
        }
    }
    // The record goes first: a row that the store does not hold would be gone at the next start.
    core::AppState& s = core::state();
    const QString key =
        store::ItemStore::keyPath(s.AppKeyPath(), folder ? store::keys::Folders : store::keys::Files);
    const auto notRecorded = [&](const QString& detail) {
        if (core::Dialogs* d = s.dialogs)
            d->messageBox(tr("The item could not be recorded:") + u' ' + path +
                              (detail.isEmpty() ? QString() : CR + CR + detail),
                          tr("ERROR"), core::MsgIcon::Error, core::Ok);
    };
    // Without a registry no row is added, because a row without a record would be lost.
    if (!s.AppRegistry) {
        notRecorded(QString());
        return;
    }
    // What the store holds under this name now (another copy of the program shares it): a record of
    // another letter case is another item's, and a locked record is never written over.
    const platform::ReadResult<platform::RegValue> held = s.AppRegistry->readValueAt(key, path);
    // A failed read stops the add and shows the store's error text.
    if (held.isFailed()) {
        notRecorded(held.errorText());
        return;
    }
    // The warning names the stored name. A record found with this exact name and empty data passes
    // and is written again.
    if (held.isFound() && (held.value().name != path || !held.value().data.isEmpty())) {
        warn(caseTwinText(path, held.value().name, folder));
        return;
    }
    // The key is created when missing. The path becomes a value name with empty data, which the
    // check above reads as not locked.
    if (!s.AppRegistry->openKey(key, true) || !s.AppRegistry->writeString(path, QString())) {
        notRecorded(s.AppRegistry->store().lastErrorText());
        return;
    }
    // Appended only after a successful write.
    m_model.appendRow(store::ItemRow{path, store::unlockedText(), kindText, true, false});
}

void AddItems::AddMyFolder(const QString& myfoldername)
{
    // A name of only blanks and control characters is ignored. LastFolder keeps the untrimmed
    // name.
    if (trimmedPath(myfoldername).isEmpty())
        return;
    LastFolder = withoutOneTrailingBackslash(myfoldername);
    Ekle(LastFolder, store::KindFolder);
}

// Shared frame for both enumerations. Nothing returns between enter and leave or between the two
// searching calls, so each pair always completes.
void AddItems::enumerate(const QString& klasor, const std::function<void()>& collect,
                         const std::function<void(const QString&)>& add)
{
    if (trimmedPath(klasor).isEmpty())
        return;
    enter();
    searching(true);
    processEvents();
    LastFolder = klasor;
    CollectedPaths.clear();
    collect();
    // Adding may move LastFolder on; walk a copy of the list.
    const QStringList collected = CollectedPaths;
    for (const QString& path : collected)
        add(path);
    searching(false);
    leave();
}

void AddItems::KlasordekiDosyalarEkle1(const QString& klasor)
{
    // Only files directly inside klasor are collected; AddAllFilesInDir2 does not recurse.
    enumerate(
        klasor, [&] { AddAllFilesInDir2(klasor); },
        [&](const QString& path) { Ekle(path, store::KindFile); });
}

void AddItems::AltKlasorlerEkle1(const QString& klasor)
{
    // The chosen folder itself is collected too, through its own "." entry; it is not added.
    const QString self = winpath::includeTrailingBackslash(klasor);
    // Depth 1 collects klasor through its "." entry and lists each subfolder at depth 2, which
    // collects that subfolder but goes no deeper. The result is klasor plus its direct subfolders.
    // A folder whose listing has no "." entry is not collected.
    enumerate(
        klasor, [&] { AddAllFoldersInDir(klasor, 1); },
        [&](const QString& path) {
            if (path != self)
                AddMyFolder(path);
        });
}

void AddItems::AddAllFilesInDir2(const QString& dirName)
{
    // An excluded folder, such as a recycle bin or the vault at a drive root, yields no files.
    if (engine::IsExcludedFolder(dirName))
        return;
    const auto entries = core::state().files().listDir(dirName);
    if (!entries)
        return;
    const QString base = winpath::includeTrailingBackslash(dirName);
    for (const platform::DirEntry& e : *entries) {
        if (e.isDir)
            continue;
        const QString path = base + e.name;
        // Excluded files are skipped silently here rather than warned about one by one in Ekle.
        if (!engine::IsExcludedFile(path))
            CollectedPaths.append(path);
    }
}

void AddItems::AddAllFoldersInDir(const QString& dirName, int derinlik)
{
    const auto entries = core::state().files().listDir(dirName);
    if (!entries)
        return;
    const QString base = winpath::includeTrailingBackslash(dirName);
    for (const platform::DirEntry& e : *entries) {
        if (!e.isDir || e.name == u"..")
            continue;
        if (e.name == u".") {
            CollectedPaths.append(base);
            // Gives the window a turn after each collected folder.
            processEvents();
        } else if (derinlik == 1) {
            AddAllFoldersInDir(base + e.name, 2);
        }
    }
}

void AddItems::addDropped(const QStringList& names)
{
    for (const QString& name : names) {
        // A longer name does not fit the drop's buffer; cut short it could name another place.
        if (name.size() > DropNameLimit) {
            // The warning shows only the first DropNameLimit characters.
            warn(paragraphRefusal("Filename:", name.left(DropNameLimit)));
            continue;
        }
        // A name that is not an existing folder is added as a file, including one that does not
        // exist at all.
        const bool folder = core::state().files().dirExists(name);
        Ekle(name, folder ? store::KindFolder : store::KindFile);
    }
}

void AddItems::refuseOutsideDrives(const QString& nativePath, bool folder)
{
    warn(paragraphRefusal(folder ? "Folder:" : "Filename:", nativePath));
}

FolderMeasure AddItems::MeasureFolder(const QString& path, const std::function<void()>& repaint)
{
    // The timer starts now, so the first repaint waits a full interval.
    MeasureWalk walk{core::state().files(), repaint, {}, {}};
    walk.sinceRepaint.start();
    measureInto(walk, path);
    return walk.m;
}

QString AddItems::FormatSize(qint64 n)
{
    // Binary units with integer division: 1536 gives "1 KB" and 1048575 gives "1023 KB". From one
    // PB up the bare number is returned without a unit, and a negative n gives "<n> B".
    constexpr qint64 KB = 1024;
    constexpr qint64 MB = KB * 1024;
    constexpr qint64 GB = MB * 1024;
    constexpr qint64 TB = GB * 1024;
    constexpr qint64 PB = TB * 1024;
    if (n < KB)
        return QString::number(n) + QStringLiteral(" B");
    if (n < MB)
        return QString::number(n / KB) + QStringLiteral(" KB");
    if (n < GB)
        return QString::number(n / MB) + QStringLiteral(" MB");
    if (n < TB)
        return QString::number(n / GB) + QStringLiteral(" GB");
    if (n < PB)
        return QString::number(n / TB) + QStringLiteral(" TB");
    return QString::number(n);
}

} // namespace list
