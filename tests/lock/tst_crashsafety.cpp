// Kills a lock or unlock run at every step of it (a child process, SIGKILL) and proves that the
// program's own unlock then brings every file back with its bytes, owner and mode, that no vault
// file is left without a record, and that no record points at another file's content.

#include "LockFixture.h"
#include "TreeState.h"

#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

constexpr qint64 kPieceSize = 4096;
// Kill points per scenario when a run has more steps than this (spread evenly, ends included).
constexpr qint64 kMaxKillPoints = 70;

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private:
    // Runs the child; returns its step count when it completed, -1 when it was killed.
    static qint64 runChild(const QString& mode, qint64 killAt, bool encrypt)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lockchild"),
                    {mode, QString::number(killAt), encrypt ? QStringLiteral("1") : QStringLiteral("0"),
                     QString::number(kPieceSize)});
        if (!child.waitForFinished(60000)) {
            child.kill();
            return -2;
        }
        if (child.exitStatus() == QProcess::CrashExit)
            return -1;
        return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLongLong();
    }

    // Every record whose vault content exists holds the content of its own file, and the stored
    // counter is past every number a record names (a later run never hands one out again).
    static void checkRecords(const LockFixture& f, const TreeState& original, const QString& label)
    {
        const QDir item(f.machine.driveHost('D') + QStringLiteral("/Item"));
        const QMap<QString, QString> recorded = f.recordedFiles();
        const qint64 counter = f.storeValue(QString(), QStringLiteral("LockCount")).toLongLong();
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            const qint64 number = it.value().section(u'\\', -1).chopped(3).toLongLong();
            QVERIFY2(number < counter, qPrintable(label + QStringLiteral(": ") + it.value()));
            const QByteArray bytes =
                original.files().value(item.relativeFilePath(f.machine.host(it.key()))).bytes;
            QVERIFY2(f.vaultHolds(it.value(), bytes) || !f.vaultHasContent(it.value()),
                     qPrintable(label + QStringLiteral(": ") + it.key()));
        }
    }

    static void verifyAllBack(LockFixture& f, const TreeState& original, const QString& label)
    {
        const QString item = f.machine.driveHost('D') + QStringLiteral("/Item");
        const QStringList differences = TreeState::of(item).differencesFrom(original, false);
        QVERIFY2(differences.isEmpty(),
                 qPrintable(label + QStringLiteral(": the tree did not come back whole: ") +
                            differences.join(QStringLiteral(", "))));
        QVERIFY2(QFileInfo(item + QStringLiteral("/Empty/Nested")).isDir(), qPrintable(label));
        const QStringList left = f.vaultFilesLeft('D');
        QVERIFY2(left.isEmpty(), qPrintable(label + QStringLiteral(": vault file without a record: ") +
                                            left.join(QStringLiteral(", "))));
        for (const store::ItemRow& row : f.host.rows)
            QVERIFY2(store::isUnlocked(row), qPrintable(label + QStringLiteral(": row still locked")));
    }

    static QList<qint64> killPoints(qint64 steps)
    {
        QList<qint64> points;
        if (steps <= kMaxKillPoints) {
            for (qint64 k = 1; k <= steps; ++k)
                points.append(k);
        } else {
            for (qint64 i = 0; i < kMaxKillPoints; ++i)
                points.append(1 + i * (steps - 1) / (kMaxKillPoints - 1));
        }
        return points;
    }

    void sweep(const QString& mode, bool encrypt)
    {
        qint64 steps = -1;
        {
            LockFixture dry;
            prepare(dry, mode, encrypt);
            steps = runChild(mode, 0, encrypt);
        }
        QVERIFY2(steps > 0, "the run completes when nobody kills it");
        qInfo() << mode << (encrypt ? "encrypted" : "plain") << "steps:" << steps;
        for (qint64 k : killPoints(steps)) {
            const QString label = QStringLiteral("%1 killed at step %2 of %3").arg(mode).arg(k).arg(steps);
            LockFixture f;
            const auto original = prepare(f, mode, encrypt);
            const qint64 result = runChild(mode, k, encrypt);
            QVERIFY2(result == -1, qPrintable(label + QStringLiteral(": the child was not killed")));
            f.reloadRows();
            checkRecords(f, original, label);
            const QString stuck = f.unlockAsUser();
            QVERIFY2(stuck.isEmpty(), qPrintable(label + QStringLiteral(": ") + stuck));
            verifyAllBack(f, original, label);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A machine with the tree listed (and locked, for the unlock sweep); returns the tree's state.
    static TreeState prepare(LockFixture& f, const QString& mode, bool encrypt)
    {
        const QString item = f.machine.driveHost('D') + QStringLiteral("/Item");
        TreeState::make(item, kPieceSize, encrypt);
        const TreeState original = TreeState::of(item);
        f.machine.state().ContentEncryption = encrypt;
        f.machine.state().ContentPieceSize = kPieceSize;
        f.addItem(QStringLiteral("D:\\Item"), true);
        if (mode == QStringLiteral("unlock"))
            f.lock();
        return original;
    }

private Q_SLOTS:
    void killedRuns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("lock, plain") << QStringLiteral("lock") << false;
        QTest::newRow("lock, encrypted in pieces") << QStringLiteral("lock") << true;
        QTest::newRow("unlock, plain") << QStringLiteral("unlock") << false;
        QTest::newRow("unlock, encrypted in pieces") << QStringLiteral("unlock") << true;
    }

    void killedRuns()
    {
        QFETCH(QString, mode);
        QFETCH(bool, encrypt);
        sweep(mode, encrypt);
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
