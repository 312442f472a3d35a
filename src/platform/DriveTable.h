#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace platform {

// One drive of the drive table: a letter ("D:") or a share ("\\server\share") and its host folder.
struct DriveEntry
{
    QString name;     // "D:" (upper case) or "\\server\share"
    QString hostPath; // absolute host folder, without a trailing slash unless it is "/"
    std::optional<quint32> serial;
    std::optional<QString> label;
};

// The table that gives the program its drive letters: the text file "drives" in the machine folder,
// one line a drive ("D: /srv/data serial=0A1B2C3D label=DATA"), "#" starting a comment.
// It maps Windows-form paths to host paths and back.
class DriveTable
{
public:
    // Marks a table the program wrote itself: only such a table takes in newly seen mounts.
    static const QString AutomaticMarker;

    DriveTable() = default;

    // Parses the table's text; lines that cannot be read are skipped and named in *warnings.
    static DriveTable parse(const QString& text, QStringList* warnings = nullptr);
    QString toText() const;

    // A table for the given mount points: "/" becomes C:, the others D:, E:, ... in their order.
    static DriveTable fromMounts(const QStringList& mountPoints);
    // Gives every mount point that no drive maps yet the next free letter. Returns true if any was added.
    bool addNewMounts(const QStringList& mountPoints);

    bool isAutomatic() const { return m_automatic; }
    const QList<DriveEntry>& drives() const { return m_drives; }
    const DriveEntry* find(const QString& driveName) const;
    const DriveEntry* findLetter(QChar letter) const;
    void add(const DriveEntry& entry);

    // "D:\a\b" -> "/srv/data/a/b". The "\\?\" prefix is dropped. Empty when no drive maps the path.
    QString toHost(const QString& windowsPath) const;
    // "/srv/data/a/b" -> "D:\a\b"; the longest host folder wins. Empty when no drive holds the path.
    QString toWindows(const QString& hostPath) const;

    // The host form of one name of a Windows path and back (U+F000+c for characters Windows forbids).
    static QString nameToHost(QStringView windowsName);
    static QString nameToWindows(QStringView hostName);
    static QString nameToWindows(const QString& hostName);

private:
    QList<DriveEntry> m_drives;
    std::array<qsizetype, 26> m_letterIndex{};
    bool m_automatic = false;

    void reindex();
    QChar nextFreeLetter() const;
};

} // namespace platform
