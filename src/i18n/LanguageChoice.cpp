/*
 * Builds what the language window lists and shows. Entries are made from language file names plus
 * English and sorted without regard to letter case. Each entry maps to a flag picture name. An
 * entry's translators come from reading its language file, taking the credit line through
 * FindEntry and splitting it with names.
 */
#include "i18n/LanguageChoice.h"

#include "core/TranslationTable.h"

#include <QHash>

#include <algorithm>

QString FindEntry(const QString& key, const QStringList& lines)
{
    // With key "INFO:Translated By" the line "{INFO:Translated By} A, B" gives " A, B". The first
    // "}" ends the prefix only while the key holds no "}" itself.
    const QString prefix = u'{' + key + u'}';
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(line.indexOf(u'}') + 1);
    }
    // A file without a credit line therefore lists the key text itself as its one translator.
    return key;
}

namespace i18n {

QStringList LanguageChoice::entries(const QStringList& languageFiles)
{
    // English is put in before the sort, so it lands in its alphabetical place. A file named
    // English.lang.txt would add a second English, because duplicates are kept.
    QStringList result{English};
    for (const QString& file : languageFiles) {
        // The search is case-sensitive and takes the first match. "German.lang.txt" gives
        // "German", "a.lang.txt.bak" gives "a", and a name without the suffix stays whole.
        const qsizetype suffix = file.indexOf(QStringLiteral(".lang.txt"));
        result.append(suffix < 0 ? file : file.left(suffix));
    }
    // Alphabetical, letter case aside; equal names keep a fixed order.
    std::stable_sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // The ordinal tie-break puts "German" before "german", since upper-case letters have lower
        // codes, so the order never depends on the input order.
        return c != 0 ? c < 0 : a < b;
    });
    return result;
}

QString LanguageChoice::flagName(const QString& entry)
{
    // Built once, on the first call. Lookups are exact and case-sensitive, so "german" finds
    // nothing.
    static const QHash<QString, QString> flags{
        {QStringLiteral("English"), QStringLiteral("english")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Albanian"), QStringLiteral("al")},
        {QStringLiteral("Arabic"), QStringLiteral("sa")},
        {QStringLiteral("Bulgarian"), QStringLiteral("bg")},
        {QStringLiteral("ChineseSimplified"), QStringLiteral("cn")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("tw")},
        {QStringLiteral("Czech"), QStringLiteral("cz")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("Greek"), QStringLiteral("gr")},
        {QStringLiteral("Hebrew"), QStringLiteral("il")},
        {QStringLiteral("Hungarian"), QStringLiteral("hu")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Japanese"), QStringLiteral("jp")},
        {QStringLiteral("Korean"), QStringLiteral("kr")},
        {QStringLiteral("Persian"), QStringLiteral("ir")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("br")},
        {QStringLiteral("PortuguesePortugal"), QStringLiteral("pt")},
        {QStringLiteral("Romanian"), QStringLiteral("ro")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Slovenian"), QStringLiteral("si")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Swedish"), QStringLiteral("se")},
        {QStringLiteral("Ukrainian"), QStringLiteral("ua")},
        {QStringLiteral("Vietnamese"), QStringLiteral("vi")},
        {QStringLiteral("Slovak"), QStringLiteral("sk")},
        {QStringLiteral("Abkhazian"), QStringLiteral("ab")},
        {QStringLiteral("Norwegian"), QStringLiteral("no")},
        {QStringLiteral("Catalan"), QStringLiteral("ca")},
        {QStringLiteral("Hindi"), QStringLiteral("in")},
    };
    // The form falls back to a drawn flag when no picture loads under the returned name.
    return flags.value(entry, QStringLiteral("xx"));
}

QStringList LanguageChoice::names(const QString& credit)
{
    QStringList result;
    // Empty parts are kept, so "A,,B" gives three names with an empty middle one, and an empty
    // credit gives one empty name.
    for (const QString& part : credit.split(u','))
        result.append(core::trimBlanksAndControls(part));
    return result;
}

QStringList LanguageChoice::translators(const QString& entry, const QString& languagesDir)
{
    // No file is read for English.
    if (entry == English)
        return {QStringLiteral("Brevlon")};
    // Entries come from file names; one that could leave the folder names no language file.
    if (entry.contains(u'/') || entry.contains(u'\\') || entry.contains(QChar(0)))
        return {};
    QStringList lines;
    QString error;
    // The file name is the entry plus ".lang.txt" inside languagesDir. The error text is dropped,
    // and a failed read leaves the translator box empty.
    if (!core::TranslationTable::readLines(languagesDir + u'/' + entry + QStringLiteral(".lang.txt"), &lines,
                                           &error))
        return {};
    return names(FindEntry(CreditKey, lines));
}

} // namespace i18n
