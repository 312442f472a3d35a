/*
 * Finds and reads a language file and answers lookups from it. load resets the table, lists the
 * *lang.txt files and chooses one from the stored name or, when that is blank, from
 * LanguageCodes.csv by the display language id; translate then scans the kept lines. The id comes
 * from the POSIX locale variables.
 */
#include "core/TranslationTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/types.h>

namespace core {

namespace {

// Language files are small; anything beyond this is not a language file and is not read.
constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;

struct LocaleRow
{
    const char* name;
    int id;
};

constexpr LocaleRow kLocales[] = {
#include "core/LanguageIdTable.inc"
};

// Delphi's SameText: equal when compared without regard to ASCII letter case.
bool sameTextAscii(const QString& a, const QString& b)
{
    // Only a-z are folded, so letters outside ASCII must match exactly.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

QString withoutByteOrderMark(QString text)
{
    // A UTF-8 BOM decodes to U+FEFF; it is removed so the first line can match.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QStringList splitLines(const QString& text)
{
    QString normal = text;
    // CR LF, lone CR and LF all end a line; one trailing empty entry is dropped: "a\nb\n" gives a
    // and b, "a\n\n" gives a and an empty line.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

void TranslationTable::listLanguageFiles(const QString& folder, QStringList* names)
{
    // Listing order as the file system gives it: readdir, not a sorted Qt listing.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // An unreadable folder leaves the list untouched; names are appended, never cleared.
    if (dir == nullptr)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        // The suffix test ignores case, so X.LANG.TXT counts; folders with that name are skipped.
        if (!name.endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
            continue;
        if (QFileInfo(folder + u'/' + name).isFile())
            names->append(name);
    }
    ::closedir(dir);
}

QString TranslationTable::fileForLanguageId(const QByteArray& csv, int languageId)
{
    const QString wanted = QString::number(languageId);
    for (const QString& line : splitLines(withoutByteOrderMark(QString::fromUtf8(csv)))) {
        const qsizetype comma = line.indexOf(u',');
        // Lines are "id,file" and the first match wins: for id 7, "7, x.lang.txt" gives
        // x.lang.txt; lines without a comma are skipped.
        if (comma < 0)
            continue;
        if (trimBlanksAndControls(line.left(comma)) == wanted)
            return trimBlanksAndControls(line.mid(comma + 1));
    }
    return {};
}

void TranslationTable::load(const QString& fileName, const QString& languagesDir, int displayLanguageId)
{
    *this = TranslationTable();
    m_languagesDir = languagesDir;
    // The table was reset first, so this and every later early return leave no language file and
    // translate hands texts back unchanged.
    if (!QFileInfo(languagesDir).isDir())
        return;
    listLanguageFiles(languagesDir, &m_languageFiles);

    QString chosen = fileName;
    const QString csvPath = languagesDir + QStringLiteral("/LanguageCodes.csv");
    // LanguageCodes.csv is read only when the stored name is blank; a file too large or unreadable
    // gives no match.
    if (trimBlanksAndControls(chosen).isEmpty() && QFileInfo::exists(csvPath)) {
        QFile csv(csvPath);
        const QByteArray content = (csv.open(QIODevice::ReadOnly) && csv.size() <= kMaxLanguageFileSize)
                                       ? csv.readAll()
                                       : QByteArray();
        const QString wanted = fileForLanguageId(content, displayLanguageId);
        for (const QString& name : std::as_const(m_languageFiles)) {
            // The csv name is matched against files present, and chosen takes the spelling found
            // on disk.
            if (!wanted.isEmpty() && sameTextAscii(name, wanted)) {
                chosen = name;
                break;
            }
        }
    }
    // A stored name is a file name, never a path: anything with a separator names no language file.
    if (chosen.isEmpty() || chosen.contains(u'/') || chosen.contains(u'\\') ||
        chosen == QStringLiteral("..") || !QFileInfo(languagesDir + u'/' + chosen).isFile())
        return;

    const qsizetype suffix = chosen.indexOf(QStringLiteral(".lang.txt"));
    // "Deutsch.lang.txt" gives "Deutsch"; a file named "mylang.txt" has no ".lang.txt" and gives
    // an empty name.
    m_languageName = suffix < 0 ? QString() : chosen.left(suffix);
    m_languageFilePath = languagesDir + u'/' + chosen;

    // A read failure leaves m_lines empty and the reason in m_loadError, while the path stays set.
    readLines(m_languageFilePath, &m_lines, &m_loadError);
}

bool TranslationTable::readLines(const QString& path, QStringList* lines, QString* error)
{
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxLanguageFileSize) {
        *error = QStringLiteral("The language file is too large to be a language file.");
        return false;
    }
    *lines = splitLines(withoutByteOrderMark(QString::fromUtf8(file.readAll())));
    return true;
}

QString TranslationTable::translate(const QString& text) const
{
    if (m_languageFilePath.isEmpty())
        return text;
    // Lines are scanned in order and the first one starting with "{text}" wins: "{Open}Ouvrir"
    // gives Ouvrir, while "{Open}" with nothing after gives Open back.
    const QString key = u'{' + text + u'}';
    for (const QString& line : m_lines) {
        if (!line.startsWith(key))
            continue;
        const QString rest = line.mid(line.indexOf(u'}') + 1);
        return rest.isEmpty() ? text : rest;
    }
    return text;
}

QString trimBlanksAndControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Strips code units up to 0x20 (space and control characters) at both ends; other Unicode
    // spaces stay.
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

int languageIdForLocale(const QString& localeName)
{
    // "de_DE.UTF-8@euro" -> "de_DE"; "de-DE" and "de_de" are read the same; a bare language ("de")
    // takes the lowest identifier of that language.
    QString name = localeName.trimmed().section(u'.', 0, 0).section(u'@', 0, 0);
    name.replace(u'-', u'_');
    // Empty, C and POSIX name no language: 0.
    if (name.isEmpty() || name == QStringLiteral("C") || name == QStringLiteral("POSIX"))
        return 0;
    const qsizetype underscore = name.indexOf(u'_');
    const QString language = (underscore < 0 ? name : name.left(underscore)).toLower();
    // "EN-us" becomes "EN_us", then language "en" and wanted "en_US"; a bare "de" is looked up as
    // "de" before the prefix search.
    const QString wanted = underscore < 0 ? language : language + u'_' + name.mid(underscore + 1).toUpper();
    for (const LocaleRow& row : kLocales) {
        if (QLatin1StringView(row.name) == wanted)
            return row.id;
    }
    const QString prefix = language + u'_';
    for (const LocaleRow& row : kLocales) {
        if (QLatin1StringView(row.name).startsWith(prefix))
            return row.id;
    }
    return 0;
}

int userDisplayLanguageId()
{
    // The locale of messages as POSIX sets it: the first of LC_ALL, LC_MESSAGES and LANG that is set.
    QString messages;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = QString::fromLocal8Bit(qgetenv(var)).trimmed();
        if (!messages.isEmpty())
            break;
    }
    // LANGUAGE is a list of preferences ("de_AT:de:en") that counts unless the locale is C (GNU
    // gettext's rule); the first entry that names a known language wins.
    const bool plainC = messages == QStringLiteral("C") || messages == QStringLiteral("POSIX");
    // An unset locale is not C here, so LANGUAGE is still read when none of the other variables is
    // set.
    if (!plainC) {
        const QStringList preferences =
            QString::fromLocal8Bit(qgetenv("LANGUAGE")).split(u':', Qt::SkipEmptyParts);
        for (const QString& preference : preferences) {
            if (const int id = languageIdForLocale(preference))
                return id;
        }
    }
    if (const int id = languageIdForLocale(messages))
        return id;
    // 1033 when neither LANGUAGE nor the locale names a known entry.
    return 1033;
}

} // namespace core
