/*
 * Drives engine::FileMover through lock and unlock moves between a work folder and a vault folder
 * on a TestMachine, then checks what lands on the host disk. Paths are Windows-style names that
 * machine.host maps to host paths; moverfixture supplies the settings, pattern writers, hashes and
 * folder listings. A plain lock copies the content to the vault name. With encryption on, content
 * up to the piece size becomes one encrypted file, and larger content becomes numbered .dbx
 * pieces. Unlocking must restore the exact bytes. Further tests cover refusals (wrong key,
 * malformed vault files, occupied targets), leftover part and piece files, metadata, content
 * comparison, and a source changed during the write.
 */
#include "MoverFixture.h"

#include "engine/ContentCipher.h"
#include "engine/ContentStream.h"
#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "platform/ForwardingFileSystem.h"
#include "platform/WinError.h"
#include "support/TestMachine.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QtTest>
#include <functional>
#include <utility>

using namespace moverfixture;
using namespace Qt::StringLiterals;

namespace {

// A small piece size so that files of a few kilobytes already split into pieces.
constexpr qint64 kPiece = 4096;
const QString kVault = QStringLiteral("D:\\BRVLNFLDRHD");
const QString kVaultFile = QStringLiteral("D:\\BRVLNFLDRHD\\5.db");
const QString kSource = QStringLiteral("D:\\Work\\a.bin");

// Off is unencrypted, Whole is encrypted content within one piece, and Pieces is encrypted content
// spread over several.
enum class Mode { Off, Whole, Pieces };

// The settings and the file size that make a mode happen.
engine::MoverSettings modeSettings(Mode mode, const QString& key = QStringLiteral("test key"))
{
    // The mode only switches encryption; the piece size is always kPiece, so the file size decides
    // between Whole and Pieces.
    return settings(mode != Mode::Off, kPiece, key);
}

qint64 modeSize(Mode mode)
{
    // Pieces uses 8292 bytes, which split into three pieces of at most 4096; the other modes use
    // 3996 bytes, which fit in one.
    return mode == Mode::Pieces ? 2 * kPiece + 100 : kPiece - 100;
}

void addModeRows()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("plain") << Mode::Off;
    QTest::newRow("encrypted whole") << Mode::Whole;
    QTest::newRow("encrypted pieces") << Mode::Pieces;
}

// True when every encrypted vault file (whole or piece) of a host folder decrypts under key.
bool decryptsUnder(const QString& hostFolder, const QString& key)
{
    const QByteArray aesKey = engine::deriveContentKey(key);
    for (const QString& name : namesIn(hostFolder)) {
        QFile file(hostFolder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto ignore = [](const char*, qint64) { return true; };
        if (engine::decryptContent(file, aesKey, ignore) != engine::StreamResult::Ok)
            return false;
    }
    return true;
}

// Hashes of every file of a host folder, by name.
QMap<QString, QByteArray> snapshot(const QString& hostFolder)
{
    QMap<QString, QByteArray> result;
    for (const QString& name : namesIn(hostFolder))
        result.insert(name, fileHash(hostFolder + u'/' + name));
    return result;
}

// The platform's file system, with a hook that runs when a written file is flushed: another
// program's doing in the middle of a move.
class HookedFileSystem final : public platform::ForwardingFileSystem
{
public:
    HookedFileSystem(platform::FileSystem& inner, std::function<void()> onSync)
        : ForwardingFileSystem(inner), m_onSync(std::move(onSync))
    {
    }

    // The hook runs at most once, since std::exchange clears it before the call. It runs before
    // the inner sync, so the change comes after the data is written and before that file is
    // flushed.
    bool syncFile(int fd) override
    {
        if (m_onSync)
            std::exchange(m_onSync, nullptr)();
        return inner().syncFile(fd);
    }

private:
    std::function<void()> m_onSync;
};

} // namespace

// Registers Mode so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Mode)

class TestFileMover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void movesBySize_data();
    void movesBySize();
    void movesRealPieceSize();
    void givesNewInitialisationVectors();
    void prefersPiecesAtUnlock();
    void bringsReadOnlyFilesBackWritable_data();
    void bringsReadOnlyFilesBackWritable();
    void usesEmptyKey();
    void catchesWrongKey_data();
    void catchesWrongKey();
    void refusesBadVaultFile_data();
    void refusesBadVaultFile();
    void neverReplacesExistingTarget_data();
    void neverReplacesExistingTarget();
    void keepsPartFilesInTheVault();
    void removesOrphanPieces_data();
    void removesOrphanPieces();
    void keepsOwnerModeAndTime_data();
    void keepsOwnerModeAndTime();
    void recognisesSameContent_data();
    void recognisesSameContent();
    void followsProgramSettings();
    void keepsSourceChangedWhileLocking_data();
    void keepsSourceChangedWhileLocking();
};

void TestFileMover::movesBySize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("prefixed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qint64>>("sizes");
    // 16 bytes of IV, the 4096 content bytes, then a full 16-byte padding block, because 4096 is a
    // multiple of 16.
    const qint64 full = kPiece + 32;
    // Plain copies are never split: 5000 bytes exceed a piece but stay one 5.db of the same size.
    QTest::newRow("plain") << qint64(5000) << false << false << QStringList{u"5.db"_s} << QList<qint64>{5000};
    QTest::newRow("plain, prefixed") << qint64(10) << false << true << QStringList{u"5.db"_s}
                                     << QList<qint64>{10};
    // Empty content still takes an IV and one padding block: 32 bytes.
    QTest::newRow("empty") << qint64(0) << true << false << QStringList{u"5.db"_s} << QList<qint64>{32};
    QTest::newRow("15 bytes") << qint64(15) << true << true << QStringList{u"5.db"_s} << QList<qint64>{32};
    // 16 bytes need a further padding block: 16 + 16 + 16 = 48.
    QTest::newRow("16 bytes") << qint64(16) << true << false << QStringList{u"5.db"_s} << QList<qint64>{48};
    QTest::newRow("piece size") << kPiece << true << false << QStringList{u"5.db"_s} << QList<qint64>{full};
    // The single byte beyond the first piece gets its own piece: 16 IV + 1 byte + 15 padding = 32.
    QTest::newRow("piece size + 1") << kPiece + 1 << true << true
                                    << QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s} << QList<qint64>{full, 32};
    QTest::newRow("three pieces") << 3 * kPiece << true << false
                                  << QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s, u"5.dbx.003"_s}
                                  << QList<qint64>{full, full, full};
    // The last piece holds 1000 bytes plus 8 of padding (1008) and a 16-byte IV, which makes 1024.
    QTest::newRow("three pieces and a bit")
        << 3 * kPiece + 1000 << true << true
        << QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s, u"5.dbx.003"_s, u"5.dbx.004"_s}
        << QList<qint64>{full, full, full, 1024};
}

void TestFileMover::movesBySize()
{
    QFETCH(qint64, size);
    QFETCH(bool, encrypt);
    QFETCH(bool, prefixed);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, sizes);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), size, 1);
    const QByteArray original = fileHash(machine.host(kSource));
    // The long-path prefix variant must be accepted as the same source.
    const QString source = prefixed ? QStringLiteral("\\\\?\\") + kSource : kSource;

    engine::FileMover mover(files, settings(encrypt, kPiece));
    QVERIFY(mover.MyMoveFile(source, kVaultFile, engine::LockDirection));
    // A successful lock leaves nothing of the source behind.
    QVERIFY(!mover.sourceLeftBehind());
    QVERIFY(!files.fileExists(kSource));
    const QString vaultHost = machine.host(kVault);
    QCOMPARE(namesIn(vaultHost), names);
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(hostSize(vaultHost + u'/' + names[i]), sizes[i]);
    // Only unencrypted vault files can be compared byte for byte with the original.
    if (!encrypt)
        QCOMPARE(fileHash(vaultHost + QStringLiteral("/5.db")), original);
    QVERIFY(mover.vaultHoldsContent(kVaultFile));

    QVERIFY(mover.MyMoveFile(kVaultFile, source, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
    QCOMPARE(namesIn(vaultHost), QStringList());
    // Unlocking leaves no temporary or extra file in the work folder.
    QCOMPARE(namesIn(machine.host(QStringLiteral("D:\\Work"))), QStringList{u"a.bin"_s});
}

void TestFileMover::movesRealPieceSize()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    // One byte over the built-in piece size gives exactly two pieces, with sizes that follow the
    // same rule as above.
    writePattern(machine.host(kSource), engine::PieceSize + 1, 2);
    const QByteArray original = fileHash(machine.host(kSource));
    engine::FileMover mover(files, settings(true, engine::PieceSize));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    const QString vaultHost = machine.host(kVault);
    QCOMPARE(namesIn(vaultHost), (QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s}));
    QCOMPARE(hostSize(vaultHost + QStringLiteral("/5.dbx.001")), engine::PieceSize + 32);
    QCOMPARE(hostSize(vaultHost + QStringLiteral("/5.dbx.002")), qint64(32));
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
}

void TestFileMover::givesNewInitialisationVectors()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    const QByteArray content = pattern(1000, 3);
    TestMachine::writeFile(machine.host(QStringLiteral("D:\\Work\\a")), content);
    TestMachine::writeFile(machine.host(QStringLiteral("D:\\Work\\b")), content);
    engine::FileMover mover(files, settings(true, kPiece));
    QVERIFY(mover.MyMoveFile(QStringLiteral("D:\\Work\\a"), kVault + QStringLiteral("\\1.db"), 0));
    QVERIFY(mover.MyMoveFile(QStringLiteral("D:\\Work\\b"), kVault + QStringLiteral("\\2.db"), 0));
    const QByteArray first = TestMachine::readFile(machine.host(kVault + QStringLiteral("\\1.db")));
    const QByteArray second = TestMachine::readFile(machine.host(kVault + QStringLiteral("\\2.db")));
    QCOMPARE(first.size(), second.size());
    // The first 16 bytes are the IV; two locks of identical content must get different IVs.
    QVERIFY(first.left(16) != second.left(16));
    // Because the body depends on the IV, identical plaintexts also give different ciphertexts.
    QVERIFY(first.mid(16) != second.mid(16));
    QVERIFY(mover.MyMoveFile(kVault + QStringLiteral("\\1.db"), QStringLiteral("D:\\Work\\a"), 1));
    QVERIFY(mover.MyMoveFile(kVault + QStringLiteral("\\2.db"), QStringLiteral("D:\\Work\\b"), 1));
    QCOMPARE(TestMachine::readFile(machine.host(QStringLiteral("D:\\Work\\a"))), content);
    QCOMPARE(TestMachine::readFile(machine.host(QStringLiteral("D:\\Work\\b"))), content);
}

void TestFileMover::prefersPiecesAtUnlock()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), 2 * kPiece + 7, 4);
    const QByteArray original = fileHash(machine.host(kSource));
    engine::FileMover mover(files, settings(true, kPiece));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // A whole file of the same number, as another run might have left it.
    TestMachine::writeFile(machine.host(kVaultFile), QByteArray(48, 'w'));
    // The pieces win: the restored bytes match the original, and the stray 48-byte whole file
    // stays in the vault untouched.
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
    QCOMPARE(namesIn(machine.host(kVault)), QStringList{u"5.db"_s});
}

void TestFileMover::bringsReadOnlyFilesBackWritable_data()
{
    addModeRows();
}

void TestFileMover::bringsReadOnlyFilesBackWritable()
{
    QFETCH(Mode, mode);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), modeSize(mode), 5);
    // The source is made read-only before locking.
    QVERIFY(files.setAttributes(kSource, platform::attr::ReadOnly));
    QVERIFY(files.attributes(kSource).value() & platform::attr::ReadOnly);
    engine::FileMover mover(files, modeSettings(mode));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QVERIFY(files.fileExists(kSource));
    // After the round trip the read-only flag is cleared in every mode.
    QCOMPARE(files.attributes(kSource).value() & platform::attr::ReadOnly, 0u);
}

void TestFileMover::usesEmptyKey()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    const QByteArray content = pattern(100, 6);
    TestMachine::writeFile(machine.host(kSource), content);
    engine::FileMover mover(files, settings(true, kPiece, QString()));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // The key of an empty text: SHA-256 of 256 zero bytes.
    const QByteArray vault = TestMachine::readFile(machine.host(kVaultFile));
    // The key is derived by hand rather than through deriveContentKey, checking the empty-key case
    // on its own.
    const QByteArray key = engine::ContentCipher::sha256(QByteArray(256, 0));
    engine::ContentCipher cipher(key, vault.left(16), engine::ContentCipher::Direction::Decrypt);
    QByteArray body = vault.mid(16);
    // CFB works in place, so the body is decrypted into its own buffer.
    QVERIFY(cipher.update(body.constData(), body.data(), body.size()));
    // 100 bytes leave 100 % 16 = 4 in the last block, so 12 padding bytes of value 12 follow.
    QCOMPARE(body, content + QByteArray(12, 12));
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(TestMachine::readFile(machine.host(kSource)), content);
}

void TestFileMover::catchesWrongKey_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("encrypted whole") << Mode::Whole;
    QTest::newRow("encrypted pieces") << Mode::Pieces;
}

void TestFileMover::catchesWrongKey()
{
    QFETCH(Mode, mode);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), modeSize(mode), 7);
    const QByteArray original = fileHash(machine.host(kSource));
    engine::FileMover right(files, modeSettings(mode, QStringLiteral("right key")));
    const QString vaultHost = machine.host(kVault);
    // The format has no integrity check: about 1 in 256 contents passes the padding check under
    // another key. Lock again (new initialisation vector) until this one does not.
    QVERIFY(right.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // Relocks at most ten times; a fresh IV gives each attempt a new chance to fail the padding
    // check under the wrong key.
    for (int attempt = 0; attempt < 10 && decryptsUnder(vaultHost, QStringLiteral("wrong key")); ++attempt) {
        QVERIFY(right.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
        QVERIFY(right.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    }
    QVERIFY(!decryptsUnder(vaultHost, QStringLiteral("wrong key")));
    const auto before = snapshot(vaultHost);

    engine::FileMover wrong(files, modeSettings(mode, QStringLiteral("wrong key")));
    // A wrong key is reported by an exception rather than a false return.
    QVERIFY_THROWS_EXCEPTION(engine::UnexpectedFailure,
                             wrong.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    // The refused unlock leaves the vault unchanged and writes nothing, not even a partial file,
    // into the work folder.
    QCOMPARE(snapshot(vaultHost), before);
    QCOMPARE(namesIn(machine.host(QStringLiteral("D:\\Work"))), QStringList());
    try {
        wrong.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection);
    } catch (const engine::UnexpectedFailure& failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("padding")), qPrintable(failure.message()));
    }
    QVERIFY(!wrong.sameContent(kSource, kVaultFile));

    QVERIFY(right.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
}

void TestFileMover::refusesBadVaultFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("length");
    // The sizes 0, 16 and 47 are the same length faults that decryptContent refuses.
    QTest::newRow("empty") << QStringLiteral("5.db") << qsizetype(0);
    QTest::newRow("IV only") << QStringLiteral("5.db") << qsizetype(16);
    QTest::newRow("not a multiple of 16") << QStringLiteral("5.db") << qsizetype(47);
    // 20 bytes are not a whole number of blocks for a first piece either.
    QTest::newRow("short first piece") << QStringLiteral("5.dbx.001") << qsizetype(20);
}

void TestFileMover::refusesBadVaultFile()
{
    QFETCH(QString, name);
    QFETCH(qsizetype, length);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    TestMachine::writeFile(machine.host(kVault + u'\\' + name), QByteArray(length, 'q'));
    // The work folder exists, so the failure cannot come from a missing target folder.
    QVERIFY(files.forceDirs(QStringLiteral("D:\\Work")));
    const auto before = snapshot(machine.host(kVault));
    engine::FileMover mover(files, settings(true, kPiece));
    try {
        mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection);
        // Reached only if the unlock returned without throwing.
        QFAIL("no failure");
    } catch (const engine::UnexpectedFailure& failure) {
        // The failure must name the length as its cause.
        QVERIFY2(failure.message().contains(QStringLiteral("length")), qPrintable(failure.message()));
    }
    QCOMPARE(snapshot(machine.host(kVault)), before);
    QCOMPARE(namesIn(machine.host(QStringLiteral("D:\\Work"))), QStringList());
}

void TestFileMover::neverReplacesExistingTarget_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("inTheWay"); // a vault file name (lock direction), else the target
    QTest::newRow("plain, vault file") << Mode::Off << engine::LockDirection << QStringLiteral("5.db");
    QTest::newRow("whole, vault file") << Mode::Whole << engine::LockDirection << QStringLiteral("5.db");
    QTest::newRow("whole, first piece")
        << Mode::Whole << engine::LockDirection << QStringLiteral("5.dbx.001");
    QTest::newRow("pieces, vault file") << Mode::Pieces << engine::LockDirection << QStringLiteral("5.db");
    QTest::newRow("pieces, first piece")
        << Mode::Pieces << engine::LockDirection << QStringLiteral("5.dbx.001");
    QTest::newRow("plain, target") << Mode::Off << engine::UnlockDirection << QString();
    QTest::newRow("whole, target") << Mode::Whole << engine::UnlockDirection << QString();
    QTest::newRow("pieces, target") << Mode::Pieces << engine::UnlockDirection << QString();
}

void TestFileMover::neverReplacesExistingTarget()
{
    QFETCH(Mode, mode);
    QFETCH(int, direction);
    QFETCH(QString, inTheWay);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), modeSize(mode), 8);
    engine::FileMover mover(files, modeSettings(mode));
    const QByteArray theirs = "someone else's file";
    // For a lock, a foreign file takes a vault name, either the whole-file name or the first
    // piece; both names block the lock in every mode. For an unlock, the content is locked first
    // and a foreign file is put at the target.
    if (direction == engine::LockDirection) {
        TestMachine::writeFile(machine.host(kVault + u'\\' + inTheWay), theirs);
    } else {
        QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
        TestMachine::writeFile(machine.host(kSource), theirs);
    }
    const QString vaultHost = machine.host(kVault);
    const auto vaultBefore = snapshot(vaultHost);
    const QByteArray sourceBefore = fileHash(machine.host(kSource));

    // Clearing the last error lets the check below show that the refusal set one.
    platform::setLastError(0);
    const bool moved = direction == engine::LockDirection ? mover.MyMoveFile(kSource, kVaultFile, direction)
                                                          : mover.MyMoveFile(kVaultFile, kSource, direction);
    QVERIFY(!moved);
    QVERIFY(platform::lastError() != 0);
    // Neither side is touched: vault, target content and the work folder listing stay as they
    // were.
    QCOMPARE(snapshot(vaultHost), vaultBefore);
    QCOMPARE(fileHash(machine.host(kSource)), sourceBefore);
    QCOMPARE(namesIn(machine.host(QStringLiteral("D:\\Work"))), QStringList{u"a.bin"_s});
}

void TestFileMover::keepsPartFilesInTheVault()
{
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), 2 * kPiece, 9);
    const QByteArray original = fileHash(machine.host(kSource));
    // Part files left by a run that died, and a user's own file of such a name.
    TestMachine::writeFile(machine.host(kVaultFile + QStringLiteral("x.001.part")), "left over");
    TestMachine::writeFile(machine.host(kVaultFile + QStringLiteral(".restore.part")), "left over");
    TestMachine::writeFile(machine.host(kSource + QStringLiteral(".part")), "the user's");
    engine::FileMover mover(files, settings(true, kPiece));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // The leftover piece part file is gone after locking, while the restore part file stays until
    // the unlock.
    QCOMPARE(namesIn(machine.host(kVault)),
             (QStringList{u"5.db.restore.part"_s, u"5.dbx.001"_s, u"5.dbx.002"_s}));
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
    QCOMPARE(namesIn(machine.host(kVault)), QStringList());
    // The user's own a.bin.part is left in place with its content intact.
    QCOMPARE(namesIn(machine.host(QStringLiteral("D:\\Work"))), (QStringList{u"a.bin"_s, u"a.bin.part"_s}));
    QCOMPARE(TestMachine::readFile(machine.host(kSource + QStringLiteral(".part"))),
             QByteArray("the user's"));
}

void TestFileMover::removesOrphanPieces_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("lock") << engine::LockDirection;
    QTest::newRow("unlock") << engine::UnlockDirection;
}

void TestFileMover::removesOrphanPieces()
{
    QFETCH(int, direction);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    // Pieces from the second on without a first one: what a run leaves that died while naming them.
    for (const QString& name : {u"5.dbx.002"_s, u"5.dbx.003"_s, u"5.dbx.004"_s})
        TestMachine::writeFile(machine.host(kVault + u'\\' + name), QByteArray(48, 'o'));
    writePattern(machine.host(kSource), 2 * kPiece + 1, 14);
    const QByteArray original = fileHash(machine.host(kSource));
    engine::FileMover mover(files, settings(true, kPiece));
    // Pieces without a first one do not count as vault content.
    QVERIFY(!mover.vaultHoldsContent(kVaultFile));
    if (direction == engine::LockDirection) {
        QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
        // Locking three pieces' worth leaves exactly 001 to 003; the orphan 004 is gone.
        QCOMPARE(namesIn(machine.host(kVault)),
                 (QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s, u"5.dbx.003"_s}));
        QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    } else {
        // The file is back already (the run died after it got its name): nothing to move, and the
        // leftovers go.
        QVERIFY(!mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    }
    QCOMPARE(fileHash(machine.host(kSource)), original);
    QCOMPARE(namesIn(machine.host(kVault)), QStringList());
}

void TestFileMover::keepsOwnerModeAndTime_data()
{
    addModeRows();
}

void TestFileMover::keepsOwnerModeAndTime()
{
    QFETCH(Mode, mode);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), modeSize(mode), 10);
    const qint64 mtime =
        QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC).toSecsSinceEpoch() * 1000000000 + 123456789;
    platform::FileMeta wanted{1234, 5678, 0640, mtime, 0};
    QVERIFY(files.applyFileMeta(kSource, wanted));
    const platform::FileMeta set = files.fileMeta(kSource).value();
    // Skipped when the owner could not be changed; otherwise the owner checks below would fail for
    // reasons unrelated to the mover.
    if (set.owner != wanted.owner)
        QSKIP("files cannot be given away here (not running as root)");

    // Compares owner, group, mode and time of one path with the wanted values.
    const auto same = [&](const QString& path) {
        const platform::FileMeta meta = files.fileMeta(path).value();
        QCOMPARE(meta.owner, wanted.owner);
        QCOMPARE(meta.group, wanted.group);
        QCOMPARE(meta.mode, wanted.mode);
        QCOMPARE(meta.mtimeNs, wanted.mtimeNs);
    };
    engine::FileMover mover(files, modeSettings(mode));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    for (const QString& name : namesIn(machine.host(kVault))) {
        same(kVault + u'\\' + name);
        // A QCOMPARE in the lambda returns only from the lambda, so the loop stops here after the
        // first failure.
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    same(kSource);
}

void TestFileMover::recognisesSameContent_data()
{
    addModeRows();
}

void TestFileMover::recognisesSameContent()
{
    QFETCH(Mode, mode);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    const QByteArray content = pattern(modeSize(mode), 11);
    TestMachine::writeFile(machine.host(kSource), content);
    engine::FileMover mover(files, modeSettings(mode));
    QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));

    // The source was moved into the vault, so a fresh copy is written at its place.
    const QString copy = machine.host(kSource);
    TestMachine::writeFile(copy, content);
    QVERIFY(mover.sameContent(kSource, kVaultFile));
    QByteArray changed = content;
    // Flipping one bit of the last byte must be detected.
    changed[changed.size() - 1] = char(changed.back() ^ 1);
    TestMachine::writeFile(copy, changed);
    QVERIFY(!mover.sameContent(kSource, kVaultFile));
    // A shorter file and, in the next check, a longer one must not match.
    TestMachine::writeFile(copy, content.chopped(1));
    QVERIFY(!mover.sameContent(kSource, kVaultFile));
    TestMachine::writeFile(copy, content + 'x');
    QVERIFY(!mover.sameContent(kSource, kVaultFile));
    // A missing source and a vault number without content both compare as different.
    QVERIFY(!mover.sameContent(QStringLiteral("D:\\Work\\missing"), kVaultFile));
    QVERIFY(!mover.sameContent(kSource, kVault + QStringLiteral("\\6.db")));

    QVERIFY(mover.vaultHoldsContent(kVaultFile));
    // deleteVaultContent removes every vault file of that number, whole or pieces.
    QVERIFY(mover.deleteVaultContent(kVaultFile));
    QVERIFY(!mover.vaultHoldsContent(kVaultFile));
    QCOMPARE(namesIn(machine.host(kVault)), QStringList());
}

void TestFileMover::followsProgramSettings()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    // The free engine::MyMoveFile takes encryption, key and piece size from AppState, so these
    // values must be set before the call.
    s.ContentEncryption = true;
    s.ContentKey = QStringLiteral("program key");
    s.ContentPieceSize = kPiece;
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), kPiece + 1, 12);
    QVERIFY(engine::MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // Two pieces show that ContentPieceSize was used in place of the built-in size.
    QCOMPARE(namesIn(machine.host(kVault)), (QStringList{u"5.dbx.001"_s, u"5.dbx.002"_s}));
    QVERIFY(decryptsUnder(machine.host(kVault), QStringLiteral("program key")));
    QVERIFY(engine::MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QVERIFY(s.files().fileExists(kSource));
}

void TestFileMover::keepsSourceChangedWhileLocking_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("encrypted whole") << Mode::Whole;
    QTest::newRow("encrypted pieces") << Mode::Pieces;
}

void TestFileMover::keepsSourceChangedWhileLocking()
{
    QFETCH(Mode, mode);
    TestMachine machine;
    QVERIFY(engine::PrepareVaultFolder(kVault));
    const QString host = machine.host(kSource);
    writePattern(host, modeSize(mode), 13);
    // Another program appends to the file while its first vault file is being written.
    HookedFileSystem files(machine.state().files(), [&host] {
        QFile file(host);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more");
    });
    engine::FileMover mover(files, modeSettings(mode));
    // The lock reports failure instead of removing a source whose content changed during the
    // write.
    QVERIFY(!mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    // The source keeps its appended bytes.
    QCOMPARE(hostSize(host), modeSize(mode) + 4);
    // No vault file is left behind.
    QCOMPARE(namesIn(machine.host(kVault)), QStringList());
}

QTEST_GUILESS_MAIN(TestFileMover)
#include "tst_filemover.moc"
