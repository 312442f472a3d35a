// Recovery end to end on temporary drives: lock a tree, lose the registry, bring every file back
// from the exit backup; and what a planted backup file cannot make the program do.

#include "LockFixture.h"

#include "engine/ContentStream.h"
#include "engine/FileMover.h"
#include "platform/RegistryStore.h"
#include "recovery/BackupFiles.h"
#include "recovery/LostFileRecovery.h"
#include "recovery/RegistryBackup.h"
#include "recovery/RegistryReset.h"
#include "recovery/Scrambler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using recovery::LostFileRecovery;
using recovery::LostFileRows;

namespace {

// Owner, group and permission bits of a path, as recovery must restore them.
struct Ownership
{
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// lstat does not follow links, so a link reports its own owner and mode.
Ownership ownershipOf(const QString& hostPath)
{
    struct stat st
    {
    };
    // A missing path gives ids of -1 and mode 0, which fail every comparison in the tests.
    if (::lstat(QFile::encodeName(hostPath).constData(), &st) != 0)
        return {uid_t(-1), gid_t(-1), 0};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// Builds a backup file by hand in the writer's format, one scrambled record per CR LF line, so a
// test can plant lines the writer itself would never produce.
QByteArray backupOf(const QStringList& records)
{
    QByteArray out;
    for (const QString& r : records)
        out += recovery::ScrambleText(r, recovery::ScrambleStartKey) + "\r\n";
    return out;
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private:
    // Locks a folder item, writes the exit backup and resets the registry; returns the backup entry.
    static QString lockBackupAndReset(LockFixture& f, const QString& item)
    {
        // Adding and locking the item moves its files into the vault on its drive.
        f.addItem(item, true);
        f.lock();
        core::AppState& s = f.machine.state();
        const recovery::BackupOutcome outcome =
            recovery::RegistryBackup::BackupOnExit({item}, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        if (!outcome.written())
            return {};
        // Deleting the whole store leaves the backup file as the only record of the locked files.
        recovery::RegistryReset::deleteStore(*s.platform->registry, s.CompanyName, s.ProductName);
        return outcome.file;
    }

    // One recovery object serves every row; without a key, encrypted content is not decrypted.
    static QList<LostFileRecovery::Result> recoverAll(const LostFileRows& rows,
                                                      std::optional<QString> key = {})
    {
        LostFileRecovery recovery(recovery::RecoveryIo::forState(), std::move(key));
        QList<LostFileRecovery::Result> results;
        for (const recovery::LostFileRow& row : rows)
            results.append(recovery.recover(row));
        return results;
    }

private Q_SLOTS:
    void plainTreeComesBackByteForByte()
    {
        LockFixture f;
        const QString photos = f.machine.driveHost('D') + QStringLiteral("/Photos");
        // A file of 70000 bytes, a nested binary file that holds a zero byte, a non-ASCII name and
        // an empty file.
        TestMachine::writeFile(photos + QStringLiteral("/a.jpg"), QByteArray(70000, 'a'));
        TestMachine::writeFile(photos + QStringLiteral("/sub/deeper/b.bin"), QByteArray("\0\1\2", 3));
        TestMachine::writeFile(photos + QStringLiteral("/Grüße €.txt"), "non-ascii");
        TestMachine::writeFile(photos + QStringLiteral("/empty"), QByteArray());
        const QByteArray a = QFile::encodeName(photos + QStringLiteral("/a.jpg"));
        // Owner, group and mode that recovery must put back on the restored file.
        QCOMPARE(::chown(a.constData(), 1234, 5678), 0);
        QCOMPARE(::chmod(a.constData(), 0640), 0);
        // The tree is snapshotted before locking and compared after recovery.
        const QMap<QString, QByteArray> before = LockFixture::snapshot(photos);
        const QString backup = lockBackupAndReset(f, QStringLiteral("D:\\Photos"));
        QVERIFY(!backup.isEmpty());
        QVERIFY(!QFileInfo::exists(photos));
        const QMap<QString, QByteArray> vault =
            LockFixture::snapshot(f.machine.driveHost('D') + QStringLiteral("/BRVLNFLDRHD"));

        // After the reset the rows come only from the backup file.
        const LostFileRows rows = recovery::BackupFiles::load(backup);
        // One row per locked file.
        QCOMPARE(rows.size(), before.size());
        for (const recovery::LostFileRow& row : rows) {
            // Each row's vault file must be found and nothing refused.
            QVERIFY2(row.vaultPresent && row.refusal.isEmpty(), qPrintable(row.fileName + row.refusal));
        }
        for (const LostFileRecovery::Result& r : recoverAll(rows))
            QVERIFY2(r.recovered, qPrintable(r.reason));
        // The restored tree must match the snapshot taken before locking.
        QCOMPARE(LockFixture::snapshot(photos), before);
        const Ownership own = ownershipOf(photos + QStringLiteral("/a.jpg"));
        QCOMPARE(own.uid, uid_t(1234));
        QCOMPARE(own.gid, gid_t(5678));
        QCOMPARE(own.mode, mode_t(0640));
        // Copied, not moved: the vault is as it was.
        QCOMPARE(LockFixture::snapshot(f.machine.driveHost('D') + QStringLiteral("/BRVLNFLDRHD")), vault);

        // A second recovery finds every target there and writes nothing over it.
        TestMachine::writeFile(photos + QStringLiteral("/a.jpg"), "changed since");
        // Every target now exists, so no row is recovered a second time.
        for (const LostFileRecovery::Result& r : recoverAll(rows))
            QVERIFY(!r.recovered);
        // The newer content stays as it is.
        QCOMPARE(TestMachine::readFile(photos + QStringLiteral("/a.jpg")),
                 QByteArrayLiteral("changed since"));
    }

    void encryptedFilesNeedTheirKey()
    {
        LockFixture f;
        core::AppState& s = f.machine.state();
        // Content encryption is on, with a key and a piece size of 4096 bytes.
        s.ContentEncryption = true;
        s.ContentKey = QStringLiteral("my private key");
        s.ContentPieceSize = 4096;
        const QString docs = f.machine.driveHost('E') + QStringLiteral("/Docs");
        TestMachine::writeFile(docs + QStringLiteral("/small.txt"), "small content");
        TestMachine::writeFile(docs + QStringLiteral("/block.bin"), QByteArray(16, 'x'));
        // Three full pieces plus 5 bytes (12293 in all), so this file is stored as pieces.
        QByteArray big(3 * 4096 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        TestMachine::writeFile(docs + QStringLiteral("/big.bin"), big);
        const QMap<QString, QByteArray> before = LockFixture::snapshot(docs);
        const QString backup = lockBackupAndReset(f, QStringLiteral("E:\\Docs"));
        QVERIFY(!backup.isEmpty());
        // Vault names containing ".dbx." hold the pieces.
        QVERIFY(!f.vaultFiles('E').filter(QStringLiteral(".dbx.")).isEmpty());
        const LostFileRows rows = recovery::BackupFiles::load(backup);
        // One row per file; the pieces of the large file count as a single row.
        QCOMPARE(rows.size(), 3);
        for (const recovery::LostFileRow& row : rows)
            QVERIFY(row.vaultPresent);

        // Without the key: whole files come back as they lie in the vault, pieces not at all.
        for (const LostFileRecovery::Result& r : recoverAll(rows))
            Q_UNUSED(r);
        // Without the key the pieced file does not come back at all.
        QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/big.bin")));
        // The small file comes back in its vault form, which differs from the original.
        QVERIFY(TestMachine::readFile(docs + QStringLiteral("/small.txt")) !=
                before[QStringLiteral("small.txt")]);
        // The targets are cleared, since existing targets are not written over.
        QVERIFY(QDir(docs).removeRecursively());

        // With it: every byte.
        for (const LostFileRecovery::Result& r : recoverAll(rows, QStringLiteral("my private key")))
            QVERIFY2(r.recovered, qPrintable(r.reason));
        // With the key, the tree matches the snapshot again.
        QCOMPARE(LockFixture::snapshot(docs), before);
    }

    // A wrong key leaves nothing under the user's name and says the file could not be verified.
    void wrongKeyWritesNothing()
    {
        LockFixture f;
        const QString vaultHost = f.machine.driveHost('D') + QStringLiteral("/BRVLNFLDRHD");
        QVERIFY(QDir().mkpath(vaultHost));
        ::chmod(QFile::encodeName(vaultHost).constData(), 0700);
        // Keys derived from two different texts.
        const QByteArray rightKey = engine::deriveContentKey(QStringLiteral("right"));
        const QByteArray wrongKey = engine::deriveContentKey(QStringLiteral("wrong"));
        // Content whose padding the wrong key does not satisfy (a random vector decides; try again
        // in the rare case that it does).
        QByteArray cipherText;
        // Encrypts 40 bytes with the right key and stops once decrypting with the wrong key fails;
        // at most 100 attempts.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QBuffer plain;
            plain.setData(QByteArray(40, 'p'));
            plain.open(QIODevice::ReadOnly);
            cipherText.clear();
            QCOMPARE(engine::encryptContent(
                         plain, 40, rightKey,
                         [&](const char* d, qint64 n) { return cipherText.append(d, n), true; }),
                     engine::StreamResult::Ok);
            QBuffer in(&cipherText);
            in.open(QIODevice::ReadOnly);
            // The decrypted output is discarded; only the result counts.
            if (engine::decryptContent(in, wrongKey, [](const char*, qint64) { return true; }) !=
                engine::StreamResult::Ok)
                break;
        }
        TestMachine::writeFile(vaultHost + QStringLiteral("/7.db"), cipherText);
        // A row built by hand for vault file 7 on D, marked present.
        const recovery::LostFileRow row{
            QStringLiteral("7"), u'D', QStringLiteral("D:\\Docs\\x.txt"), true, {}};
        const QList<LostFileRecovery::Result> wrong = recoverAll({row}, QStringLiteral("wrong"));
        QVERIFY(!wrong[0].recovered);
        // The wrong key is reported as a file that could not be verified.
        QVERIFY(wrong[0].notVerified);
        QVERIFY(!QFileInfo::exists(f.machine.driveHost('D') + QStringLiteral("/Docs/x.txt")));
        // No entry at all is left in Docs, hidden ones included.
        QVERIFY(QDir(f.machine.driveHost('D') + QStringLiteral("/Docs"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        // The same row with the right key succeeds, so the failed attempt left the vault file
        // usable.
        QVERIFY(recoverAll({row}, QStringLiteral("right"))[0].recovered);
        QCOMPARE(TestMachine::readFile(f.machine.driveHost('D') + QStringLiteral("/Docs/x.txt")),
                 QByteArray(40, 'p'));
    }

    void driveLetterChangeFindsTheVaultOnTheOtherDrive()
    {
        LockFixture f;
        TestMachine::writeFile(f.machine.driveHost('D') + QStringLiteral("/Move/m.txt"), "moved disk");
        const QString backup = lockBackupAndReset(f, QStringLiteral("D:\\Move"));
        // The disk now answers as E:.
        QVERIFY(QDir().rename(f.machine.driveHost('D') + QStringLiteral("/BRVLNFLDRHD"),
                              f.machine.driveHost('E') + QStringLiteral("/BRVLNFLDRHD")));
        LostFileRows rows = recovery::BackupFiles::load(backup);
        QCOMPARE(rows.size(), 1);
        // The rows still name D, which has no vault now.
        QVERIFY(!rows[0].vaultPresent);
        // Changing the drive rewrites the letter of the original path too.
        recovery::BackupFiles::changeDrive(rows[0], u'E');
        QCOMPARE(rows[0].fileName, QStringLiteral("E:\\Move\\m.txt"));
        LostFileRecovery recovery(recovery::RecoveryIo::forState());
        // inspect checks the row again and finds the vault on E.
        recovery.inspect(rows[0]);
        QVERIFY(rows[0].vaultPresent);
        QVERIFY(recovery.recover(rows[0]).recovered);
        QCOMPARE(TestMachine::readFile(f.machine.driveHost('E') + QStringLiteral("/Move/m.txt")),
                 QByteArrayLiteral("moved disk"));
    }

    // Lines of a planted backup that aim outside the drives, climb with "..", pass through a link or
    // name something other than a vault file: refused, and nothing is written anywhere they point.
    void plantedBackupWritesNothingOutside_data()
    {
        // Each row plants a vault path and a target, and says whether loading must refuse the row
        // before recovery starts.
        QTest::addColumn<QString>("vaultPath");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refusedOnSight");
        const QString v = QStringLiteral("D:\\BRVLNFLDRHD\\1.db");
        // Q is not one of the machine's drives.
        QTest::newRow("drive not in the table") << v << QStringLiteral("Q:\\outside\\x") << true;
        QTest::newRow("dot-dot") << v << QStringLiteral("D:\\..\\outside\\x") << true;
        QTest::newRow("dot-dot deeper") << v << QStringLiteral("D:\\a\\..\\..\\outside\\x") << true;
        // A forward slash counts as a separator, so ".." hidden behind it is still found.
        QTest::newRow("slash inside a name") << v << QStringLiteral("D:\\a/../../outside/x") << true;
        QTest::newRow("dot") << v << QStringLiteral("D:\\.\\x") << true;
        // An empty name between two separators.
        QTest::newRow("empty name") << v << QStringLiteral("D:\\a\\\\x") << true;
        // The long-path prefix must not carry ".." past the checks.
        QTest::newRow("long-path escape") << v << QStringLiteral("\\\\?\\D:\\..\\outside\\x") << true;
        QTest::newRow("share") << v << QStringLiteral("\\\\server\\share\\x") << true;
        // A drive-relative path with no separator after the letter.
        QTest::newRow("relative") << v << QStringLiteral("D:outside") << true;
        // These two pass loading and are stopped only when recovery meets the link.
        QTest::newRow("through a link") << v << QStringLiteral("D:\\link\\x") << false;
        QTest::newRow("link as the file") << v << QStringLiteral("D:\\filelink") << false;
        // A target inside the vault folder itself.
        QTest::newRow("into the vault") << v << QStringLiteral("D:\\BRVLNFLDRHD\\2.db") << true;
        // A vault path whose number part is not a number.
        QTest::newRow("vault number not a number") << QStringLiteral("D:\\BRVLNFLDRHD\\..\\..\\outside\\y.db")
                                                   << QStringLiteral("D:\\fine\\x") << true;
        QTest::newRow("vault on a drive not in the table")
            << QStringLiteral("Q:\\BRVLNFLDRHD\\1.db") << QStringLiteral("D:\\fine\\x") << true;
    }
    // Plants the line, loads it, tries to recover it, then checks that nothing outside, in the
    // vault or at the target changed.
    void plantedBackupWritesNothingOutside()
    {
        QFETCH(QString, vaultPath);
        QFETCH(QString, target);
        QFETCH(bool, refusedOnSight);
        LockFixture f;
        // A folder outside the drives, holding the files a planted line might reach.
        const QString outside = f.machine.root() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        TestMachine::writeFile(outside + QStringLiteral("/y.db"), "not a vault file");
        TestMachine::writeFile(outside + QStringLiteral("/victim"), "victim");
        const QString d = f.machine.driveHost('D');
        // A folder link and a file link on D, both leading outside.
        QVERIFY(QFile::link(outside, d + QStringLiteral("/link")));
        QVERIFY(QFile::link(outside + QStringLiteral("/victim"), d + QStringLiteral("/filelink")));
        // A real vault file with owner-only rights, so rows that are not refused find a vault
        // file.
        TestMachine::writeFile(d + QStringLiteral("/BRVLNFLDRHD/1.db"), "vault content");
        ::chmod(QFile::encodeName(d + QStringLiteral("/BRVLNFLDRHD")).constData(), 0700);
        const QString backup = f.machine.state().AppDataDir + QStringLiteral("planted.bak");
        // The backup holds the single planted record.
        TestMachine::writeFile(f.machine.host(backup),
                               backupOf({target + QStringLiteral(">>>") + vaultPath}));

        const LostFileRows rows = recovery::BackupFiles::load(backup);
        QCOMPARE(rows.size(), 1);
        // Only rows refused while loading carry a refusal.
        QCOMPARE(!rows[0].refusal.isEmpty(), refusedOnSight);
        // Rows not refused find the vault file.
        QCOMPARE(rows[0].vaultPresent, !refusedOnSight);
        QVERIFY(!recoverAll(rows)[0].recovered);
        // The outside folder holds exactly its two files, unchanged.
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("victim"), QStringLiteral("y.db")}));
        QCOMPARE(TestMachine::readFile(outside + QStringLiteral("/victim")), QByteArrayLiteral("victim"));
        // The vault still holds only 1.db.
        QCOMPARE(LockFixture::snapshot(d + QStringLiteral("/BRVLNFLDRHD")).keys(),
                 QStringList({QStringLiteral("1.db")}));
        // Nothing was made for the target on D.
        QVERIFY(!QFileInfo::exists(d + QStringLiteral("/fine")));
    }

    // A vault folder that is a link, or one that someone else may write to, is not read from.
    void plantedVaultFolderIsNotRead()
    {
        LockFixture f;
        const QString d = f.machine.driveHost('D');
        const QString fake = f.machine.root() + QStringLiteral("/fake");
        TestMachine::writeFile(fake + QStringLiteral("/1.db"), "planted");
        // The vault name on D is a link to a planted folder.
        QVERIFY(QFile::link(fake, d + QStringLiteral("/BRVLNFLDRHD")));
        // A row for vault file 1 on D, not yet marked present.
        const recovery::LostFileRow row{QStringLiteral("1"), u'D', QStringLiteral("D:\\x.txt"), false, {}};
        QVERIFY(!recoverAll({row})[0].recovered);
        // The link is replaced by a real folder that anyone may write to.
        QFile::remove(d + QStringLiteral("/BRVLNFLDRHD"));
        TestMachine::writeFile(d + QStringLiteral("/BRVLNFLDRHD/1.db"), "planted");
        ::chmod(QFile::encodeName(d + QStringLiteral("/BRVLNFLDRHD")).constData(), 0777);
        // A vault folder writable by others is refused too.
        QVERIFY(!recoverAll({row})[0].recovered);
        QVERIFY(!QFileInfo::exists(d + QStringLiteral("/x.txt")));
    }
};

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
