// settings.ini (platform/IniFile): a file a person can read, every write on disk at once.

#include "platform/IniFile.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using platform::IniFile;

// Each test slot runs against its own empty temporary folder, so no settings.ini carries over from
// one test or data row to the next.
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before every test function and before every data row. Replacing m_dir
    // destroys the previous QTemporaryDir, which removes that folder with its contents.
    void init();

    void missingFileReadsEmptyAndFirstWriteCreatesIt();
    void everyWriteIsOnDiskAtOnce();
    // Each _data slot fills a table, and Qt Test runs the test of the same name once per row,
    // fetching the row's columns with QFETCH.
    void valuesAreExactAndCaseSensitive_data();
    void valuesAreExactAndCaseSensitive();
    void keysAndSectionsMatchWithoutCase();
    void humanReadableAndHandEdited();
    void otherWritersAreKept();
    void fileRemovedMeansDefaults();
    void encodings_data();
    void encodings();
    void garbageDoesNotCrash_data();
    void garbageDoesNotCrash();
    void unwritableFolderReportsError();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // This only builds the path; it creates no file, so each test begins with settings.ini absent.
    QString file() const { return m_dir->path() + u"/settings.ini"_s; }
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::missingFileReadsEmptyAndFirstWriteCreatesIt()
{
    IniFile ini(file());
    QVERIFY(!QFile::exists(file()));
    // With no default given, a missing key reads as an empty QString.
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s), QString());
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s, u"Auto"_s), u"Auto"_s);
    QVERIFY(!ini.valueExists(u"Settings"_s, u"VCL"_s));
    // Reading must have no side effect on disk; only a write may create the file.
    QVERIFY(!QFile::exists(file())); // reading created nothing
    QVERIFY(ini.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    QVERIFY(QFile::exists(file()));
    // Expected layout on disk: CRLF line ends, a section header, then key=value with no blanks
    // around the equals sign.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nVCL=Dark\r\n"));
    QCOMPARE(ini.errorText(), QString());
}

void TestIniFile::everyWriteIsOnDiskAtOnce()
{
    IniFile ini(file());
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"800"_s));
    // Another reader (a second object, as another copy of the program would have) sees it at once.
    QCOMPARE(IniFile(file()).readString(u"Settings"_s, u"Width"_s), u"800"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"Height"_s, u"600"_s));
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"1024"_s));
    // Width is updated where it already stands, before Height, rather than being moved to the end.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nWidth=1024\r\nHeight=600\r\n"));
    QVERIFY(ini.deleteKey(u"Settings"_s, u"Width"_s));
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nHeight=600\r\n"));
    // Deleting a key that is already gone still reports success.
    QVERIFY(ini.deleteKey(u"Settings"_s, u"Width"_s)); // gone already: fine
    // No temporary files stay beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"settings.ini"_s}));
}

void TestIniFile::valuesAreExactAndCaseSensitive_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ON") << u"ON"_s;
    QTest::newRow("on") << u"on"_s;
    QTest::newRow("Dark") << u"Dark"_s;
    QTest::newRow("dark") << u"dark"_s;
    QTest::newRow("DARK") << u"DARK"_s;
    QTest::newRow("Maximized") << u"Maximized"_s;
    QTest::newRow("unicode") << u"Grüße ΣΑΣ €"_s;
    // Only the first '=' splits key from value, so "a=b=c" reads back whole.
    QTest::newRow("equals sign inside") << u"a=b=c"_s;
    // An empty value still counts as present: the read returns the empty string rather than
    // "default", and valueExists is true.
    QTest::newRow("empty") << QString();
}

void TestIniFile::valuesAreExactAndCaseSensitive()
{
    QFETCH(QString, value);
    IniFile ini(file());
    QVERIFY(ini.writeString(u"Settings"_s, u"Key"_s, value));
    QCOMPARE(ini.readString(u"Settings"_s, u"Key"_s, u"default"_s), value);
    QCOMPARE(IniFile(file()).readString(u"Settings"_s, u"Key"_s, u"default"_s), value);
    QVERIFY(ini.valueExists(u"Settings"_s, u"Key"_s));
}

void TestIniFile::keysAndSectionsMatchWithoutCase()
{
    IniFile ini(file());
    QVERIFY(ini.writeString(u"Settings"_s, u"LockAllItemsOnExit"_s, u"ON"_s));
    // Section and key lookups ignore case.
    QCOMPARE(ini.readString(u"SETTINGS"_s, u"lockallitemsonexit"_s), u"ON"_s);
    QVERIFY(ini.writeString(u"settings"_s, u"LOCKALLITEMSONEXIT"_s, u"OFF"_s));
    // One key, spelt as first written.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nLockAllItemsOnExit=OFF\r\n"));
    // The same key name in another section is a separate entry.
    QVERIFY(ini.writeString(u"Other"_s, u"LockAllItemsOnExit"_s, u"x"_s));
    QCOMPARE(ini.readString(u"Settings"_s, u"LockAllItemsOnExit"_s), u"OFF"_s);
    QCOMPARE(ini.readString(u"Other"_s, u"LockAllItemsOnExit"_s), u"x"_s);
}

void TestIniFile::humanReadableAndHandEdited()
{
    // The hand-edited file uses LF ends and has a comment line, blanks inside the brackets, blanks
    // around the key and value, a quoted value and a line without '='.
    TestMachine::writeFile(file(), "; written by hand\n"
                                   "[Other]\n"
                                   "Width=1\n"
                                   "\n"
                                   "[ Settings ]\n"
                                   "  VCL = Dark  \n"
                                   "Column1=\"400\"\n"
                                   "junk line without equals\n"
                                   "\n"
                                   "[Last]\n"
                                   "Width=3\n");
    IniFile ini(file());
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s), u"Dark"_s); // blanks around dropped, as Windows reads
    QCOMPARE(ini.readString(u"Settings"_s, u"Column1"_s), u"400"_s); // one pair of quotes dropped
    // Width exists in [Other] and [Last] but must not be found in [Settings].
    QCOMPARE(ini.readString(u"Settings"_s, u"Width"_s, u"none"_s), u"none"_s);
    QCOMPARE(ini.readString(u"Last"_s, u"Width"_s), u"3"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"800"_s));
    // The new key goes at the end of its section; everything else stays as the person wrote it.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("; written by hand\r\n"
                                                       "[Other]\r\n"
                                                       "Width=1\r\n"
                                                       "\r\n"
                                                       "[ Settings ]\r\n"
                                                       "  VCL = Dark  \r\n"
                                                       "Column1=\"400\"\r\n"
                                                       "junk line without equals\r\n"
                                                       "Width=800\r\n"
                                                       "\r\n"
                                                       "[Last]\r\n"
                                                       "Width=3\r\n"));
    QVERIFY(ini.writeString(u"Settings"_s, u"VCL"_s, u"Light"_s));
    // Replacing a value keeps the key and any blanks before '=' as written, but writes the new
    // value straight after '='.
    QVERIFY(TestMachine::readFile(file()).contains("  VCL =Light\r\n"));
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s), u"Light"_s);
    // A value never spans lines.
    QVERIFY(ini.writeString(u"Settings"_s, u"Multi"_s, u"a\r\nb"_s));
    // CR and LF each become one space, so "a\r\nb" reads back as "a" followed by two spaces and
    // "b".
    QCOMPARE(ini.readString(u"Settings"_s, u"Multi"_s), u"a  b"_s);
}

void TestIniFile::otherWritersAreKept()
{
    IniFile first(file());
    // Both objects write to one file, so each write has to merge with what is on disk now rather
    // than rewrite an earlier snapshot.
    IniFile second(file()); // another copy of the program
    QVERIFY(first.writeString(u"Settings"_s, u"Width"_s, u"800"_s));
    QVERIFY(second.writeString(u"Settings"_s, u"Height"_s, u"600"_s));
    QVERIFY(first.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    QCOMPARE(first.readString(u"Settings"_s, u"Height"_s), u"600"_s);
    QCOMPARE(second.readString(u"Settings"_s, u"Width"_s), u"800"_s);
    QCOMPARE(second.readString(u"Settings"_s, u"VCL"_s), u"Dark"_s);
}

void TestIniFile::fileRemovedMeansDefaults()
{
    IniFile ini(file());
    QVERIFY(ini.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    QVERIFY(QFile::remove(file())); // the registry reset deletes settings.ini
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s, u"Auto"_s), u"Auto"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"1"_s));
    // The recreated file holds only the new key; the deleted VCL is not written back from memory.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nWidth=1\r\n"));
}

void TestIniFile::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("UTF-8") << QByteArray("[Settings]\nVCL=Grüße\n");
    // The leading mark is dropped on reading. The expected output below shows it is not written
    // back.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF[Settings]\r\nVCL=Grüße\r\n");
    // A lone CR counts as a line end.
    QTest::newRow("old Mac line ends") << QByteArray("[Settings]\rVCL=Grüße\r");
    QByteArray utf16("\xFF\xFE", 2);
    // Each UTF-16 unit is stored low byte first. Every character here fits in a single unit.
    for (QChar c : u"[Settings]\r\nVCL=Grüße\r\n"_s) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    QTest::newRow("UTF-16LE as Windows writes") << utf16;
}

void TestIniFile::encodings()
{
    QFETCH(QByteArray, content);
    TestMachine::writeFile(file(), content);
    IniFile ini(file());
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s), u"Grüße"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"5"_s));
    // Whatever encoding was read, the rewrite is UTF-8 without a mark and uses CRLF line ends.
    QCOMPARE(TestMachine::readFile(file()), QByteArray("[Settings]\r\nVCL=Grüße\r\nWidth=5\r\n"));
}

void TestIniFile::garbageDoesNotCrash_data()
{
    QTest::addColumn<QByteArray>("content");
    // 64 * 1024 gives 65536 bytes of noise.
    QByteArray random(64 * 1024, '\0');
    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (char& c : random)
        c = char(rng.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("zero bytes") << QByteArray(1000, '\0');
    // "[Settings" has no closing bracket. The content does not contain "[Settings]\nVCL=Dark", so
    // this row expects the default.
    QTest::newRow("brackets only") << QByteArray("[[[]]]\n]\n[\n=\n==\n[Settings\n");
    QTest::newRow("invalid UTF-8 around a good line") << QByteArray("\xC3\x28\xA0\n[Settings]\nVCL=Dark\n\xFF\xFE\xFD\n");
    // The 2 MiB value on X must not disturb reading VCL or writing a new key.
    QTest::newRow("long line") << (QByteArray("[Settings]\nVCL=Dark\nX=") + QByteArray(2 * 1024 * 1024, 'x') + '\n');
}

void TestIniFile::garbageDoesNotCrash()
{
    QFETCH(QByteArray, content);
    TestMachine::writeFile(file(), content);
    IniFile ini(file());
    // This chooses the expected result per row. For example, the "long line" and "invalid UTF-8"
    // rows contain the exact text and expect Dark; "zero bytes" does not and expects Auto.
    const bool hadSetting = content.contains("[Settings]\nVCL=Dark");
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s, u"Auto"_s), hadSetting ? u"Dark"_s : u"Auto"_s);
    QVERIFY(ini.writeString(u"Settings"_s, u"Width"_s, u"800"_s));
    QCOMPARE(ini.readString(u"Settings"_s, u"Width"_s), u"800"_s);
    // What could be read is still there.
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s, u"Auto"_s), hadSetting ? u"Dark"_s : u"Auto"_s);
    QCOMPARE(IniFile(file()).readString(u"Settings"_s, u"Width"_s), u"800"_s);
}

void TestIniFile::unwritableFolderReportsError()
{
    // The parent folders do not exist. Reading falls back to the default, and the write must fail
    // instead of creating them.
    IniFile ini(m_dir->path() + u"/missing/folder/settings.ini"_s);
    QCOMPARE(ini.readString(u"Settings"_s, u"VCL"_s, u"Auto"_s), u"Auto"_s);
    QVERIFY(!ini.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
    // A failed write leaves an error message, while a successful one leaves errorText empty.
    QVERIFY(!ini.errorText().isEmpty());
    // With an empty path, reads return empty and every write fails.
    IniFile empty{QString()};
    QCOMPARE(empty.readString(u"Settings"_s, u"VCL"_s), QString());
    QVERIFY(!empty.writeString(u"Settings"_s, u"VCL"_s, u"Dark"_s));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
