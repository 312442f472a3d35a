/*
 * Tests the engine's vault and drive rules on a TestMachine, whose Windows drive letters map to
 * host folders. Extra drives are added through options.extraDriveLines. They cover the drive
 * identity, as text and as read for a letter, and the names of vault folders, vault files and
 * pieces. They also cover which folders and files at a root are excluded, the search for a free
 * vault number, and keeping the vault folder hidden. The last two tests check the error left when
 * the vault folder cannot be made, and the test for a file that another process holds open.
 */
#include "engine/VaultRules.h"
#include "platform/WinError.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

class TestVaultRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsDriveIdentity_data();
    void formatsDriveIdentity();
    void readsDriveIdentity_data();
    void readsDriveIdentity();
    void namesVaultPaths_data();
    void namesVaultPaths();
    void namesPieces_data();
    void namesPieces();
    void excludesFolders_data();
    void excludesFolders();
    void excludesFiles_data();
    void excludesFiles();
    void findsFreeVaultNumber_data();
    void findsFreeVaultNumber();
    void preparesHiddenVaultFolder();
    void reportsVaultFolderThatCannotBeMade();
    void tellsInaccessibleFiles();
};

void TestVaultRules::formatsDriveIdentity_data()
{
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("identity");
    // The serial is written as eight upper-case hex digits with leading zeros, split into two
    // groups of four by a hyphen.
    QTest::newRow("mixed") << quint32(0x0A1B2C3D) << QStringLiteral("0A1B-2C3D");
    QTest::newRow("high half") << quint32(0xFFFF0000) << QStringLiteral("FFFF-0000");
    QTest::newRow("upper-case digits") << quint32(0x00abcdef) << QStringLiteral("00AB-CDEF");
    QTest::newRow("zero") << quint32(0) << QStringLiteral("0000-0000");
}

void TestVaultRules::formatsDriveIdentity()
{
    QFETCH(quint32, serial);
    QFETCH(QString, identity);
    QCOMPARE(engine::formatDriveIdentity(serial), identity);
}

void TestVaultRules::readsDriveIdentity_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("identity");
    // D: and E: are expected to carry the serials these identities format from.
    QTest::newRow("pinned D") << QChar(u'D') << QStringLiteral("0A1B-2C3D");
    QTest::newRow("pinned E") << QChar(u'E') << QStringLiteral("FFFF-0000");
    // The letter is matched without regard to case.
    QTest::newRow("lower-case letter") << QChar(u'd') << QStringLiteral("0A1B-2C3D");
    // A drive whose volume information cannot be read has the fixed identity 0000-0000.
    QTest::newRow("no such drive") << QChar(u'Q') << engine::UnreadableDriveIdentity;
    QTest::newRow("drive not ready") << QChar(u'G') << engine::UnreadableDriveIdentity;
    // A backslash is no drive letter, so no volume is asked.
    QTest::newRow("share") << QChar(u'\\') << engine::UnreadableDriveIdentity;
}

void TestVaultRules::readsDriveIdentity()
{
    QFETCH(QChar, letter);
    QFETCH(QString, identity);
    // G: names a folder that is not there: its volume cannot be asked.
    TestMachine::Options options;
    // Each drive line is a letter with a colon, a space and a host folder, and ends in a newline.
    options.extraDriveLines = QStringLiteral("G: /nonexistent/murkvane-test-drive\n");
    TestMachine machine(options);
    QCOMPARE(engine::DriveIdentity(letter), identity);
}

void TestVaultRules::namesVaultPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("vaultFolder");
    QTest::newRow("file") << QStringLiteral("D:\\Work\\a.txt") << QStringLiteral("D:\\BRVLNFLDRHD");
    // "E:" and "E:\" both give the vault folder at the root of E:.
    QTest::newRow("drive item") << QStringLiteral("E:") << QStringLiteral("E:\\BRVLNFLDRHD");
    QTest::newRow("drive root") << QStringLiteral("E:\\") << QStringLiteral("E:\\BRVLNFLDRHD");
    // For a share, the server and share name act as the root.
    QTest::newRow("share") << QStringLiteral("\\\\server\\share\\x.doc")
                           << QStringLiteral("\\\\server\\share\\BRVLNFLDRHD");
}

void TestVaultRules::namesVaultPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, vaultFolder);
    QCOMPARE(engine::VaultFolderPath(path), vaultFolder);
    // A vault file is named by its number with ".db" in the vault folder.
    QCOMPARE(engine::VaultFilePath(vaultFolder, 17), vaultFolder + QStringLiteral("\\17.db"));
}

void TestVaultRules::namesPieces_data()
{
    QTest::addColumn<qint64>("piece");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("name");
    // Piece numbers are padded to three digits and wider ones are kept whole, so 1000 gives
    // ".1000". Encrypted pieces take ".dbx" where plain ones take ".db".
    QTest::newRow("first plain") << qint64(1) << false << QStringLiteral("D:\\BRVLNFLDRHD\\17.db.001");
    QTest::newRow("first encrypted") << qint64(1) << true << QStringLiteral("D:\\BRVLNFLDRHD\\17.dbx.001");
    QTest::newRow("two digits") << qint64(12) << true << QStringLiteral("D:\\BRVLNFLDRHD\\17.dbx.012");
    QTest::newRow("999") << qint64(999) << true << QStringLiteral("D:\\BRVLNFLDRHD\\17.dbx.999");
    QTest::newRow("four digits") << qint64(1000) << false << QStringLiteral("D:\\BRVLNFLDRHD\\17.db.1000");
}

void TestVaultRules::namesPieces()
{
    QFETCH(qint64, piece);
    QFETCH(bool, encrypted);
    QFETCH(QString, name);
    QCOMPARE(engine::PiecePath(QStringLiteral("D:\\BRVLNFLDRHD\\17.db"), piece, encrypted), name);
}

void TestVaultRules::excludesFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("excluded");
    // Only a folder directly below a drive or share root is excluded, with its name matched in any
    // case.
    QTest::newRow("recycle bin, any case") << QStringLiteral("D:\\$Recycle.Bin") << true;
    QTest::newRow("system volume information") << QStringLiteral("D:\\SYSTEM VOLUME INFORMATION") << true;
    QTest::newRow("recycler") << QStringLiteral("D:\\Recycler") << true;
    QTest::newRow("recycled") << QStringLiteral("c:\\recycled") << true;
    QTest::newRow("vault folder") << QStringLiteral("d:\\brvlnfldrhd") << true;
    QTest::newRow("vault folder of a share") << QStringLiteral("\\\\srv\\data\\BRVLNFLDRHD") << true;
    // A trailing backslash makes the path fail the match, so it is not excluded.
    QTest::newRow("trailing backslash") << QStringLiteral("D:\\$Recycle.Bin\\") << false;
    // The backup folder name is not on the excluded list.
    QTest::newRow("backup folder") << QStringLiteral("D:\\BRVLNFLDRBAK") << false;
    QTest::newRow("below the root") << QStringLiteral("D:\\Work\\$RECYCLE.BIN") << false;
    QTest::newRow("ordinary") << QStringLiteral("D:\\Photos") << false;
}

void TestVaultRules::excludesFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, excluded);
    TestMachine machine;
    QCOMPARE(engine::IsExcludedFolder(path), excluded);
}

void TestVaultRules::excludesFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("excluded");
    // The file name of this test program, used to build the path of the running program on F:.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QTest::newRow("hiberfil") << QStringLiteral("D:\\HIBERFIL.SYS") << true;
    QTest::newRow("swapfile, lower case") << QStringLiteral("d:\\swapfile.sys") << true;
    QTest::newRow("pagefile") << QStringLiteral("E:\\pagefile.sys") << true;
    QTest::newRow("pagefile of a share") << QStringLiteral("\\\\srv\\data\\PAGEFILE.SYS") << true;
    // Like folders, the system files count only at the root.
    QTest::newRow("below the root") << QStringLiteral("D:\\Old\\hiberfil.sys") << false;
    QTest::newRow("trailing backslash") << QStringLiteral("D:\\pagefile.sys\\") << false;
    // The program's own file is excluded in any case, but a longer name that starts with it is
    // not.
    QTest::newRow("own program file") << QStringLiteral("F:\\") + self << true;
    QTest::newRow("own program file, other case") << QStringLiteral("f:\\") + self.toUpper() << true;
    QTest::newRow("a file beside it") << QStringLiteral("F:\\") + self + QStringLiteral(".txt") << false;
}

void TestVaultRules::excludesFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, excluded);
    // F: holds the running program, so that its own file has a Windows-form path.
    TestMachine::Options options;
    options.extraDriveLines = QStringLiteral("F: ") + QCoreApplication::applicationDirPath() + u'\n';
    TestMachine machine(options);
    QCOMPARE(engine::IsExcludedFile(path), excluded);
}

void TestVaultRules::findsFreeVaultNumber_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<qint64>("expected");
    // The counter starts at 7 and moves past each number whose n.db or n.dbx.001 exists. For
    // example, 7.db and 8.dbx.001 give 9.
    QTest::newRow("free") << QStringList() << qint64(7);
    QTest::newRow("n.db taken") << QStringList{QStringLiteral("7.db")} << qint64(8);
    QTest::newRow("n.db and next first piece taken")
        << QStringList{QStringLiteral("7.db"), QStringLiteral("8.dbx.001")} << qint64(9);
    // An encrypted first piece alone makes its number taken.
    QTest::newRow("first piece only") << QStringList{QStringLiteral("7.dbx.001")} << qint64(8);
    // Neither a later piece nor a part file is vault content by itself.
    QTest::newRow("later piece only") << QStringList{QStringLiteral("7.dbx.002")} << qint64(7);
    QTest::newRow("part file") << QStringList{QStringLiteral("7.db.part"), QStringLiteral("7.dbx.001.part")}
                               << qint64(7);
    // A plain first piece does not mark its number taken.
    QTest::newRow("plain piece") << QStringList{QStringLiteral("7.db.001")} << qint64(7);
}

void TestVaultRules::findsFreeVaultNumber()
{
    QFETCH(QStringList, present);
    QFETCH(qint64, expected);
    TestMachine machine;
    const QString vault = QStringLiteral("D:\\BRVLNFLDRHD");
    for (const QString& name : present)
        TestMachine::writeFile(machine.host(vault + u'\\' + name), "x");
    qint64 counter = 7;
    // The counter is taken by reference and left at the first free number.
    engine::FindFreeVaultNumber(vault, counter);
    QCOMPARE(counter, expected);
}

void TestVaultRules::preparesHiddenVaultFolder()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    const QString vault = engine::VaultFolderPath(QStringLiteral("D:\\Work\\a.txt"));
    // Both attribute bits must be set for the folder to count as hidden.
    const quint32 hidden = platform::attr::Hidden | platform::attr::System;
    QVERIFY(engine::PrepareVaultFolder(vault));
    QVERIFY(files.dirExists(vault));
    QCOMPARE(files.attributes(vault).value_or(0) & hidden, hidden);
    // A vault folder the user made visible is hidden again at the next lock.
    QVERIFY(QFile::setPermissions(machine.host(vault), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther));
    QCOMPARE(files.attributes(vault).value_or(0) & hidden, 0u);
    // Preparing an existing folder sets both bits again rather than failing.
    QVERIFY(engine::PrepareVaultFolder(vault));
    QCOMPARE(files.attributes(vault).value_or(0) & hidden, hidden);
}

void TestVaultRules::reportsVaultFolderThatCannotBeMade()
{
    TestMachine machine;
    // A file where the vault folder should be.
    TestMachine::writeFile(machine.host(QStringLiteral("D:\\BRVLNFLDRHD")), "in the way");
    // The error is cleared first, so a non-zero value afterwards can only come from this call.
    platform::setLastError(0);
    QVERIFY(!engine::PrepareVaultFolder(QStringLiteral("D:\\BRVLNFLDRHD")));
    QVERIFY(platform::lastError() != 0);
    // Q: is mapped to no host folder, so the drive itself is reported invalid.
    QVERIFY(!engine::PrepareVaultFolder(QStringLiteral("Q:\\BRVLNFLDRHD")));
    QCOMPARE(platform::lastError(), platform::winerr::InvalidDrive);
}

void TestVaultRules::tellsInaccessibleFiles()
{
    TestMachine machine;
    const QString path = QStringLiteral("D:\\Work\\held.txt");
    // A path with no file behind it is not inaccessible.
    QVERIFY(!engine::IsFileInaccessible(path)); // no file there
    TestMachine::writeFile(machine.host(path), "content");
    QVERIFY(!engine::IsFileInaccessible(path));

    // Another process holds it open, only for reading.
    QProcess holder;
    // The helper opens the file in hold mode and prints "ready" once it has it.
    holder.start(QStringLiteral(ENGINE_MOVER_CHILD), {QStringLiteral("hold"), machine.host(path)});
    // The helper is given up to 10000 ms to open the file and answer.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
    // Being held open by another process makes the file inaccessible, even though the holder only
    // reads it.
    QVERIFY(engine::IsFileInaccessible(path));
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    // Once the holder has ended, the same file is accessible again.
    QVERIFY(!engine::IsFileInaccessible(path));
}

QTEST_GUILESS_MAIN(TestVaultRules)
#include "tst_vaultrules.moc"
