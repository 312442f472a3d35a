#pragma once

#include <QString>
#include <QStringList>

// The first of the lines that begins with "{" + key + "}": the rest of that line after its first
// "}", even when empty. The key itself when no line matches.
QString FindEntry(const QString& key, const QStringList& lines);

namespace i18n {

// What the language window lists and shows: the entries, their flag pictures and the translators.
class LanguageChoice
{
public:
    static inline const QString English = QStringLiteral("English");
    static inline const QString CreditKey = QStringLiteral("INFO:Translated By");

    // "English" and every file's name up to its first ".lang.txt", sorted alphabetically.
    static QStringList entries(const QStringList& languageFiles);
    // The name of the entry's flag picture; "xx" for a name the table does not know.
    static QString flagName(const QString& entry);
    // The translators of an entry, one a line: "Brevlon" for English; else the credit line of the
    // entry's language file split at "," and trimmed. Empty when the file cannot be read.
    static QStringList translators(const QString& entry, const QString& languagesDir);
    // The credit split at "," with every part trimmed of blanks and control characters.
    static QStringList names(const QString& credit);
};

} // namespace i18n
