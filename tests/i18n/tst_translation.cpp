// The translation table and language files: choosing the file, reading its lines,
// looking texts up, and the user's display language.

#include "core/Translation.h"
#include "core/TranslationTable.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using core::TranslationTable;

namespace {
// Each line feeds one or more rows of lookUp_data: a blank or other text before the opening brace,
// the key File twice, blanks around Ordner, an empty translation, a second closing brace, CR LF
// and lone CR endings, and a last line with no line end at all.
const QByteArray kGerman = "{INFO:Translated By}Anna,Bernd\n"
                           "{Cancel}Abbrechen\n"
                           "{OK}Gut\n"
                           "{LOCKED}GESPERRT\n"
                           " {Unlocked}Entsperrt\n"
                           "{File}Datei\n"
                           "{File}Zweite Datei\n"
                           "{Folder}  Ordner  \n"
                           "{Empty}\n"
                           "{a}b}c\n"
                           "x{Path}Pfad\n"
                           "{Yes}Ja\r\n"
                           "{No}Nein\r"
                           "{Status}Zustand";

// Sets an environment variable for the life of the object (unset when value is null).
class EnvVar
{
public:
    // The old value is read before anything changes so the destructor can put it back; qgetenv
    // yields a null QByteArray for an unset variable, which keeps "unset" apart from "set to
    // empty".
    EnvVar(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name))
    {
        // A null value unsets the variable while a non-null empty one sets it to the empty string;
        // the "empty LANGUAGE" row depends on this difference.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Each object restores only its own variable, so several of them can be destroyed in any
    // order.
    ~EnvVar()
    {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    QByteArray m_old;
};
} // namespace

// Qt Test calls init before every test function and every data row, so each case starts with a
// fresh, empty Languages folder.
class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void noLanguagesFolder();
    void storedChoice();
    void lookUp_data();
    void lookUp();
    void withoutFileTextsStayEnglish();
    void chooseByDisplayLanguage_data();
    void chooseByDisplayLanguage();
    void fileNames_data();
    void fileNames();
    void storedNameIsNeverAPath_data();
    void storedNameIsNeverAPath();
    void byteOrderMarkAndLineEnds();
    void badInputBinary();
    void badInputHugeFile();
    void badInputCsv_data();
    void badInputCsv();
    void unreadableFile();
    void localeToLanguageId_data();
    void localeToLanguageId();
    void displayLanguageFromEnvironment_data();
    void displayLanguageFromEnvironment();
    void translateAndSetLanguageFileOnTheState();

private:
    // Replaced by init each time; QTemporaryDir removes its folder when destroyed, so files
    // written for one row are gone before the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // storedNameIsNeverAPath puts a language file one level above this folder, directly in m_dir.
    QString languages() const { return m_dir->path() + u"/Languages"_s; }
    void file(const QString& name, const QByteArray& content)
    {
        // Every file written through this helper lands in languages(), the folder most tests pass
        // to load.
        TestMachine::writeFile(languages() + u'/' + name, content);
    }
};

void TestTranslation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // noLanguagesFolder points load at a sibling of this folder that is never created.
    QVERIFY(QDir().mkpath(languages()));
}

void TestTranslation::noLanguagesFolder()
{
    TranslationTable t;
    // Everything stays empty here, loadError included, so a missing folder is not reported, unlike
    // the unreadable and oversized files further down.
    t.load(u"German.lang.txt"_s, m_dir->path() + u"/missing"_s, 1031);
    QVERIFY(t.languageFiles().isEmpty());
    QCOMPARE(t.languageName(), QString());
    QCOMPARE(t.languageFilePath(), QString());
    QCOMPARE(t.translate(u"Cancel"_s), u"Cancel"_s);
    QCOMPARE(t.loadError(), QString());
}

void TestTranslation::storedChoice()
{
    file(u"German.lang.txt"_s, kGerman);
    file(u"French.lang.txt"_s, "{Cancel}Annuler\n");
    // The codes file maps 1031 to German, so without a stored name the display language would pick
    // German.
    file(u"LanguageCodes.csv"_s, "1031,German.lang.txt\n");
    TranslationTable t;
    // The stored name wins over the display language.
    t.load(u"French.lang.txt"_s, languages(), 1031);
    QCOMPARE(t.languageName(), u"French"_s);
    QCOMPARE(t.languageFilePath(), languages() + u"/French.lang.txt"_s);
    QCOMPARE(t.translate(u"Cancel"_s), u"Annuler"_s);
    // Two, not three: LanguageCodes.csv is not listed as a language file.
    QCOMPARE(t.languageFiles().size(), 2);
    // A stored name of a missing file: English, no error.
    t.load(u"Klingon.lang.txt"_s, languages(), 1031);
    QCOMPARE(t.languageFilePath(), QString());
    QCOMPARE(t.translate(u"Cancel"_s), u"Cancel"_s);
    // The list reflects the folder, not the choice, so both files stay listed after a failed
    // choice.
    QCOMPARE(t.languageFiles().size(), 2);
    // A stored name is taken as it stands (no blanks trimmed, letter case as on disk matters).
    t.load(u" French.lang.txt"_s, languages(), 1031);
    QCOMPARE(t.languageFilePath(), QString());
}

void TestTranslation::lookUp_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"Cancel"_s << u"Abbrechen"_s;
    // "O" is only the start of the key OK; the expected result shows the whole key must match.
    QTest::newRow("shorter text does not match a longer key") << u"O"_s << u"O"_s;
    QTest::newRow("O vs OK") << u"OK"_s << u"Gut"_s;
    QTest::newRow("blank before the brace translates nothing") << u"Unlocked"_s << u"Unlocked"_s;
    QTest::newRow("text before the brace") << u"Path"_s << u"Path"_s;
    QTest::newRow("first of two lines wins") << u"File"_s << u"Datei"_s;
    QTest::newRow("blanks kept after the brace and at the end") << u"Folder"_s << u"  Ordner  "_s;
    QTest::newRow("empty translation leaves English") << u"Empty"_s << u"Empty"_s;
    QTest::newRow("case matters") << u"cancel"_s << u"cancel"_s;
    QTest::newRow("CR LF line") << u"Yes"_s << u"Ja"_s;
    QTest::newRow("CR line") << u"No"_s << u"Nein"_s;
    QTest::newRow("last line without line end") << u"Status"_s << u"Zustand"_s;
    // The line "{a}b}c" yields everything after its first closing brace.
    QTest::newRow("everything after the first brace") << u"a"_s << u"b}c"_s;
    // "a}b" still finds that line, since it begins with "{a}b}", and the expected result is again
    // the text after the line's first closing brace, b}c, not c.
    QTest::newRow("text holding a brace") << u"a}b"_s << u"b}c"_s;
    QTest::newRow("unknown") << u"Nothing"_s << u"Nothing"_s;
    QTest::newRow("empty text") << QString() << QString();
}

void TestTranslation::lookUp()
{
    QFETCH(QString, english);
    QFETCH(QString, shown);
    file(u"German.lang.txt"_s, kGerman);
    TranslationTable t;
    // Id 1033 is passed, yet the stored name alone decides the file; no LanguageCodes.csv is
    // written in this test.
    t.load(u"German.lang.txt"_s, languages(), 1033);
    QCOMPARE(t.translate(english), shown);
}

void TestTranslation::withoutFileTextsStayEnglish()
{
    // "{OK}" alone on its line leaves OK in English.
    file(u"German.lang.txt"_s, "{OK}\n{Cancel}Abbrechen\n");
    TranslationTable t;
    t.load(u"German.lang.txt"_s, languages(), 1033);
    QCOMPARE(t.translate(u"OK"_s), u"OK"_s);
    // translationLines keeps the lines as read with their line ends removed, including the one
    // whose translation is empty.
    QCOMPARE(t.translationLines(), QStringList({u"{OK}"_s, u"{Cancel}Abbrechen"_s}));
    TranslationTable none;
    none.load(QString(), languages(), 1033); // no LanguageCodes.csv: no language file
    QCOMPARE(none.languageFilePath(), QString());
    QCOMPARE(none.translate(u"Cancel"_s), u"Cancel"_s);
}

void TestTranslation::chooseByDisplayLanguage_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("languageId");
    QTest::addColumn<QString>("storedChoice");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("languageName");
    QTest::newRow("plain") << u"German.lang.txt"_s << QByteArray("1031,German.lang.txt\n") << 1031
                           << QString() << u"German.lang.txt"_s << u"German"_s;
    QTest::newRow("blanks around both parts")
        << u"German.lang.txt"_s << QByteArray("  1031 ,\t German.lang.txt  \r\n") << 1031 << QString()
        << u"German.lang.txt"_s << u"German"_s;
    // The file is found although its letter case differs from the codes file, and languageName
    // comes from the name as it stands on disk.
    QTest::newRow("german.lang.txt matches") << u"german.lang.txt"_s << QByteArray("1031,German.lang.txt\n")
                                             << 1031 << QString() << u"german.lang.txt"_s << u"german"_s;
    // The file is found but languageName stays empty, as for the upper-case ending in
    // fileNames_data.
    QTest::newRow("German.LANG.TXT matches, no name")
        << u"German.LANG.TXT"_s << QByteArray("1031,German.lang.txt\n") << 1031 << QString()
        << u"German.LANG.TXT"_s << QString();
    QTest::newRow("another language id") << u"German.lang.txt"_s << QByteArray("1031,German.lang.txt\n")
                                         << 1036 << QString() << QString() << QString();
    // The first 1031 line names a missing file and the second line is not tried, so no file is
    // chosen.
    QTest::newRow("first matching line counts")
        << u"German.lang.txt"_s << QByteArray("1031,Missing.lang.txt\n1031,German.lang.txt\n") << 1031
        << QString() << QString() << QString();
    QTest::newRow("Austrian German") << u"German.lang.txt"_s << QByteArray("1031,x\n3079,German.lang.txt\n")
                                     << 3079 << QString() << u"German.lang.txt"_s << u"German"_s;
    // The codes are compared as text: 01031 does not match 1031.
    QTest::newRow("code must match exactly") << u"German.lang.txt"_s << QByteArray("01031,German.lang.txt\n")
                                             << 1031 << QString() << QString() << QString();
    // A stored choice of blanks only counts as no choice, whereas storedChoice shows that a name
    // with a leading blank is not trimmed.
    QTest::newRow("blank stored choice") << u"German.lang.txt"_s << QByteArray("1031,German.lang.txt\n")
                                         << 1031 << u" \t"_s << u"German.lang.txt"_s << u"German"_s;
    // The literal is split after the mark because 1 is a hex digit and would otherwise extend its
    // last escape; the mark must not spoil the first code.
    QTest::newRow("byte-order mark before the first code")
        << u"German.lang.txt"_s
        << QByteArray("\xEF\xBB\xBF"
                      "1031,German.lang.txt\n")
        << 1031 << QString() << u"German.lang.txt"_s << u"German"_s;
    // Letter case is ignored only for ASCII letters: Ä on disk and ä in the codes file do not
    // match.
    QTest::newRow("non-ASCII letters match only exactly")
        << u"Ärger.lang.txt"_s << QByteArray("1031,äRGER.lang.txt\n") << 1031 << QString() << QString()
        << QString();
}

void TestTranslation::chooseByDisplayLanguage()
{
    QFETCH(QString, onDisk);
    QFETCH(QByteArray, csv);
    QFETCH(int, languageId);
    QFETCH(QString, storedChoice);
    QFETCH(QString, chosen);
    QFETCH(QString, languageName);
    // Whatever its name on disk, the file holds kGerman, so the translation of Cancel tells
    // whether a file was loaded at all.
    file(onDisk, kGerman);
    file(u"LanguageCodes.csv"_s, csv);
    TranslationTable t;
    t.load(storedChoice, languages(), languageId);
    // An empty chosen means no file: an empty path and English text.
    QCOMPARE(t.languageFilePath(), chosen.isEmpty() ? QString() : languages() + u'/' + chosen);
    QCOMPARE(t.languageName(), languageName);
    QCOMPARE(t.translate(u"Cancel"_s), chosen.isEmpty() ? u"Cancel"_s : u"Abbrechen"_s);
}

void TestTranslation::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("languageName");
    QTest::newRow("German.lang.txt") << u"German.lang.txt"_s << true << u"German"_s;
    // Listing takes a name ending in lang.txt even without a dot before it, and the next row shows
    // the ending's letter case is ignored.
    QTest::newRow("xlang.txt") << u"xlang.txt"_s << true << QString();
    QTest::newRow("lang.txt") << u"lang.txt"_s << true << QString();
    QTest::newRow("upper-case ending") << u"French.LANG.TXT"_s << true << QString();
    // languageName is what precedes the first ".lang.txt", matched with case: A here, empty for
    // lang.txt, xlang.txt and French.LANG.TXT.
    QTest::newRow("two suffixes") << u"A.lang.txt.lang.txt"_s << true << u"A"_s;
    // Not listed, yet its languageName is German, since ".lang.txt" occurs inside it.
    QTest::newRow("not ending in lang.txt") << u"German.lang.txt.bak"_s << false << u"German"_s;
    QTest::newRow("other extension") << u"German.lang"_s << false << QString();
    QTest::newRow("csv") << u"LanguageCodes.csv"_s << false << QString();
}

void TestTranslation::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QFETCH(QString, languageName);
    file(name, "{Cancel}X\n");
    QDir().mkpath(languages() + u"/Folder.lang.txt"_s); // a folder is never a language file
    QStringList names;
    TranslationTable::listLanguageFiles(languages(), &names);
    QCOMPARE(names.contains(name), listed);
    QVERIFY(!names.contains(u"Folder.lang.txt"_s));
    TranslationTable t;
    t.load(name, languages(), 1033);
    QCOMPARE(t.languageName(), languageName);
    QCOMPARE(t.translate(u"Cancel"_s), u"X"_s); // chosen by name, any name works
    // languageFiles of a loaded table agrees with what the static listLanguageFiles returned.
    QCOMPARE(t.languageFiles().contains(name), listed);
}

void TestTranslation::storedNameIsNeverAPath_data()
{
    QTest::addColumn<QString>("name");
    // Names that climb out of the folder, start at the root, use a backslash, or name a folder.
    QTest::newRow("parent") << u"../German.lang.txt"_s;
    QTest::newRow("absolute") << u"/etc/German.lang.txt"_s;
    QTest::newRow("backslash") << u"..\\German.lang.txt"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("folder") << u"Sub"_s;
}

void TestTranslation::storedNameIsNeverAPath()
{
    QFETCH(QString, name);
    // A real German.lang.txt sits in the parent of Languages, so a name that escaped the folder
    // would find a file and change the result.
    TestMachine::writeFile(m_dir->path() + u"/German.lang.txt"_s, kGerman);
    // Sub exists inside Languages, so the last row names something present that is not a file.
    QDir().mkpath(languages() + u"/Sub"_s);
    TranslationTable t;
    t.load(name, languages(), 1033);
    QCOMPARE(t.languageFilePath(), QString());
    QCOMPARE(t.translate(u"Cancel"_s), u"Cancel"_s);
}

void TestTranslation::byteOrderMarkAndLineEnds()
{
    // Five lines: Cancel after the mark ended by CR LF, OK ended by a lone CR, Yes, an empty line
    // and No; the final LF starts no sixth line.
    file(u"German.lang.txt"_s, "\xEF\xBB\xBF{Cancel}Abbrechen\r\n{OK}Gut\r{Yes}Ja\n\n{No}Nein\n");
    TranslationTable t;
    t.load(u"German.lang.txt"_s, languages(), 1033);
    QCOMPARE(t.translate(u"Cancel"_s), u"Abbrechen"_s); // the mark is no part of the first line
    QCOMPARE(t.translate(u"OK"_s), u"Gut"_s);
    QCOMPARE(t.translate(u"Yes"_s), u"Ja"_s);
    QCOMPARE(t.translate(u"No"_s), u"Nein"_s);
    // The empty line counts as a line of its own.
    QCOMPARE(t.translationLines().size(), 5);
}

void TestTranslation::badInputBinary()
{
    // 256 KiB of bytes from a fixed seed, so every run reads the same data, which may hold braces,
    // line ends and NUL bytes.
    QByteArray binary(256 * 1024, '\0');
    QRandomGenerator rng(7);
    for (char& c : binary)
        c = char(rng.bounded(256));
    // The leading LF ends whatever partial line the random bytes leave, so the good line starts on
    // a line of its own.
    binary.append("\n{Cancel}Abbrechen\n");
    file(u"Binary.lang.txt"_s, binary);
    TranslationTable t;
    t.load(u"Binary.lang.txt"_s, languages(), 1033);
    // Junk content is not reported as an error, unlike the oversized and unreadable files below.
    QCOMPARE(t.loadError(), QString());
    QCOMPARE(t.translate(u"Cancel"_s), u"Abbrechen"_s); // the good line still counts
    QCOMPARE(t.translate(u"OK"_s), u"OK"_s);
}

void TestTranslation::badInputHugeFile()
{
    // Beyond the limit (16 MiB) a file is not read: English, and the problem is told.
    {
        // The inner block closes the file before load reads it.
        QFile huge(languages() + u"/Huge.lang.txt"_s);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.write("{Cancel}Abbrechen\n") > 0);
        // Growing to 17 MiB pads with zero bytes after the good line and puts the file just over
        // the limit.
        QVERIFY(huge.resize(17LL * 1024 * 1024));
    }
    TranslationTable t;
    t.load(u"Huge.lang.txt"_s, languages(), 1033);
    QVERIFY(!t.loadError().isEmpty());
    QCOMPARE(t.translate(u"Cancel"_s), u"Cancel"_s);
    // Nothing of the file is kept, not even its first line.
    QVERIFY(t.translationLines().isEmpty());
    // A huge LanguageCodes.csv is not read either.
    file(u"German.lang.txt"_s, kGerman);
    {
        QFile csv(languages() + u"/LanguageCodes.csv"_s);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QVERIFY(csv.write("1031,German.lang.txt\n") > 0);
        QVERIFY(csv.resize(17LL * 1024 * 1024));
    }
    // The same table is loaded again; with no stored name the oversized codes file is the only way
    // to German, and the expected empty path shows it was not read.
    t.load(QString(), languages(), 1031);
    QCOMPARE(t.languageFilePath(), QString());
}

void TestTranslation::badInputCsv_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("found");
    QTest::newRow("lines without commas skipped")
        << QByteArray("garbage\n\n1031\n1031,German.lang.txt\n") << true;
    // Only the first comma splits, so the name becomes "German.lang.txt,extra", which is no file.
    QTest::newRow("extra commas belong to the name") << QByteArray("1031,German.lang.txt,extra\n") << false;
    // The first 1031 line has an empty name; as the first match it decides, so the good line after
    // it is never reached.
    QTest::newRow("empty name") << QByteArray("1031,\n1031,German.lang.txt\n") << false;
    // ",1031" has an empty code and matches nothing, and the last line counts although it lacks a
    // line end.
    QTest::newRow("comma first") << QByteArray(",1031\n1031,German.lang.txt") << true;
    // The explicit length 27 keeps the leading NUL from ending the literal: 6 bytes of junk line
    // plus 21 of the good one.
    QTest::newRow("binary") << QByteArray("\x00\xFF\x10,\x01\n1031,German.lang.txt\n", 27) << true;
    // The literal is split after \x01 because 1 is a hex digit; the four control characters around
    // code and name are expected to be trimmed.
    QTest::newRow("control characters trimmed") << QByteArray("\x01"
                                                              "1031\x02,\x03German.lang.txt\x04\n")
                                                << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("only commas") << QByteArray(",,,\n,\n") << false;
}

void TestTranslation::badInputCsv()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, found);
    file(u"German.lang.txt"_s, kGerman);
    file(u"LanguageCodes.csv"_s, csv);
    TranslationTable t;
    // No stored name, so the codes file alone decides, for id 1031.
    t.load(QString(), languages(), 1031);
    QCOMPARE(!t.languageFilePath().isEmpty(), found);
}

void TestTranslation::unreadableFile()
{
    // Running as root ignores the permission bits, so the file would be read anyway.
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    file(u"German.lang.txt"_s, kGerman);
    // With no permission bits at all the file cannot be opened, and unlike a missing file this is
    // reported.
    QVERIFY(QFile::setPermissions(languages() + u"/German.lang.txt"_s, QFileDevice::Permissions()));
    TranslationTable t;
    t.load(u"German.lang.txt"_s, languages(), 1033);
    QVERIFY(!t.loadError().isEmpty());
    QCOMPARE(t.translate(u"Cancel"_s), u"Cancel"_s);
}

void TestTranslation::localeToLanguageId_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("id");
    // The encoding after the dot and the part after @ do not change the id.
    QTest::newRow("de_DE.UTF-8") << u"de_DE.UTF-8"_s << 1031;
    QTest::newRow("de_DE") << u"de_DE"_s << 1031;
    QTest::newRow("de_AT") << u"de_AT.UTF-8"_s << 3079;
    QTest::newRow("de_CH") << u"de_CH"_s << 2055;
    QTest::newRow("de alone") << u"de"_s << 1031;
    QTest::newRow("de_DE@euro") << u"de_DE@euro"_s << 1031;
    QTest::newRow("en_US") << u"en_US.UTF-8"_s << 1033;
    QTest::newRow("en_GB") << u"en_GB.UTF-8"_s << 2057;
    QTest::newRow("fr_FR") << u"fr_FR.UTF-8"_s << 1036;
    QTest::newRow("tr_TR") << u"tr_TR.UTF-8"_s << 1055;
    // A dash works like an underscore, and the next row shows the region's letter case is ignored.
    QTest::newRow("dash form") << u"de-AT"_s << 3079;
    QTest::newRow("lower-case region") << u"de_at"_s << 3079;
    // An unknown region falls back to the id of the bare language, 1031 as for "de".
    QTest::newRow("unknown region takes the language") << u"de_XX"_s << 1031;
    // C, POSIX, an empty name and an unknown locale all give 0.
    QTest::newRow("C") << u"C"_s << 0;
    QTest::newRow("C.UTF-8") << u"C.UTF-8"_s << 0;
    QTest::newRow("POSIX") << u"POSIX"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("unknown") << u"xx_YY"_s << 0;
}

void TestTranslation::localeToLanguageId()
{
    QFETCH(QString, locale);
    QFETCH(int, id);
    QCOMPARE(core::languageIdForLocale(locale), id);
}

void TestTranslation::displayLanguageFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("id");
    // A null QByteArray, which EnvVar turns into an unset variable; QByteArray("") in the last row
    // is set but empty.
    const QByteArray unset;
    // With nothing set the expected id is 1033, the id en_US gives, rather than the 0 that
    // languageIdForLocale returns for an empty name.
    QTest::newRow("nothing set") << unset << unset << unset << unset << 1033;
    QTest::newRow("LANG") << unset << unset << unset << QByteArray("de_DE.UTF-8") << 1031;
    QTest::newRow("LC_MESSAGES over LANG")
        << unset << unset << QByteArray("fr_FR.UTF-8") << QByteArray("de_DE.UTF-8") << 1036;
    QTest::newRow("LC_ALL over all") << unset << QByteArray("it_IT.UTF-8") << QByteArray("fr_FR")
                                     << QByteArray("de_DE") << 1040;
    // LANGUAGE is a colon-separated list; its first entry the table knows wins over all other
    // variables.
    QTest::newRow("LANGUAGE list first entry")
        << QByteArray("de_AT:de:en") << unset << unset << QByteArray("en_US.UTF-8") << 3079;
    QTest::newRow("LANGUAGE list skips unknown")
        << QByteArray("xx:fr:de") << unset << unset << QByteArray("en_US.UTF-8") << 1036;
    // With LC_ALL set to C, LANGUAGE is ignored and the result is the same 1033 as with nothing
    // set.
    QTest::newRow("LANGUAGE ignored under C")
        << QByteArray("de") << QByteArray("C") << unset << unset << 1033;
    QTest::newRow("LC_ALL=C wins over LANG")
        << unset << QByteArray("C") << unset << QByteArray("de_DE.UTF-8") << 1033;
    // An empty LANGUAGE is passed over and LANG decides.
    QTest::newRow("empty LANGUAGE") << QByteArray("") << unset << unset << QByteArray("de_DE.UTF-8") << 1031;
}

void TestTranslation::displayLanguageFromEnvironment()
{
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(int, id);
    // All four are set or unset on every row, so neither the runner's environment nor an earlier
    // row leaks in; the destructors restore them when the function returns.
    EnvVar a("LANGUAGE", language);
    EnvVar b("LC_ALL", lcAll);
    EnvVar c("LC_MESSAGES", lcMessages);
    EnvVar d("LANG", lang);
    QCOMPARE(core::userDisplayLanguageId(), id);
}

void TestTranslation::translateAndSetLanguageFileOnTheState()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    file(u"German.lang.txt"_s, kGerman);
    // Loaded straight into the machine's state; the free Translate function is expected to use
    // this table.
    s.translation.load(u"German.lang.txt"_s, languages(), 1033);
    QCOMPARE(Translate(u"Cancel"_s), u"Abbrechen"_s);
    // The choice is stored for the next start, with a registry object of its own.
    const QString before = s.AppRegistry->currentPath();
    // AppRegistry is moved to the Files key first, so the check after SetLanguageFile can see
    // whether it was moved again.
    s.AppRegistry->openKey(s.AppKeyPath() + u"\\Files"_s, true);
    QVERIFY(SetLanguageFile(u"German.lang.txt"_s));
    QCOMPARE(s.AppRegistry->currentPath(), s.AppKeyPath() + u"\\Files"_s); // AppRegistry untouched
    // A separate registry object over the same platform registry reads back what SetLanguageFile
    // stored under the app key.
    platform::Registry r(s.platform->registry);
    QVERIFY(r.openKey(s.AppKeyPath(), false));
    QCOMPARE(r.readString(u"LanguageFile"_s), u"German.lang.txt"_s);
    Q_UNUSED(before);
    QStringList names;
    ListLanguageFiles(languages(), &names);
    // Only German.lang.txt is in the folder here; no codes file was written.
    QCOMPARE(names, QStringList({u"German.lang.txt"_s}));
    // The choice dialog goes through the dialogs service.
    machine.dialogs().answerMessage(core::No);
    QCOMPARE(ShowChoiceDialog(u"Sure?"_s, core::MsgIcon::Question, core::Yes | core::No, u"Confirmation"_s,
                              {u"Ja"_s, u"Nein"_s}),
             int(core::No));
    // The button captions and the title passed in are recorded with the shown dialog.
    QCOMPARE(machine.dialogs().shown().last().captions, QStringList({u"Ja"_s, u"Nein"_s}));
    QCOMPARE(machine.dialogs().shown().last().caption, u"Confirmation"_s);
    const QString locale = UserLocaleName();
    QVERIFY(!locale.isEmpty());
    // Only the form is checked, since the name depends on the machine: not empty and free of
    // underscores.
    QVERIFY(!locale.contains(u'_'));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
