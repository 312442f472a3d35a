// The backup file format: scrambling, the reading rules, what the writer puts in a file and where,
// and a fixture file written by an earlier build that every later build must read the same way.

#include "support/FaultyRegistryStore.h"
#include "support/TestMachine.h"

#include "platform/RegistryStore.h"
#include "recovery/BackupFileReader.h"
#include "recovery/RegistryBackup.h"
#include "recovery/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using recovery::RegistryBackup;
using recovery::ScrambleStartKey;
using recovery::ScrambleText;
using recovery::UnscrambleText;

namespace {

// The records of the fixture file, in its order.
QStringList fixtureRecords()
{
    // Key records in square brackets sit between name>>>data records: a locked file, an unlocked
    // one with empty data, a folder number, a drive identity, and a path with non-ASCII letters
    // and a character outside the Basic Multilingual Plane. Only the three records whose data is a
    // vault file path become rows when the file is read.
    return {QStringLiteral("[\\Software\\BREVLON\\Murkvane\\DiskCheck]"),
            QStringLiteral("D:\\Photos\\a.jpg>>>0A1B-2C3D"),
            QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Files]"),
            QStringLiteral("D:\\Photos\\a.jpg>>>D:\\BRVLNFLDRHD\\17.db"),
            QStringLiteral("C:\\Notes\\b.txt>>>"),
            QStringLiteral("D:\\Fotoğraflar\\Grüße €\\\U0001F600.txt>>>D:\\BRVLNFLDRHD\\18.db"),
            QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Folders]"),
            QStringLiteral("D:\\Music>>>3"),
            QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Folders\\3]"),
            QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Folders\\3\\Files]"),
            QStringLiteral("D:\\Music\\x.mp3>>>D:\\BRVLNFLDRHD\\19.db")};
}

// Each record is scrambled with the start key and followed by CR LF, which is the exact byte form
// the fixture and the backup writer are compared against; an empty list gives an empty array.
QByteArray joinLines(const QStringList& records)
{
    QByteArray out;
    for (const QString& record : records)
        out += ScrambleText(record, ScrambleStartKey) + "\r\n";
    return out;
}

// Stores the text as the UTF-8 bytes of a String value; a failed write fails the running test.
void setString(platform::RegistryStore& store, const QString& key, const QString& name, const QString& data)
{
    QVERIFY(store.setValue(key, {name, platform::RegType::String, data.toUtf8()}));
}

} // namespace

class TestBackupFormat : public QObject
{
    Q_OBJECT

private:
    // Drops the first character of the application key path; the tests write values under this
    // form, while backupContent is handed the full path and the expected key records are built
    // from the full path.
    static QString appKey() { return core::state().AppKeyPath().mid(1); }
    // The registry store held in the shared state's platform; values set through it are what the
    // backup functions under test read.
    static platform::RegistryStore& store() { return *core::state().platform->registry; }
    // Maps the application data folder to its place on the host file system, where the tests look
    // for written backup files.
    static QString appDataHost(const TestMachine& m) { return m.host(core::state().AppDataDir); }

private Q_SLOTS:
    // Rows cover the empty string, a plain record, a path with a four-byte character, a leading
    // byte order mark that must survive the round trip, and one string that holds many code points
    // at once.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("D:\\Photos\\a.jpg>>>D:\\BRVLNFLDRHD\\17.db");
        QTest::newRow("non-ascii") << QStringLiteral("C:\\Ünïcødé\\日本語\\\U0001F600.txt");
        QTest::newRow("byte order mark first") << QStringLiteral("\uFEFFx");
        QString every;
        // Code points 1 to 0x7FF give every one-byte and two-byte UTF-8 sequence.
        for (char32_t c = 1; c < 0x800; ++c)
            every += QString::fromUcs4(&c, 1);
        // Every byte value that UTF-8 uses, as lead and as continuation byte.
        for (char32_t c : {char32_t(0xFFFD), char32_t(0x10000), char32_t(0x10FFFF), char32_t(0xE000)})
            every += QString::fromUcs4(&c, 1);
        // Adds the null character, which the loop above skips by starting at 1, so a zero byte
        // also passes through.
        every += QChar(u'\0');
        QTest::newRow("every byte value") << every;
    }
    // Scrambles, checks the line's shape, then reads it back in both letter cases; the line must
    // give the original text exactly.
    void roundTrip()
    {
        QFETCH(QString, text);
        const QByteArray line = ScrambleText(text, ScrambleStartKey);
        // Two hex digits per UTF-8 byte: a four-byte character takes eight characters of the line.
        QCOMPARE(line.size(), text.toUtf8().size() * 2);
        // toUpper changes no digit and only the letters a to f, so equality proves the writer
        // emits upper-case hex only.
        QVERIFY(line == line.toUpper());
        QCOMPARE(UnscrambleText(QByteArrayView(line), ScrambleStartKey), text);
        // The reader must accept lower-case digits as well.
        QCOMPARE(UnscrambleText(QByteArrayView(line.toLower()), ScrambleStartKey), text);
        // Equal records give equal lines.
        QCOMPARE(ScrambleText(text, ScrambleStartKey), line);
    }

    // Each row pairs a line with what UnscrambleText must return; one bad character anywhere gives
    // empty text, never partial text.
    void readingRules_data()
    {
        const QByteArray line = ScrambleText(QStringLiteral("abc"), ScrambleStartKey);
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << line << QStringLiteral("abc");
        QTest::newRow("lower case") << line.toLower() << QStringLiteral("abc");
        // A lone trailing digit is dropped, so seven characters still read back as the three bytes
        // of "abc".
        QTest::newRow("odd length loses its last character") << line + "F" << QStringLiteral("abc");
        // The first digit of the second pair becomes G, and the whole line reads as empty rather
        // than as "a" followed by the rest.
        QTest::newRow("non-hex pair") << QByteArray(line).replace(2, 1, "G") << QString();
        // A key record stored in clear is not hex, so it reads as empty.
        QTest::newRow("unscrambled key record") << QByteArrayLiteral("[\\Software\\X]") << QString();
        // A blank in place of the first digit is not skipped or trimmed; the line fails.
        QTest::newRow("blank inside") << QByteArray(line).replace(0, 1, " ") << QString();
        // An empty line gives empty text, the same result as a failed line.
        QTest::newRow("empty line") << QByteArray() << QString();
    }
    void readingRules()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QCOMPARE(UnscrambleText(QByteArrayView(line), ScrambleStartKey), expected);
    }

    // Builds a one-byte line by hand whose plain byte is not valid UTF-8 and checks that the
    // reader returns empty text for it.
    void invalidUtf8GivesEmptyText()
    {
        // Scramble a lone continuation byte by hand: the reader must refuse it.
        quint16 key = ScrambleStartKey;
        // A continuation byte with no lead byte before it is invalid UTF-8 on its own.
        const quint8 plain = 0x80;
        // The first byte is XORed with the high byte of the start key; a one-byte line needs only
        // this first step of the scrambler.
        const quint8 c = plain ^ (key >> 8);
        // number(c, 16) writes no leading zero below 0x10, so rightJustified pads to two digits,
        // and toUpper matches the writer's case.
        const QByteArray line = QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        // The reader must refuse the decoded byte instead of turning it into a replacement
        // character.
        QCOMPARE(UnscrambleText(QByteArrayView(line), ScrambleStartKey), QString());
    }

    // A file written by an earlier build reads the same for ever: the three constants never change.
    void fixtureFileReadsBack()
    {
        // BACKUP_FIXTURE is a macro holding the fixture's path.
        const QByteArray fixture = TestMachine::readFile(QStringLiteral(BACKUP_FIXTURE));
        // The stored bytes must equal what the scrambler makes from the same records today, so any
        // change to the start key or the hex form fails here.
        QCOMPARE(fixture, joinLines(fixtureRecords()));
        QStringList records;
        // Splitting on LF leaves each piece with its CR, which chopped(1) removes; the empty piece
        // after the last LF is skipped.
        for (const QByteArray& line : fixture.split('\n')) {
            if (!line.isEmpty())
                records.append(UnscrambleText(QByteArrayView(line.chopped(1)), ScrambleStartKey));
        }
        QCOMPARE(records, fixtureRecords());
        // readRows keeps only the three records whose data is a vault file; the key records, the
        // unlocked file, the folder number and the drive identity give no row.
        const recovery::LostFileRows rows = recovery::BackupFileReader::readRows(fixture);
        QCOMPARE(rows.size(), 3);
        // Row fields come from the record: the id is the vault file's number, the drive is the
        // vault's drive letter, and fileName is the original path with its non-ASCII characters
        // intact.
        QCOMPARE(rows[1].id, QStringLiteral("18"));
        QCOMPARE(rows[1].drive, QChar(u'D'));
        QCOMPARE(rows[1].fileName, QStringLiteral("D:\\Fotoğraflar\\Grüße €\\\U0001F600.txt"));
    }

    // Every variant of the content must give the same three rows; the key record in the middle
    // gives none.
    void lineBreaksAndByteOrderMarks_data()
    {
        // The second file record keeps its vault in another folder with an upper-case extension,
        // and the third ends in ".db.db"; the test expects ids 2 and 3 from them.
        const QStringList records = {QStringLiteral("A:\\x>>>D:\\BRVLNFLDRHD\\1.db"),
                                     QStringLiteral("[\\Software\\K]"), QStringLiteral("B:\\y>>>E:\\V\\2.DB"),
                                     QStringLiteral("C:\\z>>>E:\\BRVLNFLDRHD\\3.db.db")};
        QList<QByteArray> lines;
        for (const QString& r : records)
            lines.append(ScrambleText(r, ScrambleStartKey));
        QTest::addColumn<QByteArray>("content");
        // CR LF after every line, including the last.
        QTest::newRow("CR LF") << lines.join("\r\n") + "\r\n";
        // LF only, with no break after the last line.
        QTest::newRow("LF") << lines.join("\n");
        // CR only, the old single-character form.
        QTest::newRow("CR") << lines.join("\r") + "\r";
        // Mixed breaks plus blank lines, which the reader must skip without making rows.
        QTest::newRow("mixed, blank lines")
            << lines[0] + "\r\n\n" + lines[1] + "\r" + lines[2] + "\n\r\n" + lines[3];
        // A UTF-8 byte order mark in front of the first line.
        QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF" + lines.join("\r\n");
        // The lines are ASCII hex, so fromLatin1 is exact; each character then becomes one UTF-16
        // code unit after the FF FE mark, and the reader must decode UTF-16 before it looks for
        // line breaks.
        const QString text = QString::fromLatin1(lines.join("\r\n"));
        QByteArray utf16le("\xFF\xFE", 2);
        utf16le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 mark") << utf16le;
    }
    void lineBreaksAndByteOrderMarks()
    {
        QFETCH(QByteArray, content);
        // The reader is handed the raw bytes, marks and breaks included.
        const recovery::LostFileRows rows = recovery::BackupFileReader::readRows(content);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].id, QStringLiteral("1"));
        QCOMPARE(rows[0].drive, QChar(u'D'));
        QCOMPARE(rows[0].fileName, QStringLiteral("A:\\x"));
        QCOMPARE(rows[1].id, QStringLiteral("2"));
        QCOMPARE(rows[1].drive, QChar(u'E'));
        QCOMPARE(rows[2].id, QStringLiteral("3"));
    }

    // Each row is a record that readLine must not turn into a locked-file row.
    void recordsThatAreNoLockedFile_data()
    {
        QTest::addColumn<QString>("record");
        // Square-bracket key records are structure, not files.
        QTest::newRow("key") << QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Files]");
        // Empty data after the separator marks a file that is not locked.
        QTest::newRow("unlocked") << QStringLiteral("C:\\Notes\\b.txt>>>");
        // Data that is a folder number is not a vault path.
        QTest::newRow("folder number") << QStringLiteral("D:\\Music>>>3");
        // Data that is a drive identity is not a vault path.
        QTest::newRow("drive identity") << QStringLiteral("D:\\Music>>>0A1B-2C3D");
        // No name before the separator, so there is no file to restore.
        QTest::newRow("no name") << QStringLiteral(">>>D:\\BRVLNFLDRHD\\1.db");
        // Without ">>>" the record has no data part at all.
        QTest::newRow("no separator") << QStringLiteral("D:\\BRVLNFLDRHD\\1.db");
    }
    void recordsThatAreNoLockedFile()
    {
        QFETCH(QString, record);
        // The record is scrambled first, so only its content can make readLine give nothing.
        QVERIFY(
            !recovery::BackupFileReader::readLine(QByteArrayView(ScrambleText(record, ScrambleStartKey))));
    }

    // Builds a small tree of keys and values and fixes the exact bytes of backupContent for it.
    void recordOrderOfAKnownStore()
    {
        TestMachine m;
        const QString k = appKey();
        // A value on the application key itself; the expected content has no record for it.
        setString(store(), k, QStringLiteral("LockCount"), QStringLiteral("20"));
        setString(store(), k + QStringLiteral("\\Files"), QStringLiteral("D:\\b.txt"),
                  QStringLiteral("D:\\BRVLNFLDRHD\\2.db"));
        // Empty data becomes "name>>>" with nothing after the separator.
        setString(store(), k + QStringLiteral("\\Files"), QStringLiteral("D:\\a.txt"), QString());
        setString(store(), k + QStringLiteral("\\Folders"), QStringLiteral("D:\\F"), QStringLiteral("1"));
        // Under Folders\1 the Folders subkey is created before Files, and the expected output
        // keeps that order.
        setString(store(), k + QStringLiteral("\\Folders\\1\\Folders"), QStringLiteral("D:\\F\\"), QString());
        setString(store(), k + QStringLiteral("\\Folders\\1\\Files"), QStringLiteral("D:\\F\\c"),
                  QStringLiteral("D:\\BRVLNFLDRHD\\3.db"));
        setString(store(), k + QStringLiteral("\\DiskCheck"), QStringLiteral("D:\\F"),
                  QStringLiteral("0A1B-2C3D"));
        QString error;
        // On failure backupContent returns no content and fills error, which is printed if the
        // check fails.
        const std::optional<QByteArray> content =
            RegistryBackup::backupContent(store(), core::state().AppKeyPath(), &error);
        QVERIFY2(content, qPrintable(error));
        const QString p = core::state().AppKeyPath();
        // The expected bytes show each key's record before its values, values in the order they
        // were set (b before a), nested keys written depth first in the order they were created,
        // and Folders\1 given a record although it holds no values of its own.
        QCOMPARE(*content,
                 joinLines({u'[' + p + QStringLiteral("\\Files]"),
                            QStringLiteral("D:\\b.txt>>>D:\\BRVLNFLDRHD\\2.db"),
                            QStringLiteral("D:\\a.txt>>>"), u'[' + p + QStringLiteral("\\Folders]"),
                            QStringLiteral("D:\\F>>>1"), u'[' + p + QStringLiteral("\\Folders\\1]"),
                            u'[' + p + QStringLiteral("\\Folders\\1\\Folders]"), QStringLiteral("D:\\F\\>>>"),
                            u'[' + p + QStringLiteral("\\Folders\\1\\Files]"),
                            QStringLiteral("D:\\F\\c>>>D:\\BRVLNFLDRHD\\3.db"),
                            u'[' + p + QStringLiteral("\\DiskCheck]"), QStringLiteral("D:\\F>>>0A1B-2C3D")}));
        // The application key's own value never appears in the backup in any position.
        QVERIFY(!content->contains(ScrambleText(QStringLiteral("LockCount>>>20"), ScrambleStartKey)));
    }

    void valueThatIsNoStringStopsTheBackup()
    {
        TestMachine m;
        // A DWord value of four bytes in Files, among the keys the backup reads.
        QVERIFY(store().setValue(appKey() + QStringLiteral("\\Files"),
                                 {QStringLiteral("n"), platform::RegType::DWord, QByteArray(4, '\1')}));
        const QString file = core::state().AppDataDir + QStringLiteral("x.bak");
        // A value that is not a String fails the whole backup instead of being skipped.
        const recovery::BackupOutcome outcome = RegistryBackup::BackupRegistryToFile(file, true);
        QCOMPARE(outcome.kind, recovery::BackupOutcome::Kind::Failed);
        QVERIFY(!outcome.error.isEmpty());
        // Nothing is left at the target name after the failure.
        QVERIFY(!QFileInfo::exists(m.host(file)));
    }

    // A backup that could not read every record is no backup: nothing is written, and it says why.
    void unreadableRecordsStopTheBackup_data()
    {
        // Each row names the key whose reads the faulty store makes fail.
        QTest::addColumn<QString>("unreadable");
        // Failing Folders breaks the reading of the application key's subkeys.
        QTest::newRow("a key's subkeys") << QStringLiteral("Folders");
        // Failing Files breaks the reading of that key's values.
        QTest::newRow("a key's values") << QStringLiteral("Files");
    }

    void unreadableRecordsStopTheBackup()
    {
        QFETCH(QString, unreadable);
        TestMachine m;
        // Both keys are filled so that either failure leaves records the backup would otherwise
        // have written.
        setString(store(), appKey() + QStringLiteral("\\Files"), QStringLiteral("D:\\a"),
                  QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
        setString(store(), appKey() + QStringLiteral("\\Folders\\1\\Files"), QStringLiteral("D:\\F\\c"),
                  QStringLiteral("D:\\BRVLNFLDRHD\\3.db"));
        // The faulty store is installed into the shared state, and reads of the named key then
        // fail with its injected error.
        FaultyRegistryStore::install(core::state())->failReadsOf({unreadable});
        const QString file = core::state().AppDataDir + QStringLiteral("x.bak");
        const recovery::BackupOutcome outcome = RegistryBackup::BackupRegistryToFile(file, true);
        QCOMPARE(outcome.kind, recovery::BackupOutcome::Kind::Failed);
        // The store's error text reaches the outcome unchanged.
        QCOMPARE(outcome.error, FaultyRegistryStore::InjectedError);
        QVERIFY(!QFileInfo::exists(m.host(file)));
    }

    void emptyListWritesNoFileAndNoSubkeysAnEmptyOne()
    {
        TestMachine m;
        // A fixed time gives a fixed file name.
        const QDateTime now(QDate(2024, 3, 9), QTime(17, 5, 42));
        // The name is the date, then the time with dashes in place of colons, then ".bak".
        QCOMPARE(RegistryBackup::exitBackupName(now), QStringLiteral("2024-03-09 17-05-42.bak"));
        // With no rows the exit backup writes nothing and says so.
        QCOMPARE(RegistryBackup::BackupOnExit({}, now).kind, recovery::BackupOutcome::Kind::NothingToSave);
        QVERIFY(QDir(appDataHost(m)).entryList({QStringLiteral("*.bak")}, QDir::Files).isEmpty());
        // One row is enough for a file to be written, even though the store holds no records.
        QVERIFY(RegistryBackup::BackupOnExit({QStringLiteral("D:\\a")}, now).written());
        // An empty store gives a file of zero bytes.
        QCOMPARE(QFileInfo(appDataHost(m) + QStringLiteral("2024-03-09 17-05-42.bak")).size(), 0);
    }

    // The second exit of a second replaces the file in the application folder; the copy beside the
    // vault stays the first one. Backup folders come only beside a vault and go with it.
    void exitBackupsAndBackupFolders()
    {
        TestMachine m;
        const QString k = appKey();
        // A vault on D with owner-only rights, the kind the writer accepts as its own.
        QDir().mkpath(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD"));
        ::chmod(QFile::encodeName(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD")).constData(), 0700);
        // The locked file is registered with a lower-case drive letter.
        setString(store(), k + QStringLiteral("\\Files"), QStringLiteral("d:\\a"),
                  QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
        // Rows on D (in both letter cases) and E; only D has a vault.
        const QStringList rows = {QStringLiteral("d:\\a"), QStringLiteral("D:\\b"), QStringLiteral("E:\\c")};
        const QDateTime now(QDate(2026, 12, 13), QTime(4, 0, 0));
        // The exit backup goes to the application folder and a copy goes into a backup folder
        // beside each vault.
        QVERIFY(RegistryBackup::BackupOnExit(rows, now).written());
        const QString name = QStringLiteral("/2026-12-13 04-00-00.bak");
        // The copy's folder sits on the vault's drive, beside the vault folder.
        const QString copy = m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK") + name;
        const QByteArray first = TestMachine::readFile(copy);
        // The copy holds the same bytes as the file in the application folder.
        QCOMPARE(first, TestMachine::readFile(appDataHost(m) + name.mid(1)));
        // E has no vault, so no backup folder is made there.
        QVERIFY(!QFileInfo::exists(m.driveHost('E') + QStringLiteral("/BRVLNFLDRBAK")));
        struct stat st
        {
        };
        // lstat does not follow links, so the mode checks below look at the folder itself.
        QCOMPARE(
            ::lstat(QFile::encodeName(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK")).constData(), &st),
            0);
        QVERIFY(S_ISDIR(st.st_mode));
        // The backup folder is created with owner-only rights.
        QCOMPARE(st.st_mode & 0777, 0700u);

        // A second value changes the content, so the two backups differ.
        setString(store(), k + QStringLiteral("\\Files"), QStringLiteral("D:\\b"), QString());
        // The same time gives the same name a second time.
        QVERIFY(RegistryBackup::BackupOnExit(rows, now).written());
        // The file in the application folder has been replaced.
        QVERIFY(TestMachine::readFile(appDataHost(m) + name.mid(1)) != first);
        // The copy beside the vault is still the first one.
        QCOMPARE(TestMachine::readFile(copy), first);

        // The vault is still there: the backup folder stays; once it is gone, so is the folder.
        RegistryBackup::ClearBackupDirs(rows);
        // While the vault exists, clearing leaves its backup folder and copy in place.
        QVERIFY(QFileInfo::exists(copy));
        // Removing the vault makes its backup folder removable.
        QVERIFY(QDir(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD")).removeRecursively());
        RegistryBackup::ClearBackupDirs(rows);
        // With the vault gone, the backup folder goes as well.
        QVERIFY(!QFileInfo::exists(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK")));
    }

    // A backup folder name that another user planted as a link, or a folder of theirs, is neither
    // written through nor removed.
    void plantedBackupFolderIsLeftAlone()
    {
        TestMachine m;
        setString(store(), appKey() + QStringLiteral("\\Files"), QStringLiteral("D:\\a"), QString());
        QDir().mkpath(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD"));
        ::chmod(QFile::encodeName(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD")).constData(), 0700);
        // A folder outside the drives for the planted link to point at.
        const QString elsewhere = m.root() + QStringLiteral("/elsewhere");
        QDir().mkpath(elsewhere);
        // The backup folder's name on D is taken by a link to that folder.
        QVERIFY(QFile::link(elsewhere, m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK")));
        const QStringList rows = {QStringLiteral("D:\\a")};
        // The exit backup still counts as written, since the file in the application folder does
        // not depend on the link.
        QVERIFY(RegistryBackup::BackupOnExit(rows, QDateTime::currentDateTime()).written());
        // Nothing was written through the link.
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(QDir(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD")).removeRecursively());
        RegistryBackup::ClearBackupDirs(rows);
        // Even with the vault gone, clearing leaves the link itself in place.
        QVERIFY(QFileInfo(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK")).isSymLink());
        // The link's target also survives.
        QVERIFY(QFileInfo::exists(elsewhere));

        // A folder of that name with group write is not the program's own: it stays, with its content.
        QFile::remove(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK"));
        // writeFile creates the folder under the backup folder's name with a file inside it.
        TestMachine::writeFile(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK/keep.txt"), "mine");
        ::chmod(QFile::encodeName(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK")).constData(), 0775);
        // The vault is already gone here, so only the folder's rights keep it from being removed.
        RegistryBackup::ClearBackupDirs(rows);
        QVERIFY(QFileInfo::exists(m.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK/keep.txt")));
    }

    // The backup file is never written through a link planted under its name.
    void backupFileReplacesALinkNeverItsTarget()
    {
        TestMachine m;
        setString(store(), appKey() + QStringLiteral("\\Files"), QStringLiteral("D:\\a"), QString());
        // A file of the user's that must not change.
        const QString victim = m.root() + QStringLiteral("/victim");
        TestMachine::writeFile(victim, "precious");
        const QString file = core::state().AppDataDir + QStringLiteral("manual.bak");
        // The name of the manual backup is taken by a link to that file.
        QVERIFY(QFile::link(victim, m.host(file)));
        // The backup is written despite the link at its name.
        QVERIFY(RegistryBackup::BackupRegistryToFile(file, true).written());
        // The link's target keeps its bytes.
        QCOMPARE(TestMachine::readFile(victim), QByteArrayLiteral("precious"));
        // The name now holds a regular file in place of the link.
        QVERIFY(!QFileInfo(m.host(file)).isSymLink());
        // The file holds the backup record, ending in CR LF.
        QVERIFY(TestMachine::readFile(m.host(file)).endsWith("\r\n"));
    }

    void distinctDrives()
    {
        // Drive letters are upper-cased and merged, a share path gives no drive, a bare "D:"
        // counts, and drives keep the order in which they are first seen.
        QCOMPARE(RegistryBackup::distinctDrives({QStringLiteral("c:\\x"), QStringLiteral("C:\\y"),
                                                 QStringLiteral("\\\\srv\\share\\z"), QStringLiteral("D:")}),
                 QStringList({QStringLiteral("C:"), QStringLiteral("D:")}));
    }

    // Writes the fixture once: MURKVANE_WRITE_BACKUP_FIXTURE=1 tst_backupformat writeFixture
    void writeFixture()
    {
        // Normal runs skip this, so the fixture is never overwritten by accident.
        if (qEnvironmentVariableIsEmpty("MURKVANE_WRITE_BACKUP_FIXTURE"))
            QSKIP("writes the fixture file only when asked to");
        QFile out(QStringLiteral(BACKUP_FIXTURE));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Writes the records in the current format; fixtureFileReadsBack compares later builds
        // against these bytes.
        out.write(joinLines(fixtureRecords()));
    }
};

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestBackupFormat)
#include "tst_backupformat.moc"
