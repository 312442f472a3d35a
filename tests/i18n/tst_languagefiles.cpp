// The language files shipped with the program: every English text that the program passes through
// Translate (collected from its sources) has a translation in each of them, every translation keeps
// the one-line, single-CR paragraph structure, and LanguageCodes.csv names each file.

#include "TranslationKeys.h"

#include "core/TranslationTable.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Root of the source tree, fixed when the test is built from the MURKVANE_SOURCE_DIR macro. Both
// the sources to scan and the shipped language files are found below it.
const QString kSources = QStringLiteral(MURKVANE_SOURCE_DIR);

QString languagesDir()
{
    return kSources + u"/resources/Languages"_s;
}

// Only plain files ending in .lang.txt are returned, sorted by name so the data rows come out in a
// stable order. LanguageCodes.csv and anything else in the folder are left out.
QStringList shippedLanguageFiles()
{
    return QDir(languagesDir()).entryList({u"*.lang.txt"_s}, QDir::Files, QDir::Name);
}

// The entries of a language file: English text -> translation (the first line counts).
QMap<QString, QString> entries(const QString& name, QStringList* lines)
{
    // A read failure is only reported as a warning, and the map is then built from whatever lines
    // holds. The test that uses it goes on and fails on the texts it lacks.
    QString error;
    if (!core::TranslationTable::readLines(languagesDir() + u'/' + name, lines, &error))
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
    QMap<QString, QString> result;
    for (const QString& line : std::as_const(*lines)) {
        // The key runs up to the first closing brace: "{A}b}c" gives key "A" and translation
        // "b}c". A line that starts with '{' but has no '}' is not an entry.
        const qsizetype close = line.indexOf(u'}');
        // The contains check keeps the first entry of a key and ignores later duplicates. This
        // matches the "first line counts" rule that FindEntry is tested for in the window tests.
        if (line.startsWith(u'{') && close > 0 && !result.contains(line.mid(1, close - 1)))
            result.insert(line.mid(1, close - 1), line.mid(close + 1));
    }
    return result;
}

// Only the space counts as a blank here. A tab at the end of a key or translation is compared as
// an ordinary character by paragraphStructure.
bool isBlank(QChar c)
{
    return c == u' ';
}

} // namespace

class TestLanguageFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scannerFollowsTheCalls_data();
    void scannerFollowsTheCalls();
    void keysAreSingleLines();
    void complete_data();
    void complete();
    void paragraphStructure_data();
    void paragraphStructure();
    void languageCodes();

private:
    // Filled once by initTestCase, which Qt runs before the test functions. It is shared by
    // keysAreSingleLines and complete, so the sources are scanned only once per run.
    QList<TranslationKeys::Key> m_keys;
};

void TestLanguageFiles::initTestCase()
{
    // The scan of the real sources is checked against texts known to reach Translate by different
    // routes. A scan that found nothing would otherwise let complete and keysAreSingleLines pass
    // on an empty list.
    m_keys = TranslationKeys::scan(kSources + u"/src"_s);
    QSet<QString> texts;
    for (const TranslationKeys::Key& key : std::as_const(m_keys))
        texts.insert(key.text);
    // Texts that reach Translate in different ways: directly, through a file's helper, through a
    // member function, through a constant, sentence by sentence.
    for (const QString& known : {u"Files & Folders"_s, u"LOCKED"_s, u"Restart Application?"_s,
                                 u"I like it!"_s, u"Language"_s, u"Automatic"_s, u"Add File(s)"_s, u"Yes"_s})
        QVERIFY2(texts.contains(known), qPrintable(u"not found: "_s + known));
}

// Each row is a small source file and the exact texts the scan must return, in order of first
// appearance. Calls such as other("Not a text") and the "Name1" argument check that literals which
// never reach Translate are left out.
void TestLanguageFiles::scannerFollowsTheCalls_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("direct, in every literal form")
        << QByteArray("void f() { Translate(QStringLiteral(\"One\")); Translate(u\"Two\"_s);\n"
                      "Translate(QString::fromLatin1(\"Three\")); x = Translate(b ? \"Four\" : \"Five\"); }")
        << QStringList{u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s, u"Five"_s};
    // tx passes its parameter to Translate, and the lambda dots passes its own to tx. "Open" is
    // found only because the search for translating functions is repeated until nothing new turns
    // up.
    QTest::newRow("a helper and a helper of it")
        << QByteArray("QString tx(const char* english) { return Translate(QString::fromLatin1(english)); }\n"
                      "void g() { const auto dots = [](const char* word) { return tx(word) + \"...\"; };\n"
                      "tx(\"Hello\"); dots(\"Open\"); other(\"Not a text\"); }")
        << QStringList{u"Hello"_s, u"Open"_s};
    // add passes only its third parameter on, so "Name1" in the second position is not collected.
    // tx is defined after add uses it, so the order of definitions must not matter.
    QTest::newRow("a parameter further along, a member function")
        << QByteArray("QAction* W::add(QMenu* m, const char* name, const char* caption) {\n"
                      " return new QAction(tx(caption), m); }\n"
                      "QString tx(const char* e) { return Translate(QString::fromLatin1(e)); }\n"
                      "void W::build() { add(menu, \"Name1\", \"Caption\"); }")
        << QStringList{u"Caption"_s};
    // Adjacent literals in the constant are joined into one text, "Back up your files.". The
    // constant's name in the initializer list is replaced by its definition.
    QTest::newRow("sentences in a list, a constant, joined literals")
        << QByteArray("const char* const kAdvice = \"Back up \" \"your files.\";\n"
                      "QString sentences(std::initializer_list<const char*> english) {\n"
                      " for (const char* s : english) out.append(Translate(QString::fromLatin1(s))); }\n"
                      "void h() { sentences({\"First.\", kAdvice}); }")
        << QStringList{u"First."_s, u"Back up your files."_s};
    // The loop variables c and caption are bound to the literal lists. The texts are found through
    // the lists the loops run over, not through a literal in the call.
    QTest::newRow("loops over lists of literals")
        << QByteArray("void m() { for (const char* c : {\"Red\", \"Green\"}) tx(c);\n"
                      " for (const auto& [name, caption, slot] : {std::tuple{\"A1\", \"Auto\", &a}, {\"D1\", "
                      "\"Dark\", &d}}) {\n"
                      "  add(menu, name, caption); } }\n"
                      "QString tx(const char* e) { return Translate(QString::fromLatin1(e)); }\n"
                      "QAction* add(QMenu* m, const char* name, const char* caption) { return tx(caption); }")
        << QStringList{u"Red"_s, u"Green"_s, u"Auto"_s, u"Dark"_s};
    QTest::newRow("marked to be translated later")
        << QByteArray("const char* const Reason::Gone = TranslateLater(\"It is gone.\");\n"
                      "QString why() { return TranslateLater(QStringLiteral(\"Because.\")); }")
        << QStringList{u"It is gone."_s, u"Because."_s};
    QTest::newRow("comments and escapes")
        << QByteArray("void k() { // Translate(\"Commented\")\n /* Translate(\"Also\") */\n"
                      " Translate(QStringLiteral(\"Say \\\"hi\\\"\")); }")
        << QStringList{u"Say \"hi\""_s};
}

// Each row's source is the only file in a fresh temporary folder, so the scan sees nothing else.
// The folder is removed when dir goes out of scope.
void TestLanguageFiles::scannerFollowsTheCalls()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.cpp"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source);
    file.close();
    QStringList found;
    for (const TranslationKeys::Key& key : TranslationKeys::scan(dir.path()))
        found.append(key.text);
    QCOMPARE(found, expected);
}

void TestLanguageFiles::keysAreSingleLines()
{
    // A text with a line break could never be a key of a line-based language file: messages are
    // looked up sentence by sentence, with the CRs between them added outside Translate.
    QStringList broken;
    for (const TranslationKeys::Key& key : std::as_const(m_keys)) {
        // A '}' would end the key early when a language file is parsed, and an empty key could not
        // be told apart from a malformed entry.
        if (key.text.contains(u'\r') || key.text.contains(u'\n') || key.text.contains(u'}') ||
            key.text.isEmpty())
            broken.append(key.places.join(u' ') + u": "_s + key.text);
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
}

void TestLanguageFiles::complete_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = shippedLanguageFiles();
    // This guards against an empty or wrong languages folder. Without it, no rows would be made
    // and the per-file tests would pass without checking anything.
    QVERIFY(files.contains(u"German.lang.txt"_s));
    for (const QString& name : files)
        QTest::newRow(qPrintable(name)) << name;
}

void TestLanguageFiles::complete()
{
    QFETCH(QString, file);
    QStringList lines;
    const QMap<QString, QString> translations = entries(file, &lines);
    QStringList missing;
    for (const TranslationKeys::Key& key : std::as_const(m_keys)) {
        // An entry with an empty translation counts as missing, the same as no entry at all. Each
        // report line is "{text}" plus the first place that passes it, so it can be pasted into
        // the file.
        if (translations.value(key.text).isEmpty())
            missing.append(u'{' + key.text + u"}    ("_s + key.places.constFirst() + u')');
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(u"not translated (build/tests/i18n/translation-keys lists them):\n"_s +
                        missing.join(u'\n')));
    // The credit line is required as well: the language window shows its names as the translators.
    QVERIFY2(!translations.value(u"INFO:Translated By"_s).trimmed().isEmpty(), "no translator credit");
}

void TestLanguageFiles::paragraphStructure_data()
{
    // Uses the same rows as complete, one per shipped file.
    complete_data();
}

void TestLanguageFiles::paragraphStructure()
{
    QFETCH(QString, file);
    QStringList lines;
    entries(file, &lines);
    QStringList broken;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // i + 1 turns the index into the 1-based line number an editor shows.
        const QString where = file + u':' + QString::number(i + 1) + u": "_s;
        // Empty lines between entries are allowed.
        if (line.isEmpty())
            continue;
        const qsizetype close = line.indexOf(u'}');
        // A line that is no entry is what is left of a translation that a line break cut in two.
        if (!line.startsWith(u'{') || close < 0) {
            broken.append(where + u"not an entry (a translation broken over two lines?): "_s + line);
            continue;
        }
        // For "{Yes} Ja " the key is "Yes" and the value " Ja ", blanks included.
        const QString key = line.mid(1, close - 1);
        const QString value = line.mid(close + 1);
        for (const QChar c : value) {
            // Code units below 0x20 cover tab, CR and LF. 0x85, 0x2028 and 0x2029 are Unicode's
            // next-line, line and paragraph separators, and 0x7f is DEL.
            if (c.unicode() < 0x20 || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029) ||
                c == QChar(0x7f))
                broken.append(where + u"a control or line-break character in the translation"_s);
        }
        // These are written-out backslash sequences, not line-break characters; the line above
        // catches the real ones.
        if (value.contains(u"\\r"_s) || value.contains(u"\\n"_s))
            broken.append(where + u"a written-out line break in the translation"_s);
        // Sentences are joined around the texts: blanks at the ends of a key stay in its translation.
        if (!key.isEmpty() && !value.isEmpty() &&
            (isBlank(key.front()) != isBlank(value.front()) || isBlank(key.back()) != isBlank(value.back())))
            broken.append(where + u"the blanks at the ends differ from the English text"_s);
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
}

void TestLanguageFiles::languageCodes()
{
    QFile csv(languagesDir() + u"/LanguageCodes.csv"_s);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray content = csv.readAll();
    // Each file must be shipped, and fileForLanguageId must map its number in the table back to
    // that file name.
    const QMap<QString, int> mainIds{{u"German.lang.txt"_s, 1031},
                                     {u"French.lang.txt"_s, 1036},
                                     {u"Spanish.lang.txt"_s, 3082},
                                     {u"Turkish.lang.txt"_s, 1055}};
    const QStringList files = shippedLanguageFiles();
    for (auto it = mainIds.begin(); it != mainIds.end(); ++it) {
        QVERIFY2(files.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(core::TranslationTable::fileForLanguageId(content, it.value()), it.key());
    }
    // Every file the table names is shipped.
    for (const QByteArray& line : content.split('\n')) {
        // The file name is the text after the first comma of each line, trimmed. Trimming also
        // drops a CR left by CRLF line ends after splitting at '\n'.
        if (line.contains(','))
            QVERIFY2(files.contains(QString::fromUtf8(line.mid(line.indexOf(',') + 1).trimmed())),
                     line.constData());
    }
}

// QTEST_MAIN provides main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestLanguageFiles)
#include "tst_languagefiles.moc"
