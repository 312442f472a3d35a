/*
 * Builds a fixed test tree on the host and captures a tree per relative path as bytes, permission
 * bits, owner and group. Two captures, taken before and after a run, are then compared. of splits
 * a tree into a file map and a folder map. differencesFrom reports missing, changed and extra
 * files, and optionally changed or missing folders. For files it allows only the one mode change
 * that sameFile accepts.
 */
#include "TreeState.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Someone who is not the program's user (owner of a file and a folder of the tree when run as root).
constexpr uid_t kOtherUser = 4321;

// lstat describes a symlink itself, not its target. If lstat fails, the result is a default Entry:
// empty bytes and mode 0. The mask keeps permission and special bits only: a regular file with
// st_mode 0100644 becomes 0644.
TreeState::Entry entryOf(const QString& path, bool withBytes)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {withBytes ? TestMachine::readFile(path) : QByteArray(), mode_t(st.st_mode & 07777), st.st_uid,
            st.st_gid};
}

// The result of chmod is ignored; a failed change shows up only later, as a mode difference.
void setMode(const QString& path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

void giveToOtherUser(const QString& path)
{
    // Only root can give a file away. For other users the owner stays the same, so before and
    // after still agree.
    if (::geteuid() == 0)
        (void)::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser);
}

QString describe(const TreeState::Entry& e)
{
    // The mode is printed in octal: 0644 shows as "644".
    return QStringLiteral("%1 bytes, mode %2, owner %3:%4")
        .arg(e.bytes.size())
        .arg(e.mode, 0, 8)
        .arg(e.owner)
        .arg(e.group);
}

} // namespace

void TreeState::make(const QString& root, qint64 pieceSize, bool large)
{
    TestMachine::writeFile(root + QStringLiteral("/a.txt"), "alpha");
    TestMachine::writeFile(root + QStringLiteral("/Sub/b.txt"), "beta");
    TestMachine::writeFile(root + QStringLiteral("/Sub/Deeper/\u00fcml\u00e4ut \u65e5\u672c.txt"), "unicode");
    TestMachine::writeFile(root + QStringLiteral("/Sub/odd:name?.txt"), "forbidden");
    TestMachine::writeFile(root + QStringLiteral("/ro.txt"), "read only");
    TestMachine::writeFile(root + QStringLiteral("/private.txt"), "private");
    TestMachine::writeFile(root + QStringLiteral("/zero.bin"), QByteArray());
    QDir().mkpath(root + QStringLiteral("/Empty/Nested"));
    // Example: pieceSize 4096 gives 12388 bytes, which is three full pieces and one of 100 bytes.
    // Byte i is i % 251, so the pieces differ unless pieceSize is a multiple of 251.
    if (large) {
        QByteArray big(3 * pieceSize + 100, '\0');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i % 251);
        TestMachine::writeFile(root + QStringLiteral("/Sub/big.bin"), big);
    }
    // Modes are set after the files are written: ro.txt must be writable while it is written, and
    // Deeper must still be open while its file is created.
    setMode(root + QStringLiteral("/ro.txt"), 0444);
    setMode(root + QStringLiteral("/private.txt"), 0600);
    setMode(root + QStringLiteral("/Sub/Deeper"), 0750);
    giveToOtherUser(root + QStringLiteral("/Sub/b.txt"));
    giveToOtherUser(root + QStringLiteral("/Sub/Deeper"));
}

TreeState TreeState::of(const QString& root)
{
    TreeState state;
    // A missing root gives two empty maps; compared against an earlier capture, every entry then
    // shows as missing.
    if (!QFileInfo(root).isDir())
        return state;
    const QDir base(root);
    // The root is stored under the key "", without bytes.
    state.m_folders.insert(QString(), entryOf(root, false));
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A symlink, even one to a folder, goes into the file map. It is not descended into,
        // because FollowSymlinks is not set.
        const bool folder = it.fileInfo().isDir() && !it.fileInfo().isSymLink();
        (folder ? state.m_folders : state.m_files)
            .insert(base.relativeFilePath(path), entryOf(path, !folder));
    }
    return state;
}

TreeState::Entry TreeState::fileAt(const QString& path)
{
    // isFile follows symlinks, and a missing path gives a default Entry.
    return QFileInfo(path).isFile() ? entryOf(path, true) : Entry();
}

bool TreeState::sameFile(const Entry& now, const Entry& before)
{
    // Example: before 0444, now 0644 is accepted (owner write added to a file that had no write
    // bits); now 0666 or 0755 is not.
    const bool modeOk =
        now.mode == before.mode || ((before.mode & 0222) == 0 && now.mode == (before.mode | 0200));
    return modeOk && now.bytes == before.bytes && now.owner == before.owner && now.group == before.group;
}

QStringList TreeState::differencesFrom(const TreeState& before, bool folders) const
{
    QStringList differences;
    for (auto it = before.m_files.cbegin(); it != before.m_files.cend(); ++it) {
        if (!m_files.contains(it.key()))
            differences.append(QStringLiteral("missing ") + it.key());
        else if (!sameFile(m_files.value(it.key()), it.value()))
            differences.append(it.key() + QStringLiteral(": ") + describe(m_files.value(it.key())) +
                               QStringLiteral(", was ") + describe(it.value()));
    }
    // Extra files are found by the reverse pass. Extra folders are never reported.
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (!before.m_files.contains(it.key()))
            differences.append(QStringLiteral("extra ") + it.key());
    }
    if (!folders)
        return differences;
    for (auto it = before.m_folders.cbegin(); it != before.m_folders.cend(); ++it) {
        const QString name = it.key().isEmpty() ? QStringLiteral(".") : it.key();
        if (!m_folders.contains(it.key()))
            differences.append(QStringLiteral("missing folder ") + name);
        else if (m_folders.value(it.key()) != it.value())
            differences.append(QStringLiteral("folder ") + name + QStringLiteral(": ") +
                               describe(m_folders.value(it.key())) + QStringLiteral(", was ") +
                               describe(it.value()));
    }
    return differences;
}
