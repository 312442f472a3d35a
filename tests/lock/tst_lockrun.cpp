// Lock and unlock runs driven without a window: what they record, move, keep and report.

#include "LockFixture.h"

#include "core/Translation.h"
#include "engine/LockRun.h"
#include "engine/RecordCheck.h"
#include "engine/TLocker.h"
#include "engine/TUnlocker.h"
#include "engine/UnlockRun.h"
#include "store/ItemStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

// Each slot builds its own LockFixture, a machine with simulated drive letters. It fills a drive
// with files whose content usually names them, runs lock and unlock through the fixture, and then
// checks the rows, the store's keys and values, the vault files, the dialogs and the error log.
class TestLockRun : public QObject
{
    Q_OBJECT

private:
    // The default content serves tests that only care that a file exists; the others pass distinct
    // bytes, so that a read after unlock shows which file came back to which place.
    static void write(const QString& hostPath, const QByteArray& content = QByteArrayLiteral("content"))
    {
        TestMachine::writeFile(hostPath, content);
    }
    // Reads the error log of core::state(); tests search it with contains() or count() instead of
    // comparing it whole, so other lines in it do not disturb them.
    static QString errorLog() { return core::state().texts.errorLog(); }

private Q_SLOTS:
    void elapsedTimeText()
    {
        // The argument is in milliseconds: 2500 becomes 2.50 seconds, always with two decimals.
        QCOMPARE(engine::RunBase::completedText(2500),
                 QStringLiteral("Completed. Elapsed Time: 2.50 seconds"));
        // Zero still prints both decimals, so the text keeps its form for a run that took no
        // measurable time.
        QCOMPARE(engine::RunBase::completedText(0), QStringLiteral("Completed. Elapsed Time: 0.00 seconds"));
    }

    void folderTakesNumbersFromTheCounters()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        // Each file's content is its own relative name, so reading "sub/c.txt" back after unlock
        // proves it returned to its own place.
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
            write(root + QStringLiteral("/Photos/") + QLatin1String(name), name);
        f.addItem(QStringLiteral("D:\\Photos"), true);
        // The counters are set away from their start so the numbers a run hands out can be seen:
        // the three files should take 5, 6 and 7, and the folder record 3.
        f.machine.state().LockCounter = 5;
        f.machine.state().DirCounter = 3;
        f.lock();

        QCOMPARE(f.host.rows[0].status, store::lockedText());
        // The folder item maps to its record number, which comes from DirCounter.
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\Photos")), QStringLiteral("3"));
        // Every folder of the tree, the item's own included, is recorded with a trailing
        // backslash; files are not listed here.
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\3\\Folders")),
                 QStringList({QStringLiteral("D:\\Photos\\"), QStringLiteral("D:\\Photos\\sub\\")}));
        QStringList vaultPaths;
        for (const QString& name : f.storeNames(QStringLiteral("Folders\\3\\Files")))
            vaultPaths.append(f.storeValue(QStringLiteral("Folders\\3\\Files"), name));
        // Sorting removes any reliance on the order the store returns names in; the three files
        // take 5, 6 and 7 in whatever order the listing met them.
        vaultPaths.sort();
        QCOMPARE(vaultPaths, QStringList({QStringLiteral("D:\\BRVLNFLDRHD\\5.db"),
                                          QStringLiteral("D:\\BRVLNFLDRHD\\6.db"),
                                          QStringLiteral("D:\\BRVLNFLDRHD\\7.db")}));
        // After three files numbered from 5, the stored counter is 8, the next unused number; the
        // key path loses its first character before it goes to the registry.
        QCOMPARE(
            f.machine.state()
                .platform->registry->value(f.machine.state().AppKeyPath().mid(1), QStringLiteral("LockCount"))
                ->data,
            QByteArrayLiteral("8"));
        // One folder record numbered from 3 leaves DirCount at 4.
        QCOMPARE(
            f.machine.state()
                .platform->registry->value(f.machine.state().AppKeyPath().mid(1), QStringLiteral("DirCount"))
                ->data,
            QByteArrayLiteral("4"));
        // The volume serial of D, the same one driveMismatch replaces in the drive table, is
        // recorded with a hyphen after its first four characters.
        QCOMPARE(f.storeValue(QStringLiteral("DiskCheck"), QStringLiteral("D:\\Photos")),
                 QStringLiteral("0A1B-2C3D"));
        // The item's folder itself goes, not only the files in it.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Photos")));
        QCOMPARE(f.host.startCalls, 1);
        QCOMPARE(f.host.endCalls, 1);
        QVERIFY(f.host.completedText.startsWith(QStringLiteral("Completed. Elapsed Time: ")));
        QVERIFY(f.machine.dialogs().shown().isEmpty());

        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/Photos/sub/c.txt")),
                 QByteArrayLiteral("sub/c.txt"));
        // Unlock removes the record's key and its entry under Folders, so the number 3 is no
        // longer found for this path.
        QVERIFY(!f.storeKeyExists(QStringLiteral("Folders\\3")));
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\Photos")), QString());
        QVERIFY2(!QFileInfo::exists(root + QStringLiteral("/BRVLNFLDRHD")), "the emptied vault folder goes");
        // The disk check value outlives the unlock; only the record of the lock goes.
        QVERIFY(f.storeValueExists(QStringLiteral("DiskCheck"), QStringLiteral("D:\\Photos")));
    }

    void skipsUncheckedAndLockedRows()
    {
        LockFixture f;
        write(f.machine.driveHost('D') + QStringLiteral("/a.txt"));
        write(f.machine.driveHost('D') + QStringLiteral("/b.txt"));
        f.addItem(QStringLiteral("D:\\a.txt"), false);
        f.addItem(QStringLiteral("D:\\b.txt"), false);
        // The first row is unchecked and the second already marked locked; neither may be touched,
        // so not a single status change is reported.
        f.host.rows[0].checked = false;
        f.host.rows[1].status = store::lockedText();
        f.lock();
        QVERIFY(f.host.statusChanges.isEmpty());
        QVERIFY(f.machine.dialogs().shown().isEmpty());
        QVERIFY(QFileInfo::exists(f.machine.driveHost('D') + QStringLiteral("/a.txt")));
        // The end call still comes once when the run had nothing to do.
        QCOMPARE(f.host.endCalls, 1);
    }

    void missingItemsAreReportedAndStayUnlocked()
    {
        LockFixture f;
        f.addItem(QStringLiteral("D:\\gone.txt"), false);
        f.addItem(QStringLiteral("D:\\Gone"), true);
        f.lock();
        // Both missing items are reported in row order, each in its own message, so the run goes
        // on past the first.
        QCOMPARE(f.machine.dialogs().messages(),
                 QStringList({QStringLiteral("File does NOT exist: \"D:\\gone.txt\""),
                              QStringLiteral("Folder does NOT exist: \"D:\\Gone\"")}));
        QCOMPARE(f.machine.dialogs().shown().first().caption, QStringLiteral("ERROR"));
        // Each report in the error log begins with a carriage return.
        QVERIFY(errorLog().contains(QStringLiteral("\rFile does NOT exist: \"D:\\gone.txt\"")));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        // The missing file keeps its row unlocked and gets no record under Files, so an unlock has
        // nothing to look for.
        QCOMPARE(f.storeValue(QStringLiteral("Files"), QStringLiteral("D:\\gone.txt")), QString());
    }

    void inaccessibleFileKeepsTheTree()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/One/held.txt"), "held");
        write(root + QStringLiteral("/One/free.txt"), "free");
        write(root + QStringLiteral("/Two/other.txt"), "other");
        f.addItem(QStringLiteral("D:\\One"), true);
        f.addItem(QStringLiteral("D:\\Two"), true);
        // Holding the file open for reading makes the lock fail on it; the handle stays open for
        // the whole run and closes only afterwards.
        QFile holder(root + QStringLiteral("/One/held.txt"));
        QVERIFY(holder.open(QIODevice::ReadOnly));
        f.lock();
        holder.close();

        // Both rows count as locked although one file stayed behind, so a later unlock visits
        // both.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QCOMPARE(f.host.rows[1].status, store::lockedText());
        QVERIFY(f.machine.dialogs().messages().contains(
            QStringLiteral("File inaccessible!\r\rD:\\One\\held.txt")));
        // The held file stays while its sibling went to the vault; the folder is not deleted,
        // since a file still lies in it.
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/One/held.txt")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/One/free.txt")));
        QVERIFY2(QFileInfo::exists(root + QStringLiteral("/Two")),
                 "a later folder of the run keeps its tree too");
        // The exact count of two makes both a missing and an extra report of the failure break the
        // test.
        QCOMPARE(errorLog().count(QStringLiteral("File or disk error! Process failed.")), 2);
        // No record is written for the file that stayed, so unlock does not look for vault content
        // it never had.
        QVERIFY(
            !f.storeValueExists(QStringLiteral("Folders\\1\\Files"), QStringLiteral("D:\\One\\held.txt")));

        // The user unlocks: everything locked comes back beside the file that stayed.
        f.unlock();
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/One/free.txt")), QByteArrayLiteral("free"));
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/Two/other.txt")), QByteArrayLiteral("other"));
    }

    void namesDifferingOnlyInCase()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/Mixed/a.txt"), "lower");
        write(root + QStringLiteral("/Mixed/A.txt"), "upper");
        f.addItem(QStringLiteral("D:\\Mixed"), true);
        f.lock();
        // One of the two is locked, the other is reported and stays in place.
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\1\\Files")).size(), 1);
        // One of the pair remains in the folder, with the other's record the only one made.
        QCOMPARE(LockFixture::snapshot(root + QStringLiteral("/Mixed")).size(), 1);
        // The file that stayed is reported with the same failure line as a file that cannot be
        // opened.
        QVERIFY(errorLog().contains(QStringLiteral("File or disk error! Process failed.")));
        f.unlock();
        const auto back = LockFixture::snapshot(root + QStringLiteral("/Mixed"));
        // Unlock brings the locked one back beside the one that stayed, each with its own bytes,
        // and leaves no vault file.
        QCOMPARE(back.value(QStringLiteral("a.txt")), QByteArrayLiteral("lower"));
        QCOMPARE(back.value(QStringLiteral("A.txt")), QByteArrayLiteral("upper"));
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void foldersDifferingOnlyInCase()
    {
        LockFixture f;
        // Here root is the item's folder, not the drive.
        const QString root = f.machine.driveHost('D') + QStringLiteral("/Mixed");
        write(root + QStringLiteral("/Sub/a.txt"), "a");
        write(root + QStringLiteral("/sub/b.txt"), "b");
        write(root + QStringLiteral("/sub/Deeper/c.txt"), "c");
        write(root + QStringLiteral("/Other/d.txt"), "d");
        // The snapshot maps relative names to bytes; it is compared whole after unlock.
        const auto before = LockFixture::snapshot(root);
        f.addItem(QStringLiteral("D:\\Mixed"), true);
        f.lock();

        // Whichever of the two the listing gives second stays out of the lock, with all it holds,
        // and is reported like a file that cannot be locked; the tree stays.
        const QStringList messages = f.machine.dialogs().messages();
        QCOMPARE(messages.size(), 1);
        // The message is "File inaccessible!\r\r" followed by the path; split at carriage returns,
        // section 0 is the heading, 1 is empty, and 2 onward is the path, for example
        // "D:\Mixed\sub".
        const QString twin = messages.first().section(u'\r', 2);
        QVERIFY2(twin == QStringLiteral("D:\\Mixed\\Sub") || twin == QStringLiteral("D:\\Mixed\\sub"),
                 qPrintable(messages.first()));
        QCOMPARE(messages.first(), QStringLiteral("File inaccessible!\r\r") + twin);
        QVERIFY(errorLog().contains(QStringLiteral("File or disk error! Process failed.")));
        const QString twinHost = f.machine.host(twin);
        QVERIFY(QFileInfo(twinHost).isDir());
        const QStringList folders = f.storeNames(QStringLiteral("Folders\\1\\Folders"));
        // The filter ignores case, so exactly one match means only one of the two spellings was
        // recorded as a folder.
        QCOMPARE(folders.filter(QStringLiteral("\\sub\\"), Qt::CaseInsensitive).size(), 1);
        // The startsWith check covers every depth below the twin, Deeper/c.txt included, so
        // nothing inside it was recorded.
        for (const QString& recorded : f.storeNames(QStringLiteral("Folders\\1\\Files")))
            QVERIFY2(!recorded.startsWith(twin + u'\\'), qPrintable(recorded));
        QVERIFY(!LockFixture::snapshot(twinHost).isEmpty());

        f.unlock();
        // The list still holds only the lock's message, so the unlock showed none.
        QVERIFY2(f.machine.dialogs().messages().size() == 1,
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        // The whole tree, both twins included, matches the snapshot from before the lock.
        QCOMPARE(LockFixture::snapshot(root), before);
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void emptyFolder()
    {
        LockFixture f;
        QDir().mkpath(f.machine.driveHost('D') + QStringLiteral("/Empty"));
        f.addItem(QStringLiteral("D:\\Empty"), true);
        f.lock();
        // An empty folder still gets a record: its own path with a trailing backslash and no
        // files.
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\1\\Folders")),
                 QStringList(QStringLiteral("D:\\Empty\\")));
        QVERIFY(f.storeNames(QStringLiteral("Folders\\1\\Files")).isEmpty());
        QVERIFY(!QFileInfo::exists(f.machine.driveHost('D') + QStringLiteral("/Empty")));
        f.unlock();
        // Unlock recreates the folder from that record alone.
        QVERIFY(QFileInfo(f.machine.driveHost('D') + QStringLiteral("/Empty")).isDir());
    }

    void wholeDrive()
    {
        LockFixture f;
        const QString e = f.machine.driveHost('E');
        write(e + QStringLiteral("/a.txt"), "a");
        write(e + QStringLiteral("/Music/b.mp3"), "b");
        write(e + QStringLiteral("/$RECYCLE.BIN/r.txt"), "r");
        write(e + QStringLiteral("/System Volume Information/s.dat"), "s");
        f.addItem(QStringLiteral("E:"), true);
        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        // The drive root is not listed as a folder, only Music; the two system folders are left
        // out of the record.
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\1\\Folders")),
                 QStringList(QStringLiteral("E:\\Music\\")));
        QStringList files = f.storeNames(QStringLiteral("Folders\\1\\Files"));
        files.sort();
        QCOMPARE(files, QStringList({QStringLiteral("E:\\Music\\b.mp3"), QStringLiteral("E:\\a.txt")}));
        // The files of those system folders stay where they are.
        QVERIFY(QFileInfo::exists(e + QStringLiteral("/$RECYCLE.BIN/r.txt")));
        QVERIFY(QFileInfo::exists(e + QStringLiteral("/System Volume Information/s.dat")));
        QVERIFY(!QFileInfo::exists(e + QStringLiteral("/Music")));
        // The drive's root folder remains after the lock.
        QVERIFY(QFileInfo(e).isDir());
        // That remaining root is not reported as a deleted folder that still exists.
        QVERIFY(!errorLog().contains(QStringLiteral("Deleted directory still exist")));
        // Exactly the two recorded files lie in E's vault.
        QCOMPARE(f.vaultFiles('E').size(), 2);
        f.unlock();
        QCOMPARE(TestMachine::readFile(e + QStringLiteral("/Music/b.mp3")), QByteArrayLiteral("b"));
        QCOMPARE(TestMachine::readFile(e + QStringLiteral("/a.txt")), QByteArrayLiteral("a"));
    }

    void fileAddedDuringTheRunStays()
    {
        // A file that is not in the vault is never deleted: here the tree holds a file the
        // listing did not see (simulated by a leftover the run knows nothing of).
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/T/a.txt"), "a");
        f.addItem(QStringLiteral("D:\\T"), true);
        // The run is built directly, without lock(), so DeleteTree meets a tree whose files it
        // never moved.
        engine::LockRun run(f.host, f.machine.state());
        // Written after the run exists, this stands in for a file that appears after the listing.
        write(root + QStringLiteral("/T/late.txt"), "late");
        // DeleteTree leaves every file it has not placed in the vault, so late.txt must survive
        // with its bytes.
        run.DeleteTree(QStringLiteral("D:\\T"));
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/T/late.txt")), QByteArrayLiteral("late"));
    }

    void longPaths()
    {
        LockFixture f;
        QString rel = QStringLiteral("Deep");
        // Each step appends a segment named after the length so far: "Deep" is 4 long, the segment
        // ending in 4 makes 29, the one ending in 29 makes 55, and so on until the relative path
        // reaches 300 characters.
        while (rel.size() < 300)
            rel += QStringLiteral("/level-with-a-long-name-%1").arg(rel.size());
        const QString hostFile = f.machine.driveHost('D') + u'/' + rel + QStringLiteral("/file.txt");
        write(hostFile, "deep");
        f.addItem(QStringLiteral("D:\\Deep"), true);
        f.lock();
        QVERIFY(!QFileInfo::exists(hostFile));
        // No dialog means nothing in the deep tree was reported as failing.
        QVERIFY(f.machine.dialogs().shown().isEmpty());
        f.unlock();
        QCOMPARE(TestMachine::readFile(hostFile), QByteArrayLiteral("deep"));
    }

    void encryptedRoundTripKeepsOwnerModeAndBytes()
    {
        LockFixture f;
        f.machine.state().ContentEncryption = true;
        f.machine.state().ContentPieceSize = 4096;
        const QString root = f.machine.driveHost('D');
        // 3 * 4096 + 17 = 12305 bytes, which at 4096 a piece makes three full pieces and a fourth
        // of 17 bytes.
        QByteArray big(3 * 4096 + 17, '\0');
        // i * 7 truncated to a char gives bytes that change from one position to the next, so a
        // misplaced or dropped piece changes the content.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        write(root + QStringLiteral("/Enc/big.bin"), big);
        write(root + QStringLiteral("/Enc/ro.txt"), "read only");
        // A name with characters a Windows path refuses, to check that such a name makes the round
        // trip.
        write(root + QStringLiteral("/Enc/n\u00e4me:with?odd*chars.txt"), "odd");
        const QByteArray ro = QFile::encodeName(root + QStringLiteral("/Enc/ro.txt"));
        // The read-only mode is checked separately after unlock, because the snapshot compares
        // names and bytes only.
        QCOMPARE(::chmod(ro.constData(), 0444), 0);
        // The owner changes only when running as root, since chown needs it; the uid and gid check
        // below is skipped likewise.
        if (::geteuid() == 0)
            QCOMPARE(
                ::chown(QFile::encodeName(root + QStringLiteral("/Enc/big.bin")).constData(), 1234, 2345), 0);
        const auto before = LockFixture::snapshot(root + QStringLiteral("/Enc"));
        f.addItem(QStringLiteral("D:\\Enc"), true);
        f.lock();
        QVERIFY(f.machine.dialogs().shown().isEmpty());
        // Exactly one vault name ends in the fourth piece's suffix, so only the big file was split
        // into pieces.
        QVERIFY2(f.vaultFiles('D').filter(QStringLiteral(".dbx.004")).size() == 1,
                 "the big file lies in four pieces");
        f.unlock();
        QCOMPARE(LockFixture::snapshot(root + QStringLiteral("/Enc")), before);
        struct stat st
        {
        };
        QCOMPARE(::stat(ro.constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644)); // comes back without read-only
        if (::geteuid() == 0) {
            QCOMPARE(::stat(QFile::encodeName(root + QStringLiteral("/Enc/big.bin")).constData(), &st), 0);
            QCOMPARE(st.st_uid, uid_t(1234));
            QCOMPARE(st.st_gid, gid_t(2345));
        }
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void driveMismatch()
    {
        LockFixture f;
        write(f.machine.driveHost('D') + QStringLiteral("/a.txt"), "a");
        write(f.machine.driveHost('D') + QStringLiteral("/b.txt"), "b");
        f.addItem(QStringLiteral("D:\\a.txt"), false);
        f.addItem(QStringLiteral("D:\\b.txt"), false);
        // Both files are locked while D still carries its first serial.
        f.lock();
        // Another volume under the same letter.
        f.machine.rewriteDriveTable(
            f.machine.defaultDriveTable().replace(QStringLiteral("0A1B2C3D"), QStringLiteral("12345678")));
        f.unlock();
        // The unlock stops at the first file, names it, and says the operation stopped.
        QCOMPARE(
            f.machine.dialogs().messages().last(),
            QStringLiteral(
                "DRIVE MISMATCH\r\rAn error occurred while unlocking:\rD:\\a.txt\r\rOperation STOPPED!"));
        QCOMPARE(f.machine.dialogs().shown().last().caption, QStringLiteral("UNLOCK ERROR"));
        // Both rows stay locked: the mismatch stops the whole run, not just the first item.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QCOMPARE(f.host.rows[1].status, store::lockedText());
        // One end call comes from the lock, the other from the stopped unlock.
        QCOMPARE(f.host.endCalls, 2);

        // With the check turned off, the same records unlock onto the new volume.
        f.machine.state().IgnoreDriveMismatch = true;
        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(TestMachine::readFile(f.machine.driveHost('D') + QStringLiteral("/b.txt")),
                 QByteArrayLiteral("b"));
    }

    void existingFileStopsThenRetryWithIgnore()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/F/1.txt"), "one");
        write(root + QStringLiteral("/F/2.txt"), "two");
        f.addItem(QStringLiteral("D:\\F"), true);
        f.lock();
        // The unlock visits files in the order the store lists them, which the second stop below
        // depends on.
        const QStringList names = f.storeNames(QStringLiteral("Folders\\1\\Files"));
        const QString second = names.at(1);
        const QString secondVault = f.storeValue(QStringLiteral("Folders\\1\\Files"), second);
        // From a vault path such as "D:\BRVLNFLDRHD\2.db", the text after the last backslash is
        // "2.db"; dropping three characters leaves "2", which the message shows as the error
        // number.
        const QString number = secondVault.mid(secondVault.lastIndexOf(u'\\') + 1).chopped(3);
        // A foreign file now sits at the second file's place.
        write(f.machine.host(second), "someone else's");

        f.unlock();
        QCOMPARE(f.machine.dialogs().messages().last(),
                 QStringLiteral("An error occurred while unlocking:\r") + second +
                     QStringLiteral("\r\rError No: ") + number +
                     QStringLiteral("\r\rOperation STOPPED!\r\rFile already exists!"));
        // The row stays locked although the first file is already back; the stopped run does not
        // return it to the vault.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QVERIFY(QFileInfo::exists(f.machine.host(names.at(0)))); // the first is already back

        // The user removes the blocking file and tries again: the file already back fails.
        QFile::remove(f.machine.host(second));
        f.unlock();
        // Now the first file fails: its record is still there though its content already left the
        // vault, and the message points the user to the ignore option.
        QCOMPARE(
            f.machine.dialogs().messages().last(),
            QStringLiteral("An error occurred while unlocking:\r") + names.at(0) +
                QStringLiteral("\r\rError No: ") +
                f.storeValue(QStringLiteral("Folders\\1\\Files"), names.at(0)).section(u'\\', -1).chopped(3) +
                QStringLiteral("\r\rOperation STOPPED!\r\rPlease try:\rClick \"Process\" on the menu.\r"
                               "Enable \"Ignore Failed Files While Unlocking\".\rTry to unlock again."));
        // With failed files ignored, the run passes over the first file, brings back the second,
        // and unlocks the row.
        f.machine.state().IgnoreFailedFiles = true;
        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/F/2.txt")), QByteArrayLiteral("two"));
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/F/1.txt")), QByteArrayLiteral("one"));
    }

    void identicalFileAlreadyBackIsNotMoved()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/x.txt"), "same");
        f.addItem(QStringLiteral("D:\\x.txt"), false);
        f.lock();
        // Bytes identical to the locked file are placed at its spot before the unlock.
        write(root + QStringLiteral("/x.txt"), "same");
        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        // Identical content does not count as a conflict: no dialog, and the row unlocks.
        QVERIFY(f.machine.dialogs().shown().isEmpty());
        QCOMPARE(f.vaultFiles('D'), QStringList()); // the duplicate left the vault
    }

    void lockedTreeGoneIsRebuilt_data()
    {
        QTest::addColumn<bool>("recordHasMeta");
        QTest::newRow("folders keep their owner, mode and time") << true;
        QTest::newRow("a record from before: the folder they are made in") << false;
    }

    void lockedTreeGoneIsRebuilt()
    {
        QFETCH(bool, recordHasMeta);
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/G/a/b/c.txt"), "c");
        QDir().mkpath(root + QStringLiteral("/G/empty"));
        const QByteArray b = QFile::encodeName(root + QStringLiteral("/G/a/b"));
        // Changing owner needs root; the mode and time are set for every user.
        const bool privileged = ::geteuid() == 0;
        if (privileged) // bob's private folder, with set-gid
            QCOMPARE(::chown(b.constData(), 1001, 1002), 0);
        // 02750 is set-gid with rwxr-x--- for owner, group and others.
        QCOMPARE(::chmod(b.constData(), 02750), 0);
        // The first entry, UTIME_OMIT, leaves the access time; the second sets the modification
        // time to 1000000000 seconds and 123 nanoseconds.
        const struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
        QCOMPARE(::utimensat(AT_FDCWD, b.constData(), old, 0), 0);
        f.addItem(QStringLiteral("D:\\G"), true);
        f.lock();
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/G")));
        // Deleting the meta subkey makes the record look like one with no owner, mode or time for
        // its folders.
        if (!recordHasMeta) {
            core::AppState& s = f.machine.state();
            s.AppRegistry->deleteKey(s.AppKeyPath() + QStringLiteral("\\Folders\\1\\") +
                                     engine::RecordCheck::FolderMetaKey);
        }
        // The root's owner changes after the lock, so a folder that takes its owner from the
        // folder it is made in shows 1234:2345 instead of the original.
        if (privileged)
            QCOMPARE(::chown(QFile::encodeName(root).constData(), 1234, 2345), 0);
        f.unlock();
        QVERIFY(QFileInfo(root + QStringLiteral("/G/empty")).isDir());
        QCOMPARE(TestMachine::readFile(root + QStringLiteral("/G/a/b/c.txt")), QByteArrayLiteral("c"));
        struct stat st
        {
        };
        QCOMPARE(::stat(b.constData(), &st), 0);
        // Mode and time come back only from the meta record; without it they are not checked.
        if (recordHasMeta) {
            QCOMPARE(st.st_mode & 07777, mode_t(02750));
            QCOMPARE(st.st_mtim.tv_sec, time_t(1000000000));
            QCOMPARE(st.st_mtim.tv_nsec, 123L);
        }
        if (privileged) {
            // With the meta record b gets 1001:1002 back; without it, b takes the owner of D's
            // root.
            QCOMPARE(st.st_uid, uid_t(recordHasMeta ? 1001 : 1234));
            QCOMPARE(st.st_gid, gid_t(recordHasMeta ? 1002 : 2345));
        }
    }

    void workerThreadsAndTheirEndHandler()
    {
        LockFixture f;
        f.machine.state().ContentEncryption = true;
        write(f.machine.driveHost('D') + QStringLiteral("/w.txt"), "worker");
        f.addItem(QStringLiteral("D:\\w.txt"), false);
        {
            // RunThread::running() is already true once the locker exists, before start() is
            // called.
            auto* locker = new TLocker(f.host, true);
            QVERIFY(engine::RunThread::running());
            QSignalSpy done(locker, &engine::RunThread::runFinished);
            locker->start();
            QVERIFY(done.wait(20000));
            // runFinished carries a text that is empty when the run ended without a failure.
            QCOMPARE(done.first().first().toString(), QString());
        }
        // The running flag clears only after the thread is done; QTRY_VERIFY waits for that.
        QTRY_VERIFY(!engine::RunThread::running());
        QCOMPARE(f.host.rows[0].status, store::lockedText());

        // A wrong key ends the unlock run through an unexpected failure: the end handler gets it.
        f.machine.state().ContentKey = QStringLiteral("another key");
        TUnlocker unlocker(f.host, false);
        QSignalSpy done(&unlocker, &engine::RunThread::runFinished);
        unlocker.start();
        QVERIFY(done.wait(20000));
        // The failure text is not empty, the row stays locked, and the vault keeps its files, so
        // the right key can still unlock them.
        QVERIFY(!done.first().first().toString().isEmpty());
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QVERIFY(!f.vaultFiles('D').isEmpty());
    }

    void relockOfAFolderKeepsItsRecord_data()
    {
        QTest::addColumn<bool>("encryptAtRelock");
        QTest::newRow("same form of content") << false;
        QTest::newRow("encrypted at the re-lock") << true;
    }

    void relockOfAFolderKeepsItsRecord()
    {
        // A lock that stopped half-way (a file held open), then a row taken for unlocked and locked
        // again with one more file: everything recorded the first time stays findable, and files
        // locked in another form than the record's are marked one by one.
        QFETCH(bool, encryptAtRelock);
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        write(root + QStringLiteral("/R/held.txt"), "held");
        write(root + QStringLiteral("/R/a.txt"), "a");
        write(root + QStringLiteral("/R/Sub/b.txt"), "b");
        f.addItem(QStringLiteral("D:\\R"), true);
        {
            QFile holder(root + QStringLiteral("/R/held.txt"));
            QVERIFY(holder.open(QIODevice::ReadOnly));
            f.lock();
        }
        // The first lock marks the row locked under record 1 although held.txt stayed.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\R")), QStringLiteral("1"));
        write(root + QStringLiteral("/R/Sub/new.txt"), "new");
        // The row is taken for unlocked, so the next lock visits it again.
        f.host.rows[0].status = store::unlockedText();
        // A new record would be Folders\7; its absence below shows the run kept record 1.
        f.machine.state().DirCounter = 7;

        f.machine.state().ContentEncryption = encryptAtRelock;
        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\R")), QStringLiteral("1"));
        QVERIFY(!f.storeKeyExists(QStringLiteral("Folders\\7")));
        // Four files: a.txt and Sub/b.txt from the first run, held.txt and Sub/new.txt from the
        // second.
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\1\\Files")).size(), 4);
        QVERIFY2(!QFileInfo::exists(root + QStringLiteral("/R")), "the second run locked the whole tree");
        const QString markers = QStringLiteral("Folders\\1\\Encryption");
        QStringList marked = f.storeNames(markers);
        marked.sort();
        // The empty name holds the form of the first lock; files locked at the re-lock in the
        // other form are listed by name, which here are held.txt and new.txt.
        const QStringList expected = encryptAtRelock
                                         ? QStringList{QString(), QStringLiteral("D:\\R\\Sub\\new.txt"),
                                                       QStringLiteral("D:\\R\\held.txt")}
                                         : QStringList{QString()};
        QCOMPARE(marked, expected);
        // OFF names the form the first lock used, since encryption was off then.
        QCOMPARE(f.storeValue(markers, QString()), QStringLiteral("OFF"));

        // The setting is the opposite of the re-lock's, so the unlock must take each file's form
        // from the record, not from the setting.
        f.machine.state().ContentEncryption = !encryptAtRelock;
        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        const auto back = LockFixture::snapshot(root + QStringLiteral("/R"));
        // All four files come back, held.txt included.
        QCOMPARE(back.size(), 4);
        QCOMPARE(back.value(QStringLiteral("a.txt")), QByteArrayLiteral("a"));
        QCOMPARE(back.value(QStringLiteral("Sub/b.txt")), QByteArrayLiteral("b"));
        QCOMPARE(back.value(QStringLiteral("Sub/new.txt")), QByteArrayLiteral("new"));
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void relockOverContentStillInTheVault_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("vaultFileThere");
        QTest::newRow("file item, its vault file there") << false << true;
        QTest::newRow("file item, its vault file gone") << false << false;
        QTest::newRow("file of a folder, its vault file there") << true << true;
        QTest::newRow("file of a folder, its vault file gone") << true << false;
    }

    void relockOverContentStillInTheVault()
    {
        // The item was locked; its row is taken for unlocked and a new file is put at a recorded place.
        QFETCH(bool, folder);
        QFETCH(bool, vaultFileThere);
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        const QString item = folder ? QStringLiteral("D:\\R") : QStringLiteral("D:\\x.txt");
        const QString file = folder ? QStringLiteral("D:\\R\\x.txt") : item;
        // A file item's record lies under Files; a folder's files lie under its record's Files
        // subkey.
        const QString subKey = folder ? QStringLiteral("Folders\\1\\Files") : QStringLiteral("Files");
        write(f.machine.host(file), "old");
        if (folder) // a second file that stays in place keeps the tree, with it the item's folder
            write(root + QStringLiteral("/R/held.txt"), "held");
        f.addItem(item, folder);
        {
            QFile holder(root + QStringLiteral("/R/held.txt"));
            // For a file item, !folder is true and the open is never tried; for a folder the open
            // must succeed.
            QVERIFY(!folder || holder.open(QIODevice::ReadOnly));
            f.lock();
        }
        const QString recorded = f.storeValue(subKey, file);
        // A fresh fixture hands out vault number 1 first.
        QCOMPARE(recorded, QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
        if (!vaultFileThere)
            QVERIFY(QFile::remove(f.machine.host(recorded)));
        write(f.machine.host(file), "new");
        f.host.rows[0].status = store::unlockedText();
        // Clearing the dialogs makes value(0) below the re-lock's first message.
        f.machine.dialogs().clear();

        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        if (vaultFileThere) {
            // The old record stays with its content; the new file stays where it is, and is reported.
            QCOMPARE(f.storeValue(subKey, file), recorded);
            QCOMPARE(TestMachine::readFile(f.machine.host(file)), QByteArrayLiteral("new"));
            QCOMPARE(TestMachine::readFile(f.machine.host(recorded)), QByteArrayLiteral("old"));
            // The report names the new file and says a file already exists, without a vault
            // number.
            QCOMPARE(f.machine.dialogs().messages().value(0), QStringLiteral("File lock error!\r\r") + file +
                                                                  QStringLiteral("\r\rFile already exists!"));
        } else {
            // Nothing is left to lose: the new file is locked under a new record.
            QVERIFY(f.storeValue(subKey, file) != recorded);
            QVERIFY(!QFileInfo::exists(f.machine.host(file)));
        }
    }

    void counterNumbersNeverReused()
    {
        LockFixture f;
        // A record key left by a run that died before saving its counters.
        core::AppState& s = f.machine.state();
        // Key Folders\1 exists while DirCounter is still at its start.
        s.AppRegistry->createKey(s.AppKeyPath() + QStringLiteral("\\Folders\\1"));
        QDir().mkpath(f.machine.driveHost('D') + QStringLiteral("/N"));
        f.addItem(QStringLiteral("D:\\N"), true);
        f.lock();
        // The run passes over 1 because its key exists, and takes 2.
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\N")), QStringLiteral("2"));
    }

    void numbersReservedByAnotherCopyAreSkipped()
    {
        LockFixture f;
        TestMachine::writeFile(f.machine.driveHost('D') + QStringLiteral("/x.txt"), "x");
        f.addItem(QStringLiteral("D:\\x.txt"), false);
        f.machine.state().LockCounter = 5;
        // Another copy of the program took numbers up to 299 after this one read its counters.
        core::AppState& s = f.machine.state();
        s.AppRegistry->openKey(s.AppKeyPath(), true);
        // The store's counter now reads 300 while the in-memory counter is 5.
        s.AppRegistry->writeString(QStringLiteral("LockCount"), QStringLiteral("300"));
        f.lock();
        // The file gets 300, not 5: the run uses the stored counter rather than the one it holds
        // in memory.
        QCOMPARE(f.storeValue(QStringLiteral("Files"), QStringLiteral("D:\\x.txt")),
                 QStringLiteral("D:\\BRVLNFLDRHD\\300.db"));
    }
};

// QTEST_GUILESS_MAIN runs the private slots in declaration order under a QCoreApplication, with
// each _data slot feeding its test's rows.
QTEST_GUILESS_MAIN(TestLockRun)
#include "tst_lockrun.moc"
