/*
 * Kills a child process partway through a single move of a 128 MiB file, then checks that what it
 * left never passes for finished content and that a later move still completes. Each row gives a
 * direction and a piece size. For an unlock, the file is first locked in this process so that the
 * child has vault content to bring back. The test starts the helper program and polls the vault
 * folder until a part file of at least 2 MiB shows, then kills the child. It then inspects the
 * source, the vault and the work folder. Finally it reruns the move in this process and compares
 * the file's hash with the first one.
 */
#include "MoverFixture.h"

#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

using namespace moverfixture;

namespace {

const QString kVault = QStringLiteral("D:\\BRVLNFLDRHD");
const QString kVaultFile = QStringLiteral("D:\\BRVLNFLDRHD\\5.db");
const QString kSource = QStringLiteral("D:\\Work\\big.bin");
const QString kKey = QStringLiteral("kill test key");
constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kSize = 128 * kMiB;

// Waits until a part file of at least minSize bytes shows in the host folder: the child is then
// in the middle of its stream. False when the child ended first or nothing showed in time.
bool waitForPartFile(QProcess& child, const QString& hostFolder, qint64 minSize)
{
    QElapsedTimer timer;
    timer.start();
    // The poll gives up after 120000 ms, or as soon as the child has exited by itself.
    while (timer.elapsed() < 120000 && child.state() != QProcess::NotRunning) {
        // Hidden is included so that entries a plain listing would skip are still seen.
        const QFileInfoList entries = QDir(hostFolder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            // Requiring minSize bytes means the child is well into its stream and not merely
            // opening the file.
            if (entry.fileName().endsWith(QStringLiteral(".part")) && entry.size() >= minSize)
                return true;
        }
        // A 200 microsecond pause between listings keeps the poll tight enough to catch the child
        // before it finishes.
        QThread::usleep(200);
    }
    return false;
}

// Also true for an empty folder, since std::all_of holds on an empty range.
bool onlyPartFiles(const QString& hostFolder)
{
    const QStringList names = namesIn(hostFolder);
    return std::all_of(names.cbegin(), names.cend(),
                       [](const QString& n) { return n.endsWith(QStringLiteral(".part")); });
}

} // namespace

class TestMoverKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsContentWhenKilled_data();
    void keepsContentWhenKilled();
};

void TestMoverKill::keepsContentWhenKilled_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("pieceSize");
    QTest::newRow("encrypting into pieces") << engine::LockDirection << 8 * kMiB;
    QTest::newRow("encrypting whole") << engine::LockDirection << engine::PieceSize * 4;
    QTest::newRow("decrypting pieces") << engine::UnlockDirection << 8 * kMiB;
    QTest::newRow("decrypting whole") << engine::UnlockDirection << engine::PieceSize * 4;
}

void TestMoverKill::keepsContentWhenKilled()
{
    QFETCH(int, direction);
    QFETCH(qint64, pieceSize);
    TestMachine machine;
    platform::FileSystem& files = machine.state().files();
    QVERIFY(engine::PrepareVaultFolder(kVault));
    writePattern(machine.host(kSource), kSize, 21);
    const QByteArray original = fileHash(machine.host(kSource));
    engine::FileMover mover(files, settings(true, pieceSize, kKey));
    const QString vaultHost = machine.host(kVault);
    const QString workHost = machine.host(QStringLiteral("D:\\Work"));
    const bool locking = direction == engine::LockDirection;
    // The vault names are recorded only after this lock, so vaultBefore is what the killed unlock
    // must leave untouched.
    if (!locking)
        QVERIFY(mover.MyMoveFile(kSource, kVaultFile, engine::LockDirection));
    const QStringList vaultBefore = namesIn(vaultHost);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Arguments are the mode, the direction, the source, the destination, "1", the piece size and
    // the key.
    child.start(QStringLiteral(ENGINE_MOVER_CHILD),
                {QStringLiteral("move"), locking ? QStringLiteral("lock") : QStringLiteral("unlock"),
                 locking ? kSource : kVaultFile, locking ? kVaultFile : kSource, QStringLiteral("1"),
                 QString::number(pieceSize), kKey});
    QVERIFY(child.waitForStarted());
    // The vault folder is watched in both directions, so the unlock too must write its part file
    // there and not in the work folder.
    const bool midway = waitForPartFile(child, vaultHost, 2 * kMiB);
    child.kill();
    child.waitForFinished();
    // The check comes after kill and waitForFinished, so a failed verify never leaves the child
    // running.
    QVERIFY2(midway, "the child ended before it could be killed halfway");

    if (locking) {
        // The source is whole, and no vault file has its final name.
        QCOMPARE(fileHash(machine.host(kSource)), original);
        QVERIFY2(onlyPartFiles(vaultHost), qPrintable(namesIn(vaultHost).join(u' ')));
        // Number 5 staying free shows that neither 5.db nor a first piece exists under its final
        // name; part files do not count.
        qint64 counter = 5;
        engine::FindFreeVaultNumber(kVault, counter);
        QCOMPARE(counter, qint64(5));
    } else {
        // The vault content is untouched, and nothing of the file is in the user's folder yet.
        QVERIFY(!files.fileExists(kSource));
        QCOMPARE(namesIn(workHost), QStringList());
        QStringList vaultNow = namesIn(vaultHost);
        // Part files left by the killed child are dropped before the comparison; every other name
        // must match.
        vaultNow.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".part")); });
        QCOMPARE(vaultNow, vaultBefore);
        QVERIFY(mover.vaultHoldsContent(kVaultFile));
    }

    // A later run completes the move, past what the killed one left behind.
    QVERIFY(mover.MyMoveFile(locking ? kSource : kVaultFile, locking ? kVaultFile : kSource, direction));
    // A lock is proven whole only by unlocking it again and comparing the hash below.
    if (locking)
        QVERIFY(mover.MyMoveFile(kVaultFile, kSource, engine::UnlockDirection));
    QCOMPARE(fileHash(machine.host(kSource)), original);
}

QTEST_GUILESS_MAIN(TestMoverKill)
#include "tst_moverkill.moc"
