/*
 * Maps Windows drive letters and "\\server\share" names to folders of the host file system and
 * converts paths both ways. The table is read from a line-based text format by parse and written
 * back by toText, or built from mount points by fromMounts and extended by addNewMounts. A letter
 * index rebuilt by reindex makes lookups of letter drives direct. toHost resolves "." and ".." and
 * turns Windows names into host names, while toWindows picks the entry with the longest matching
 * host folder. Characters Windows forbids in names are carried in a private-use range, so host
 * names that hold them can still be written on the Windows side.
 */
#include "platform/DriveTable.h"

#include "platform/WinPath.h"

#include <QVarLengthArray>

#include <algorithm>

namespace platform {

const QString DriveTable::AutomaticMarker =
    QStringLiteral("# automatic: new mounts get the next free letter");

namespace {
// A forbidden character c is carried as kPrivateBase + c: ':' (0x3A) becomes 0xF03A.
constexpr char16_t kPrivateBase = 0xF000;

bool isForbiddenInWindowsName(char16_t c)
{
    switch (c) {
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return false;
    }
}

// Splits a table line into words; double quotes group blanks, also after "label=". A word that
// begins with "#" outside quotes starts a comment. False when a quote is left open.
bool splitWords(const QString& line, QStringList* words)
{
    QString current;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        // Quotes are dropped but still mark a word, so "" yields an empty word.
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words->append(current);
            current.clear();
            inWord = false;
        } else if (!quoted && !inWord && c == u'#') {
            // Only a "#" at the start of a word outside quotes begins a comment: "a#b" stays one
            // word.
            break;
        } else {
            current.append(c);
            inWord = true;
        }
    }
    if (quoted)
        return false;
    if (inWord)
        words->append(current);
    return true;
}

bool isHexDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// "\\server\share": two leading backslashes, a server name and a share name, nothing more.
bool isShareName(const QString& name)
{
    if (!winpath::startsWithTwoBackslashes(name) || winpath::drivePart(name) != name)
        return false;
    const qsizetype serverEnd = name.indexOf(u'\\', 2);
    // The server name must not be empty and a share name must follow it; names after "\\?\" or
    // "\\.\" are not taken as shares.
    return serverEnd > 2 && serverEnd + 1 < name.size() && name[2] != u'?' && name[2] != u'.';
}

QString quoteIfNeeded(const QString& text)
{
    // Empty text is quoted too, so it reads back as an empty word instead of vanishing.
    return (text.contains(u' ') || text.contains(u'\t') || text.isEmpty()) ? u'"' + text + u'"' : text;
}

QString normaliseHost(QString host)
{
    // For example "/mnt//data/" becomes "/mnt/data"; "/" alone stays, since one slash is always
    // kept.
    while (host.contains(QStringLiteral("//")))
        host.replace(QStringLiteral("//"), QStringLiteral("/"));
    while (host.size() > 1 && host.endsWith(u'/'))
        host.chop(1);
    return host;
}

bool isLetterDrive(const QString& name)
{
    // Lower-case letters are accepted; the name is upper-cased before it is stored.
    return name.size() == 2 && name[1] == u':' && name[0].toUpper() >= u'A' && name[0].toUpper() <= u'Z';
}
} // namespace

QString DriveTable::nameToHost(QStringView windowsName)
{
    QString out;
    out.reserve(windowsName.size());
    for (const QChar c : windowsName) {
        const char16_t u = c.unicode();
        // The base itself is excluded by the strict comparison, and only units that map back onto
        // a forbidden character are changed, so other private-use characters pass unchanged.
        if (u > kPrivateBase && u < kPrivateBase + 0x80 &&
            isForbiddenInWindowsName(char16_t(u - kPrivateBase)))
            out.append(QChar(char16_t(u - kPrivateBase)));
        else
            out.append(c);
    }
    return out;
}

QString DriveTable::nameToWindows(const QString& hostName)
{
    // Most names hold none of the characters: they stay as they are.
    if (std::none_of(hostName.begin(), hostName.end(),
                     [](QChar c) { return isForbiddenInWindowsName(c.unicode()); }))
        return hostName;
    return nameToWindows(QStringView(hostName));
}

QString DriveTable::nameToWindows(QStringView hostName)
{
    QString out;
    out.reserve(hostName.size());
    for (const QChar c : hostName) {
        if (isForbiddenInWindowsName(c.unicode()))
            out.append(QChar(char16_t(kPrivateBase + c.unicode())));
        else
            out.append(c);
    }
    return out;
}

DriveTable DriveTable::parse(const QString& text, QStringList* warnings)
{
    DriveTable table;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also drops the "\r" left by lines that end in "\r\n".
        const QString line = lines[n].trimmed();
        // The marker line starts with "#", so it sets the flag and is then skipped as a comment.
        if (line == AutomaticMarker)
            table.m_automatic = true;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList words;
        bool ok = splitWords(line, &words);
        if (ok && words.isEmpty())
            continue; // a line of blanks and a comment
        DriveEntry entry;
        // A line needs at least a drive name and a host folder, and the folder must be absolute.
        ok = ok && words.size() >= 2;
        if (ok) {
            entry.name = isLetterDrive(words[0]) ? words[0].toUpper() : words[0];
            entry.hostPath = normaliseHost(words[1]);
            ok = (isLetterDrive(entry.name) || isShareName(entry.name)) && entry.hostPath.startsWith(u'/');
        }
        for (qsizetype w = 2; ok && w < words.size(); ++w) {
            if (words[w].startsWith(QStringLiteral("serial="))) {
                const QString hex = words[w].mid(7);
                // A serial needs exactly eight hex digits, as in serial=00001A2B.
                ok = hex.size() == 8 && isHexDigits(hex);
                entry.serial = hex.toUInt(nullptr, 16);
            } else if (words[w].startsWith(QStringLiteral("label="))) {
                entry.label = words[w].mid(6);
            } else {
                // Any other word rejects the whole line.
                ok = false;
            }
        }
        // A rejected line, or one naming a drive already present, is left out and reported with
        // its 1-based number and its untrimmed text.
        if (ok && table.find(entry.name) == nullptr) {
            table.m_drives.append(entry);
            // Reindexed at once, so find sees this entry when later lines are checked for
            // duplicates.
            table.reindex();
        } else if (warnings)
            warnings->append(QStringLiteral("drives, line %1: %2").arg(n + 1).arg(lines[n]));
    }
    table.reindex();
    return table;
}

QString DriveTable::toText() const
{
    QString text =
        QStringLiteral("# Drive table: letter, host folder, optional serial=XXXXXXXX and label=...\n");
    if (m_automatic)
        text += AutomaticMarker + u'\n';
    for (const DriveEntry& d : m_drives) {
        text += d.name + u' ' + quoteIfNeeded(d.hostPath);
        // The serial is written as eight upper-case hex digits padded with zeros: 0x1A2B becomes
        // "00001A2B", which parse reads back.
        if (d.serial)
            text += QStringLiteral(" serial=") +
                    QStringLiteral("%1").arg(*d.serial, 8, 16, QChar(u'0')).toUpper();
        if (d.label)
            text += QStringLiteral(" label=") + quoteIfNeeded(*d.label);
        text += u'\n';
    }
    return text;
}

DriveTable DriveTable::fromMounts(const QStringList& mountPoints)
{
    DriveTable table;
    table.m_automatic = true;
    // C: stands for the host root, so a mount point of "/" is already known and is skipped.
    table.add({QStringLiteral("C:"), QStringLiteral("/"), {}, {}});
    table.addNewMounts(mountPoints);
    return table;
}

bool DriveTable::addNewMounts(const QStringList& mountPoints)
{
    bool added = false;
    for (const QString& mount : mountPoints) {
        const QString host = normaliseHost(mount);
        const bool known = std::any_of(m_drives.begin(), m_drives.end(),
                                       [&](const DriveEntry& d) { return d.hostPath == host; });
        // Letters are handed out from D upward; a null letter means D to Z are all taken, and the
        // mount is skipped.
        const QChar letter = nextFreeLetter();
        if (known || letter.isNull())
            continue;
        add({QString(letter) + u':', host, {}, {}});
        added = true;
    }
    return added;
}

const DriveEntry* DriveTable::find(const QString& driveName) const
{
    // Letter drives are found through the index; share names by a case-insensitive scan of the
    // list.
    if (isLetterDrive(driveName))
        return findLetter(driveName[0]);
    for (const DriveEntry& d : m_drives) {
        if (d.name.compare(driveName, Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

const DriveEntry* DriveTable::findLetter(QChar letter) const
{
    const char16_t u = letter.toUpper().unicode();
    if (u < u'A' || u > u'Z')
        return nullptr;
    const qsizetype index = m_letterIndex[u - u'A'];
    // The index holds the position plus one, so 0 means no entry for that letter.
    return index > 0 ? &m_drives[index - 1] : nullptr;
}

void DriveTable::add(const DriveEntry& entry)
{
    DriveEntry e = entry;
    if (isLetterDrive(e.name))
        e.name = e.name.toUpper();
    e.hostPath = normaliseHost(e.hostPath);
    if (find(e.name) != nullptr) // a name stands for one drive: the first entry keeps it
        return;
    m_drives.append(e);
    reindex();
}

void DriveTable::reindex()
{
    // Rebuilt from scratch after each append, so the index matches the list again.
    m_letterIndex.fill(0);
    for (qsizetype i = 0; i < m_drives.size(); ++i) {
        if (isLetterDrive(m_drives[i].name))
            m_letterIndex[m_drives[i].name[0].unicode() - u'A'] = i + 1;
    }
}

QChar DriveTable::nextFreeLetter() const
{
    for (char16_t c = u'D'; c <= u'Z'; ++c) {
        if (m_letterIndex[c - u'A'] == 0)
            return QChar(c);
    }
    return {};
}

QString DriveTable::toHost(const QString& windowsPath) const
{
    // One pass over the text with one allocation: every file operation of a lock run maps its paths.
    const bool literal = windowsPath.startsWith(
        QStringLiteral("\\\\?\\")); // names after the long-path prefix stand as they are
    const QString path = literal ? winpath::withoutLongPrefix(windowsPath) : windowsPath;
    const QString drive = winpath::drivePart(path);
    const DriveEntry* entry = drive.isEmpty() ? nullptr : find(drive);
    // A path with no drive part, or with a drive not in the table, maps to an empty string.
    if (entry == nullptr)
        return {};
    const QStringView rest = QStringView(path).mid(drive.size());
    QString host;
    host.reserve(entry->hostPath.size() + rest.size() + 1);
    host += entry->hostPath;
    // Where each name added so far begins (its separator), for "..".
    QVarLengthArray<qsizetype, 32> starts;
    qsizetype start = 0;
    while (start < rest.size()) {
        qsizetype end = rest.indexOf(u'\\', start);
        if (end < 0)
            end = rest.size();
        // For example, with C: on "/", "C:\a\.\b\..\c\" gives "/a", skips ".", adds "/a/b", cuts
        // back to "/a" for "..", adds "/a/c", and the trailing backslash then yields "/a/c/".
        const QStringView name = rest.mid(start, end - start);
        // "." and ".." are resolved on the text, as Windows does, and never climb above the root.
        if (!literal && name == u"..") {
            // A ".." at the top is ignored, so "D:\.." with D: on "/mnt/d" stays "/mnt/d".
            if (!starts.isEmpty()) {
                host.truncate(starts.back());
                starts.pop_back();
            }
        } else if (!name.isEmpty() && (literal || name != u".")) {
            starts.append(host.size());
            if (!host.endsWith(u'/'))
                host += u'/';
            for (const QChar c : name) {
                const char16_t u = c.unicode();
                // Private-use units go back to the forbidden characters, as in nameToHost.
                host += (u > kPrivateBase && u < kPrivateBase + 0x80 &&
                         isForbiddenInWindowsName(char16_t(u - kPrivateBase)))
                            ? QChar(char16_t(u - kPrivateBase))
                            : c;
            }
        }
        start = end + 1;
    }
    // A trailing backslash is kept as a trailing slash.
    if (rest.endsWith(u'\\') && !host.endsWith(u'/'))
        host += u'/';
    return host;
}

QString DriveTable::toWindows(const QString& hostPathIn) const
{
    // Only absolute host paths map; any other gives an empty string.
    if (!hostPathIn.startsWith(u'/'))
        return {};
    QString hostPath = hostPathIn;
    while (hostPath.contains(QStringLiteral("//")))
        hostPath.replace(QStringLiteral("//"), QStringLiteral("/"));
    const DriveEntry* best = nullptr;
    for (const DriveEntry& d : m_drives) {
        // An entry on "/" matches every path, and the longest matching folder wins: with C: on "/"
        // and D: on "/mnt/d", "/mnt/d/x" gives "D:\x".
        const bool matches = d.hostPath == QStringLiteral("/") || hostPath == d.hostPath ||
                             hostPath.startsWith(d.hostPath + u'/');
        if (matches && (best == nullptr || d.hostPath.size() > best->hostPath.size()))
            best = &d;
    }
    if (best == nullptr)
        return {};
    // For the root entry the rest keeps its leading slash; otherwise it starts at the separator
    // after the folder, or is empty for the folder itself.
    const QStringView rest =
        QStringView(hostPath).mid(best->hostPath == QStringLiteral("/") ? 0 : best->hostPath.size());
    QString out = best->name;
    const auto names = rest.split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Empty names from the leading slash or doubled separators are skipped; only the last one,
        // from a trailing slash, counts.
        if (names[i].isEmpty() && i != names.size() - 1)
            continue;
        if (names[i].isEmpty()) { // a trailing slash
            // A trailing slash adds a backslash unless the rest is just "/": "/a/" gives "C:\a\",
            // but "/" gives "C:".
            if (rest.size() > 1)
                out += u'\\';
            continue;
        }
        // Forbidden characters in host names are moved into the private-use range.
        out += u'\\' + nameToWindows(names[i]);
    }
    return out;
}

} // namespace platform
