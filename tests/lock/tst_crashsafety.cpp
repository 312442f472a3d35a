// Kills a lock or unlock run at every step of it (a child process, SIGKILL) and proves that the
// program's own unlock then brings every file back with its bytes, owner and mode, that no vault
// file is left without a record, and that no record points at another file's content.

#include "LockFixture.h"

#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RunBase.h"
#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kPieceSize = 4096;
// Kill points per scenario when a run has more steps than this (spread evenly, ends included).
constexpr qint64 kMaxKillPoints = 70;

struct FileState
{
    QByteArray bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    bool operator==(const FileState&) const = default;
};

QMap<QString, FileState> treeState(const QString& root)
{
    QMap<QString, FileState> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        files.insert(QDir(root).relativeFilePath(path),
                     {TestMachine::readFile(path), mode_t(st.st_mode & 07777), st.st_uid, st.st_gid});
    }
    return files;
}

// The tree under test: nested and empty folders, a file in several pieces, a read-only file, a
// private one, one owned by someone else, names with non-ASCII characters and characters Windows
// forbids.
void makeTree(const QString& root, bool large)
{
    TestMachine::writeFile(root + QStringLiteral("/a.txt"), "alpha");
    TestMachine::writeFile(root + QStringLiteral("/Sub/b.txt"), "beta");
    TestMachine::writeFile(root + QStringLiteral("/Sub/Deeper/\u00fcml\u00e4ut \u65e5\u672c.txt"), "unicode");
    TestMachine::writeFile(root + QStringLiteral("/Sub/odd:name?.txt"), "forbidden");
    TestMachine::writeFile(root + QStringLiteral("/ro.txt"), "read only");
    TestMachine::writeFile(root + QStringLiteral("/private.txt"), "private");
    TestMachine::writeFile(root + QStringLiteral("/zero.bin"), QByteArray());
    QDir().mkpath(root + QStringLiteral("/Empty/Nested"));
    if (large) {
        QByteArray big(3 * kPieceSize + 100, '\0');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i % 251);
        TestMachine::writeFile(root + QStringLiteral("/Sub/big.bin"), big);
    }
    ::chmod(QFile::encodeName(root + QStringLiteral("/ro.txt")).constData(), 0444);
    ::chmod(QFile::encodeName(root + QStringLiteral("/private.txt")).constData(), 0600);
    if (::geteuid() == 0)
        (void)::chown(QFile::encodeName(root + QStringLiteral("/Sub/b.txt")).constData(), 4321, 4321);
}

// A file is back when its bytes, owner and group are, and its mode is the old one, or for a
// read-only file that went through the vault, the old one made writable.
bool sameFile(const FileState& now, const FileState& before)
{
    const bool modeOk =
        now.mode == before.mode || ((before.mode & 0222) == 0 && now.mode == (before.mode | 0200));
    return modeOk && now.bytes == before.bytes && now.owner == before.owner && now.group == before.group;
}

bool isVaultFileName(const QString& name)
{
    static const QRegularExpression vaultName(
        QStringLiteral("^[0-9]+\\.(db|dbx\\.[0-9]{3,}|db\\.[0-9]{3,})$"));
    return vaultName.match(name).hasMatch();
}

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

    // Every record whose vault content exists holds the content of its own file.
    static void checkRecords(LockFixture& f, const QMap<QString, FileState>& original, const QString& label)
    {
        core::AppState& s = f.machine.state();
        engine::FileMover mover(s.files(), engine::RunBase::moverSettings(s));
        const auto check = [&](const QString& subKey) {
            for (const QString& file : f.storeNames(subKey)) {
                const QString vault = f.storeValue(subKey, file);
                if (vault.isEmpty() || !mover.vaultHoldsContent(vault))
                    continue;
                const QString rel = QDir(f.machine.driveHost('D') + QStringLiteral("/Item"))
                                        .relativeFilePath(f.machine.host(file));
                const QString probe = QStringLiteral("D:\\probe.tmp");
                TestMachine::writeFile(f.machine.host(probe), original.value(rel).bytes);
                QVERIFY2(mover.sameContent(probe, vault), qPrintable(label + QStringLiteral(": ") + file));
                QFile::remove(f.machine.host(probe));
            }
        };
        for (const QString& key :
             s.platform->registry->subKeys((s.AppKeyPath() + QStringLiteral("\\Folders")).mid(1)))
            check(QStringLiteral("Folders\\") + key + QStringLiteral("\\Files"));
    }

    // Unlocks as a user would: everything checked; when the message advises the ignore toggle, on
    // with it and again.
    static void unlockAsUser(LockFixture& f, const QString& label)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            f.reloadRows();
            f.machine.dialogs().clear();
            f.unlock();
            const QStringList messages = f.machine.dialogs().messages();
            if (messages.isEmpty())
                return;
            QVERIFY2(
                messages.last().contains(QStringLiteral("Enable \"Ignore Failed Files While Unlocking\"")),
                qPrintable(label + QStringLiteral(": unexpected message: ") + messages.last()));
            f.machine.state().IgnoreFailedFiles = true;
        }
        QFAIL(qPrintable(label + QStringLiteral(": the unlock did not complete")));
    }

    static void verifyAllBack(LockFixture& f, const QMap<QString, FileState>& original, const QString& label)
    {
        const QString item = f.machine.driveHost('D') + QStringLiteral("/Item");
        const auto now = treeState(item);
        bool whole = now.size() == original.size();
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (!now.contains(it.key())) {
                qWarning() << label << "missing" << it.key();
                whole = false;
            } else if (!sameFile(now.value(it.key()), it.value())) {
                const FileState& n = now.value(it.key());
                qWarning() << label << "differs" << it.key() << n.bytes.size() << it.value().bytes.size()
                           << Qt::oct << n.mode << it.value().mode << Qt::dec << n.owner << it.value().owner;
                whole = false;
            }
        }
        QVERIFY2(whole, qPrintable(label + QStringLiteral(": the tree did not come back whole")));
        QVERIFY2(QFileInfo(item + QStringLiteral("/Empty/Nested")).isDir(), qPrintable(label));
        for (const QString& name : f.vaultFiles('D'))
            QVERIFY2(!isVaultFileName(name),
                     qPrintable(label + QStringLiteral(": vault file without a record: ") + name));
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
            unlockAsUser(f, label);
            if (QTest::currentTestFailed())
                return;
            verifyAllBack(f, original, label);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A machine with the tree listed (and locked, for the unlock sweep); returns the tree's state.
    static QMap<QString, FileState> prepare(LockFixture& f, const QString& mode, bool encrypt)
    {
        const QString item = f.machine.driveHost('D') + QStringLiteral("/Item");
        makeTree(item, encrypt);
        const auto original = treeState(item);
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
