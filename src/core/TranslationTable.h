#pragma once

#include <QString>
#include <QStringList>

namespace core {

// The language of the run: which language file is in use and its lines. Filled once at start-up by
// load(), only read afterwards, so any thread may translate.
class TranslationTable
{
public:
    // Picks and reads the language file. fileName is the stored choice (may be empty: then the
    // display language decides through LanguageCodes.csv). languagesDir has no trailing separator
    // and is a native folder; displayLanguageId is the Windows LANGID of the user's UI language.
    void load(const QString& fileName, const QString& languagesDir, int displayLanguageId);

    QString translate(const QString& text) const;

    const QString& languagesDir() const { return m_languagesDir; }
    const QStringList& languageFiles() const { return m_languageFiles; }
    const QString& languageName() const { return m_languageName; }
    const QString& languageFilePath() const { return m_languageFilePath; }
    const QStringList& translationLines() const { return m_lines; }
    // What went wrong while loading that the user should hear of (an unreadable file); else empty.
    const QString& loadError() const { return m_loadError; }

    // Appends the names of the files in the folder that match "*lang.txt", in listing order.
    static void listLanguageFiles(const QString& folder, QStringList* names);
    // Reads a language file's lines (UTF-8, byte-order mark dropped, CR LF, LF or CR ends a line);
    // false with *error set when it cannot be read or is too large to be a language file.
    static bool readLines(const QString& path, QStringList* lines, QString* error);
    // The file name LanguageCodes.csv gives for a language id, or empty.
    static QString fileForLanguageId(const QByteArray& csv, int languageId);

private:
    QString m_languagesDir;
    QStringList m_languageFiles;
    QString m_languageName;
    QString m_languageFilePath;
    QStringList m_lines;
    QString m_loadError;
};

// The text without the blanks and control characters (up to U+0020) at both ends.
QString trimBlanksAndControls(const QString& text);

// The Windows language identifier of a POSIX locale name ("de_DE.UTF-8" -> 1031); 0 when unknown.
int languageIdForLocale(const QString& localeName);
// The user's display language: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, in that order; 1033 if none.
int userDisplayLanguageId();

} // namespace core
