// The file mover when the file layer fails one call: a piece that cannot be looked at is never taken
// for a missing one, a move back that cannot clear its vault content says so, and no file arrives
// without its owner and mode.

#include "MoverFixture.h"

#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace moverfixture;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kPiece = 4096;
const QString kVault = u"D:\\BRVLNFLDRHD"_s;
const QString kVaultFile = u"D:\\BRVLNFLDRHD\\5.db"_s;
const QString kSource = u"D:\\Work\\a.bin"_s;
const QStringList kPieces = {u"5.dbx.001"_s, u"5.dbx.002"_s, u"5.dbx.003"_s};

QString piece(int k)
{
    return kVault + u'\\' + kPieces.at(k - 1);
}

// A machine with a file locked in three encrypted pieces, and a faulty file layer that fails
// nothing until a test says so.
struct Pieces
{
    TestMachine machine;
    FaultyFileSystem& files = FaultyFileSystem::install(machine.state());
    engine::FileMover mover{files, settings(true, kPiece)};
    QByteArray original;

    Pieces()
    {
        QVERIFY(engine::PrepareVaultFolder(kVault));
        writePattern(machine.host(kSource), 2 * kPiece + 100, 7);
        original = fileHash(machine.host(kSource));
        QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
        QCOMPARE(namesIn(machine.host(kVault)), kPieces);
    }

    // A move back; a failure that ends a run counts as a failed move.
    bool unlock()
    {
        try {
            return mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection);
        } catch (const engine::UnexpectedFailure&) {
            return false;
        }
    }
};

} // namespace

class TestMoverFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pieceThatCannotBeLookedAtNeverCutsTheFile_data();
    void pieceThatCannotBeLookedAtNeverCutsTheFile();
    void piecesThatDoNotGoFailTheMove_data();
    void piecesThatDoNotGoFailTheMove();
    void failedLookIsNeverNoContent_data();
    void failedLookIsNeverNoContent();
    void failedLookNeverClearsPieces();
    void orphansGoOnlyWhenTheFirstPieceIsKnownMissing();
    void noFileArrivesWithoutItsOwnerAndMode_data();
    void noFileArrivesWithoutItsOwnerAndMode();
};

void TestMoverFaults::pieceThatCannotBeLookedAtNeverCutsTheFile_data()
{
    QTest::addColumn<int>("k");
    for (int k = 1; k <= kPieces.size(); ++k)
        QTest::addRow("piece %d", k) << k;
}

// The look at a piece fails (a device error): nothing comes back, every piece stays, and the next
// move back brings the whole file.
void TestMoverFaults::pieceThatCannotBeLookedAtNeverCutsTheFile()
{
    QFETCH(int, k);
    Pieces p;
    const QMap<QString, QByteArray> vault = [&] {
        QMap<QString, QByteArray> hashes;
        for (const QString& name : kPieces)
            hashes.insert(name, fileHash(p.machine.host(kVault) + u'/' + name));
        return hashes;
    }();
    p.files.failOnce("entryKind", piece(k), EIO);
    QVERIFY(!p.unlock());
    QCOMPARE(hostSize(p.machine.host(kSource)), qint64(-1));
    QCOMPARE(namesIn(p.machine.host(kVault)), kPieces);
    for (auto it = vault.cbegin(); it != vault.cend(); ++it)
        QCOMPARE(fileHash(p.machine.host(kVault) + u'/' + it.key()), it.value());
    QVERIFY(p.unlock());
    QCOMPARE(fileHash(p.machine.host(kSource)), p.original);
    QCOMPARE(namesIn(p.machine.host(kVault)), QStringList());
}

void TestMoverFaults::piecesThatDoNotGoFailTheMove_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QStringList>("left");
    // The first piece goes first, then the others from the last one back, up to one that stays.
    QTest::newRow("the first") << 1 << kPieces;
    QTest::newRow("the last") << 3 << kPieces.mid(1);
    QTest::newRow("one between") << 2 << kPieces.mid(1, 1);
}

// The file is back whole, but a piece did not go: the move says it failed (the unlock then finds the
// file back and clears the vault), and what stays is an unbroken run of pieces.
void TestMoverFaults::piecesThatDoNotGoFailTheMove()
{
    QFETCH(int, k);
    QFETCH(QStringList, left);
    Pieces p;
    p.files.failOnce("deleteFile", piece(k), EIO);
    QVERIFY(!p.unlock());
    QCOMPARE(fileHash(p.machine.host(kSource)), p.original);
    QCOMPARE(namesIn(p.machine.host(kVault)), left);
    QCOMPARE(p.mover.vaultHoldsContent(kVaultFile), k == 1);
    QVERIFY(p.mover.deleteVaultContent(kVaultFile));
    QCOMPARE(namesIn(p.machine.host(kVault)), QStringList());
}

void TestMoverFaults::failedLookIsNeverNoContent_data()
{
    QTest::addColumn<QString>("looked");
    QTest::newRow("the whole vault file") << u"D:\\BRVLNFLDRHD\\6.db"_s;
    QTest::newRow("its first piece") << u"D:\\BRVLNFLDRHD\\6.dbx.001"_s;
}

// Number 6 holds nothing; a look at it that fails still counts as content, so that nothing is
// written over or given up on its strength.
void TestMoverFaults::failedLookIsNeverNoContent()
{
    QFETCH(QString, looked);
    Pieces p;
    const QString six = u"D:\\BRVLNFLDRHD\\6.db"_s;
    QVERIFY(!p.mover.vaultHoldsContent(six));
    p.files.failOnce("entryKind", looked, EIO);
    QVERIFY(p.mover.vaultHoldsContent(six));
}

void TestMoverFaults::failedLookNeverClearsPieces()
{
    Pieces p;
    p.files.failOnce("entryKind", piece(1), EIO);
    QVERIFY(!p.mover.deleteVaultContent(kVaultFile));
    QCOMPARE(namesIn(p.machine.host(kVault)), kPieces);
}

// Pieces without a first one are cleared away only when the first one is known to be missing.
void TestMoverFaults::orphansGoOnlyWhenTheFirstPieceIsKnownMissing()
{
    Pieces p;
    QVERIFY(QFile::remove(p.machine.host(piece(1))));
    int looks = 0;
    p.files.setRule([&](const FaultyFileSystem::Call& call) {
        // The move back looks once to choose pieces or a whole file, then again for orphans.
        return QLatin1String(call.function) == QLatin1String("entryKind") && call.path == piece(1) &&
                       ++looks == 2
                   ? EIO
                   : 0;
    });
    QVERIFY(!p.unlock());
    QCOMPARE(looks, 2);
    QCOMPARE(namesIn(p.machine.host(kVault)), kPieces.mid(1));
    p.files.setRule({});
    QVERIFY(!p.unlock()); // nothing to bring back
    QCOMPARE(namesIn(p.machine.host(kVault)), QStringList());
}

void TestMoverFaults::noFileArrivesWithoutItsOwnerAndMode_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("after"); // calls of it that go through first
    const qint64 whole = kPiece - 100;
    const qint64 pieces = 2 * kPiece + 100;
    const QString handle = u"(a handle)"_s;
    QTest::newRow("lock, whole: the vault file takes no meta")
        << true << whole << u"applyFileMetaTo"_s << handle << 0;
    QTest::newRow("lock, pieces: a piece takes no meta")
        << true << pieces << u"applyFileMetaTo"_s << handle << 1;
    QTest::newRow("unlock, whole: the file takes no meta")
        << false << whole << u"applyFileMetaTo"_s << handle << 0;
    QTest::newRow("unlock, whole: the vault file's meta cannot be read")
        << false << whole << u"fileMetaOf"_s << handle << 0;
    QTest::newRow("unlock, pieces: the file takes no meta")
        << false << pieces << u"applyFileMetaTo"_s << handle << 0;
    QTest::newRow("unlock, pieces: the first piece's meta cannot be read")
        << false << pieces << u"fileMeta"_s << piece(1) << 1;
}

// A file written in the vault or back in its place takes its owner and mode, or the move fails and
// leaves the content where it was: no file ever comes back as root's, open only to root.
void TestMoverFaults::noFileArrivesWithoutItsOwnerAndMode()
{
    QFETCH(bool, lock);
    QFETCH(qint64, size);
    QFETCH(QString, function);
    QFETCH(QString, path);
    QFETCH(int, after);
    TestMachine machine;
    FaultyFileSystem& files = FaultyFileSystem::install(machine.state());
    engine::FileMover mover(files, settings(true, kPiece));
    QVERIFY(engine::PrepareVaultFolder(kVault));
    const QString source = machine.host(kSource);
    writePattern(source, size, 3);
    const QByteArray original = fileHash(source);
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(source).constData(), 4321, 4321), 0);
    const auto meta = files.fileMeta(kSource);
    QVERIFY(meta);
    const auto move = [&](bool toVault) {
        try {
            return toVault ? mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection)
                           : mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection);
        } catch (const engine::UnexpectedFailure&) {
            return false;
        }
    };
    if (!lock)
        QVERIFY(move(true));
    const QStringList before = namesIn(machine.host(kVault));

    files.failOnce(qPrintable(function), path, EIO, after);
    QVERIFY(!move(lock));
    // Where the content was, it still is, and nothing half-made is left.
    QCOMPARE(namesIn(machine.host(kVault)), before);
    QCOMPARE(hostSize(source) >= 0, lock);
    if (lock)
        QCOMPARE(fileHash(source), original);

    files.setRule({});
    if (lock)
        QVERIFY(move(true));
    QVERIFY(move(false));
    QCOMPARE(fileHash(source), original);
    const auto back = files.fileMeta(kSource);
    QVERIFY(back);
    QCOMPARE(back->owner, meta->owner);
    QCOMPARE(back->group, meta->group);
    QCOMPARE(back->mode, meta->mode);
}

QTEST_GUILESS_MAIN(TestMoverFaults)
#include "tst_moverfaults.moc"
