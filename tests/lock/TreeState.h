#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The files and folders of a host tree with their bytes, owner, group and mode, taken before a run
// and again after it, to prove that the tree came back as it was.
class TreeState
{
public:
    struct Entry
    {
        QByteArray bytes;
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        bool operator==(const Entry&) const = default;
    };

    // The tree the lock harnesses work on: nested and empty folders, a read-only file, a private
    // one, a file and a folder owned by someone else (when run as root), names with non-ASCII
    // characters and with characters Windows forbids, an empty file, and with large a file of
    // several pieces of pieceSize.
    static void make(const QString& root, qint64 pieceSize, bool large);
    static TreeState of(const QString& root);
    // One file on its own (its bytes, owner, group and mode; empty bytes and mode 0 when missing).
    static Entry fileAt(const QString& path);

    // A file is back when its bytes, owner and group are, and its mode is the old one, or for a
    // read-only file that went through the vault, the old one made writable.
    static bool sameFile(const Entry& now, const Entry& before);
    // What differs from before: "missing Sub/b.txt", "Sub/b.txt: mode 644, was 600", ... Folders
    // are compared only with folders (owner, group, mode), and an extra file is named too.
    QStringList differencesFrom(const TreeState& before, bool folders) const;

    const QMap<QString, Entry>& files() const { return m_files; }
    const QMap<QString, Entry>& folders() const { return m_folders; }

private:
    QMap<QString, Entry> m_files;
    QMap<QString, Entry> m_folders; // relative paths; the root itself is ""
};
