/*
 * Parses Windows-form paths, checks them against the drive table, and builds parent and child
 * paths from them. parse checks, in order, the drive prefix, the table, the backslash and then
 * each name. parseFolder only drops a trailing backslash before calling it.
 */
#include "recovery/DrivePath.h"

#include "core/Translation.h"
#include "platform/DriveTable.h"

namespace recovery {

namespace {

bool refuse(QString* why, const char* reason)
{
    // why may be null, and then the caller gets only false.
    if (why)
        *why = QString::fromLatin1(reason);
    return false;
}

bool validName(const QString& name, QString* why)
{
    if (name.isEmpty())
        return refuse(why, TranslateLater("The path holds an empty name."));
    if (name == u"." || name == u"..")
        return refuse(why, TranslateLater("The path holds a relative name."));
    for (const QChar c : name) {
        // "/" would be a folder step on the host, ":" a stream or a drive; neither is in a real name.
        if (c == u'/' || c == u':' || c.unicode() < 0x20)
            return refuse(why,
                          TranslateLater("The path holds a name with characters no file name can have."));
    }
    return true;
}

} // namespace

std::optional<DrivePath> DrivePath::parse(const platform::DriveTable& drives, const QString& path,
                                          QString* why)
{
    // Only an ASCII letter followed by ":" passes, so "\\server\share" and "\\?\" forms fail here.
    if (path.size() < 2 || path[1] != u':' || !path[0].isLetter() || path[0].unicode() > 0x7F) {
        refuse(why, TranslateLater("The path does not begin with a drive letter."));
        return std::nullopt;
    }
    const QChar letter = path[0].toUpper();
    if (!drives.findLetter(letter)) {
        refuse(why, TranslateLater("The path lies on no drive of this computer."));
        return std::nullopt;
    }
    // The drive is stored upper-cased: "d:\x" gives drive "D:".
    DrivePath result{QString(letter) + u':', {}};
    // "D:" alone names the root.
    if (path.size() == 2)
        return result;
    // "D:foo" is relative to the drive's current folder and is refused.
    if (path[2] != u'\\') {
        refuse(why, TranslateLater("The path is not a full path."));
        return std::nullopt;
    }
    if (path.size() == 3)
        return result;
    // Doubled or trailing backslashes, as in "D:\a\\b" or "D:\a\", give empty names, which
    // validName refuses.
    result.names = path.mid(3).split(u'\\');
    for (const QString& name : std::as_const(result.names)) {
        if (!validName(name, why))
            return std::nullopt;
    }
    return result;
}

std::optional<DrivePath> DrivePath::parseFolder(const platform::DriveTable& drives, const QString& path,
                                                QString* why)
{
    // The chop needs more than three characters, so "D:\" stays the root, while "C:\Users\me\"
    // becomes "C:\Users\me".
    return parse(drives, path.size() > 3 && path.endsWith(u'\\') ? path.chopped(1) : path, why);
}

QString DrivePath::toWindows() const
{
    // The root comes back as "D:\".
    return names.isEmpty() ? drive + u'\\' : drive + u'\\' + names.join(u'\\');
}

DrivePath DrivePath::parent() const
{
    DrivePath p = *this;
    // The parent of the root is the root.
    if (!p.names.isEmpty())
        p.names.removeLast();
    return p;
}

DrivePath DrivePath::child(const QString& name) const
{
    DrivePath p = *this;
    // The name is not validated here.
    p.names.append(name);
    return p;
}

} // namespace recovery
