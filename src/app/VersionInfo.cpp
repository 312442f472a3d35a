/*
 * Turns a version resource, read as UTF-8 lines of key=value text, into TEXEVersionData. Keys are
 * lower-cased, text fields are looked up under the first language and code page prefix, and the
 * four numbers come from the unprefixed fileversion line.
 */
#include "app/VersionInfo.h"

#include "platform/VersionResource.h"

#include <QHash>
#include <QStringList>

namespace app {

bool parseVersionResource(const QByteArray& resource, TEXEVersionData* data, QString* error)
{
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(resource).split(u'\n', Qt::SkipEmptyParts);
    // A resource whose first non-empty line lacks the marker is rejected as damaged.
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("BRVLNVER "))) {
        *error = QStringLiteral("The version resource is damaged.");
        return false;
    }
    for (const QString& line : lines) {
        // Lines with no "=" or starting with one are skipped. The value keeps everything after the
        // first "=", and a later duplicate key replaces an earlier one.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq).toLower(), line.mid(eq + 1));
    }
    // The first language and code page pair, "%.4x%.4x".
    const QStringList pair = values.value(QStringLiteral("translation")).split(u' ', Qt::SkipEmptyParts);
    bool okLang = false;
    bool okPage = false;
    const uint lang = pair.value(0).toUInt(&okLang, 16);
    const uint page = pair.value(1).toUInt(&okPage, 16);
    if (pair.size() < 2 || !okLang || !okPage) {
        *error = QStringLiteral("The version resource has no language list.");
        return false;
    }
    // Each number is four zero-padded hex digits, so "translation=1 2" gives the prefix
    // "00010002\".
    const QString prefix = QStringLiteral("%1%2\\").arg(lang, 4, 16, QChar(u'0')).arg(page, 4, 16, QChar(u'0'));
    // Lower-casing the field name matches the lower-cased keys; a missing field gives an empty
    // string.
    const auto field = [&](const char* name) { return values.value(prefix + QString::fromLatin1(name).toLower()); };
    *data = TEXEVersionData();
    data->CompanyName = field("CompanyName");
    data->FileDescription = field("FileDescription");
    data->FileVersion = field("FileVersion");
    data->InternalName = field("InternalName");
    data->LegalCopyright = field("LegalCopyright");
    data->LegalTrademarks = field("LegalTrademarks");
    data->OriginalFileName = field("OriginalFilename");
    data->ProductName = field("ProductName");
    data->ProductVersion = field("ProductVersion");
    data->Comments = field("Comments");
    data->PrivateBuild = field("PrivateBuild");
    data->SpecialBuild = field("SpecialBuild");
    // A missing or non-numeric part gives 0, so "1.2.3" leaves the build at 0.
    const QStringList numbers = values.value(QStringLiteral("fileversion")).split(u'.');
    data->FileVersionMajor = numbers.value(0).toInt();
    data->FileVersionMinor = numbers.value(1).toInt();
    data->FileVersionRelease = numbers.value(2).toInt();
    data->FileVersionBuild = numbers.value(3).toInt();
    return true;
}

bool ReadExeVersionData(const QString& programFile, TEXEVersionData* data, QString* error)
{
    QByteArray resource;
    // The text is parsed only when reading succeeded; *error comes from whichever step failed.
    return platform::readVersionResource(programFile, &resource, error) &&
           parseVersionResource(resource, data, error);
}

} // namespace app
