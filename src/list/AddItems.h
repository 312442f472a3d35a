#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace store {
class ItemModel;
}

namespace list {

// The byte total and the file count of a folder tree.
struct FolderMeasure
{
    qint64 bytes = 0;
    qint64 files = 0;
};

// Puts files, folders and drives on the item list. Every path, whichever way it arrives, passes
// through Ekle, which refuses the places that must never be locked, drops duplicates, tells the user
// about large folders and records the rest in the item store. Runs on the GUI thread.
class AddItems
{
public:
    // What the window does around a long enumeration.
    struct Hooks
    {
        // Processes pending window messages, so that the window repaints.
        std::function<void()> processEvents;
        // busy = true: the working cursor and "Searching..." in the status panel; false: both cleared.
        std::function<void(bool busy)> searching;
        // Lets the window repaint during a long walk, without taking user input.
        std::function<void()> repaint;
        // working = true when an add starts walking folders, false when it has ended: the window
        // takes no other add, lock, unlock or delete meanwhile.
        std::function<void(bool working)> working;
    };

    explicit AddItems(store::ItemModel& model);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Adds one path of the kind "File" or "Folder" (untranslated keyword).
    void Ekle(const QString& isim, const QString& tip);
    // A folder chosen by the user: remembered as LastFolder, then added.
    void AddMyFolder(const QString& myfoldername);
    // Adds each file that lies directly inside the folder.
    void KlasordekiDosyalarEkle1(const QString& klasor);
    // Adds each immediate subfolder of the folder.
    void AltKlasorlerEkle1(const QString& klasor);
    // Collects the files directly inside dirName into CollectedPaths.
    void AddAllFilesInDir2(const QString& dirName);
    // Collects dirName and (at depth 1) its immediate subfolders into CollectedPaths.
    void AddAllFoldersInDir(const QString& dirName, int derinlik);
    // Adds dropped names: a folder that exists as one becomes a "Folder" item, anything else a "File".
    // Names arrive as the drop hands them over, cut to 255 characters.
    void addDropped(const QStringList& names);

    // A native path that no drive holds cannot be listed: the "Folder:" or "Filename:" refusal.
    static void refuseOutsideDrives(const QString& nativePath, bool folder);
    // The whole tree of a folder, hidden and system entries included; repaint (when set) runs about
    // every RepaintIntervalMs during the walk.
    static FolderMeasure MeasureFolder(const QString& path, const std::function<void()>& repaint = {});
    static constexpr int RepaintIntervalMs = 40;
    // True while an add command runs (the window takes no drop then).
    bool adding() const { return m_depth > 0; }
    static QString FormatSize(qint64 n);
    // The refusal message for a path (after its trailing backslash is removed), or an empty text.
    static QString refusal(const QString& path);
    // The "Filename:" or "Folder:" refusal of a path whose name equals a listed item's name of the
    // same kind without regard to case (the store holds one name for both), or an empty text.
    QString caseTwinRefusal(const QString& path, bool folder) const;
    // The refused folders for the path's drive, lower case.
    static QStringList refusedFolders(const QString& path);

    // The longest name a drop hands over.
    static constexpr int DropNameLimit = 255;
    // The longest path the list takes.
    static constexpr int PathLimit = 254;
    // More files than this in a folder gives the large-folder message.
    static constexpr qint64 LargeFolderFiles = 1000;

    QString LastFolder;
    QStringList CollectedPaths;

private:
    store::ItemModel& m_model;
    Hooks m_hooks;
    int m_depth = 0;

    // The frame of the two folder enumerations: collect into CollectedPaths, then add each.
    void enumerate(const QString& klasor, const std::function<void()>& collect,
                   const std::function<void(const QString&)>& add);
    void processEvents() const;
    void searching(bool busy) const;
    // An add starts or ends a walk; the outermost tells the window.
    void enter();
    void leave();
    bool isDuplicate(const QString& path, const QString& kindText) const;
};

} // namespace list
