#pragma once

#include <QString>

// Helpers on Windows-form path texts ("D:\Photos\a.jpg", "\\server\share\x", "\\?\D:\x").
// They work on the text alone and never touch the file system.
namespace winpath {

inline constexpr QChar Sep = u'\\';

// The drive part: "X:" for "X:\dir\file" and "X:", "\\server\share" for a share, else empty.
QString drivePart(const QString& path);
// The length of the drive part, without a copy of it.
qsizetype drivePartLength(QStringView path);
// True for "\\..." paths (shares and the long-path prefix).
bool startsWithTwoBackslashes(const QString& path);
// "\\?\" + path for local paths; paths that begin with two backslashes stay as they are.
QString withLongPrefix(const QString& path);
// Drops a leading "\\?\" ("\\?\UNC\server\share" becomes "\\server\share").
QString withoutLongPrefix(const QString& path);
QString includeTrailingBackslash(const QString& path);
QString excludeTrailingBackslash(const QString& path);
// The part after the last backslash or colon.
QString fileName(const QString& path);
// Everything up to and including the last backslash or colon.
QString filePath(const QString& path);
// The file's extension with its dot ("" when there is none).
QString fileExt(const QString& path);
// True when the path is a drive ("E:", "E:\") or a share's root ("\\server\share").
bool isRoot(const QString& path);

} // namespace winpath
