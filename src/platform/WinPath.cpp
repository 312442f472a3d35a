/*
 * Text-only helpers for Windows-form paths. drivePartLength is the base that drivePart and isRoot
 * build on. fileName, filePath and fileExt share lastDelimiter, so a colon counts as a separator:
 * "D:a.txt" splits into "D:" and "a.txt".
 */
#include "platform/WinPath.h"

namespace winpath {

bool startsWithTwoBackslashes(const QString& path)
{
    return path.size() >= 2 && path[0] == Sep && path[1] == Sep;
}

QString drivePart(const QString& path)
{
    return path.left(drivePartLength(path));
}

qsizetype drivePartLength(QStringView path)
{
    // Any colon in second place counts as a drive, so "D:" and "D:x" both give 2; the letter
    // itself is not checked.
    if (path.size() >= 2 && path[1] == u':')
        return 2;
    if (!path.startsWith(u"\\\\"))
        return 0;
    // \\server\share: up to (not including) the backslash after the share name.
    const qsizetype serverEnd = path.indexOf(Sep, 2);
    // For "\\srv\share\x", the server ends at 5 and the share at 11, giving "\\srv\share". A bare
    // "\\srv" makes the whole text the drive part.
    if (serverEnd < 0)
        return path.size();
    const qsizetype shareEnd = path.indexOf(Sep, serverEnd + 1);
    return shareEnd < 0 ? path.size() : shareEnd;
}

QString withLongPrefix(const QString& path)
{
    return startsWithTwoBackslashes(path) ? path : QStringLiteral("\\\\?\\") + path;
}

QString withoutLongPrefix(const QString& path)
{
    // 8 is the length of "\\?\UNC\", which is replaced by the two backslashes it stands for. The
    // device prefix "\\.\" is dropped as well.
    if (path.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        return QStringLiteral("\\\\") + path.mid(8);
    if (path.startsWith(QStringLiteral("\\\\?\\")) || path.startsWith(QStringLiteral("\\\\.\\")))
        return path.mid(4);
    return path;
}

QString includeTrailingBackslash(const QString& path)
{
    return path.endsWith(Sep) ? path : path + Sep;
}

QString excludeTrailingBackslash(const QString& path)
{
    return path.endsWith(Sep) ? path.chopped(1) : path;
}

namespace {
qsizetype lastDelimiter(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == Sep || path[i] == u':')
            return i;
    }
    return -1;
}
} // namespace

QString fileName(const QString& path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString filePath(const QString& path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString fileExt(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must come after the last delimiter, so "D:\a.b\c" yields an empty extension rather
    // than ".b\c".
    return dot > lastDelimiter(path) ? path.mid(dot) : QString();
}

bool isRoot(const QString& path)
{
    // "\\?\E:\" becomes "E:", which equals its own drive part, so it is a root.
    const QString bare = excludeTrailingBackslash(withoutLongPrefix(path));
    return !bare.isEmpty() && bare.compare(drivePart(bare), Qt::CaseInsensitive) == 0;
}

} // namespace winpath
