#pragma once

#include <QString>

namespace app {

// The text fields of a program file's version resource (a field the resource lacks stays empty),
// with the fixed file version numbers.
struct TEXEVersionData
{
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;

    // The fixed file version: major, minor, release, build.
    int FileVersionMajor = 0;
    int FileVersionMinor = 0;
    int FileVersionRelease = 0;
    int FileVersionBuild = 0;
};

// Reads the version resource of a program file. Returns false with *error set when the file has no
// version information or its language list cannot be read.
bool ReadExeVersionData(const QString& programFile, TEXEVersionData* data, QString* error);

// Parses the text of a version resource (see cmake/versionresource.cpp.in).
bool parseVersionResource(const QByteArray& resource, TEXEVersionData* data, QString* error);

} // namespace app
