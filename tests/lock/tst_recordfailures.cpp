// Lock and unlock runs on a store that fails: a record that cannot be written stops the run before
// anything depends on it, a record that cannot be read is never taken for a missing one, and a row
// says "Unlocked" only when its records are gone.

#include "LockFixture.h"

#include "engine/FileMover.h"
#include "store/ItemStore.h"
#include "support/FaultyRegistryStore.h"

#include <QDir>
#include <QtTest>

#include <limits>

namespace {

using Op = FaultyRegistryStore::Op;

// A rule that fails one kind of operation on the keys whose path ends in keyTail (below the
// program's key) and, when name is given, only on that value.
FaultyRegistryStore::Rule failing(Op which, const QString& keyTail, const QString& name = QString())
{
    // The lambda captures which, keyTail and name by value and tests the path with endsWith, so a
    // tail names exactly one key. With "\\Folders" it matches a path ending in Murkvane\Folders
    // but not one ending in Murkvane\Folders\1. An empty keyTail hits only the program's own key.
    // The key and value comparisons ignore case.
    return [=](Op op, const QString& keyPath, const QString& valueName) {
        return op == which && keyPath.endsWith(QStringLiteral("Murkvane") + keyTail, Qt::CaseInsensitive) &&
               (name.isEmpty() || valueName.compare(name, Qt::CaseInsensitive) == 0);
    };
}

// The message of the unexpected failure that ended the lock run; empty when it ended normally.
QString lockFailure(LockFixture& f)
{
    // Only engine::UnexpectedFailure is caught here; any other exception leaves the test function
    // and is reported by QtTest. Because a normal end returns an empty string, every contains()
    // check on the result also fails when the run unexpectedly succeeds.
    try {
        f.lock();
    } catch (const engine::UnexpectedFailure& failure) {
        return failure.message();
    }
    return QString();
}

} // namespace

// Each test builds its items on a LockFixture first and only then installs a FaultyRegistryStore
// on the fixture's state. The rule set afterwards therefore acts only on the lock or unlock that
// follows. The checks then compare the files on the drive, the vault, the stored values and the
// row status.
class TestRecordFailures : public QObject
{
    Q_OBJECT

private:
    // D:\T with a subfolder and files f000.txt ... (count of them), listed and checked.
    static QMap<QString, QByteArray> makeFolder(LockFixture& f, int count)
    {
        // The files are written through the host path of drive D, while the item is added in its
        // Windows form D:\T. The returned snapshot holds count files plus Sub/s.txt, so count 70
        // gives 71 entries.
        const QString root = f.machine.driveHost('D') + QStringLiteral("/T");
        // arg(k, 3, 10, '0') pads the number to three digits, so k = 7 gives f007.txt and k = 999
        // gives f999.txt.
        for (int k = 0; k < count; ++k)
            TestMachine::writeFile(root + QStringLiteral("/f%1.txt").arg(k, 3, 10, QChar(u'0')),
                                   QByteArray::number(k));
        TestMachine::writeFile(root + QStringLiteral("/Sub/s.txt"), "sub");
        f.addItem(QStringLiteral("D:\\T"), true);
        return LockFixture::snapshot(root);
    }

private Q_SLOTS:
    // Each row gives the operation to fail, the key tail and value name it hits, and the text the
    // message must show after the program's key. In that text, \r separates a key path from a
    // value name: "\\Folders\rD:\\T" is the value D:\T under Folders, and "\rDirCount" is DirCount
    // on the program's key itself.
    void lockStopsBeforeTheFolderMoves_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("keyTail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("named"); // what the message names
        const auto row = [](const char* label, Op op, const QString& tail, const QString& name,
                            const QString& named) {
            QTest::newRow(label) << int(op) << tail << name << named;
        };
        row("the item's value", Op::Write, QStringLiteral("\\Folders"), QStringLiteral("D:\\T"),
            QStringLiteral("\\Folders\rD:\\T"));
        row("the record key", Op::Write, QStringLiteral("\\Folders\\1"), QString(),
            QStringLiteral("\\Folders\\1"));
        row("the folder list", Op::Write, QStringLiteral("\\Folders\\1\\Folders"), QString(),
            QStringLiteral("\\Folders\\1\\Folders\rD:\\T\\"));
        row("the folders' owners", Op::Write, QStringLiteral("\\Folders\\1\\FolderMeta"), QString(),
            QStringLiteral("\\Folders\\1\\FolderMeta\rD:\\T\\"));
        row("the files key", Op::Write, QStringLiteral("\\Folders\\1\\Files"), QString(),
            QStringLiteral("\\Folders\\1\\Files"));
        row("the drive identity", Op::Write, QStringLiteral("\\DiskCheck"), QString(),
            QStringLiteral("\\DiskCheck\rD:\\T"));
        // An empty tail with the name DirCount hits only that value on the program's key, not any
        // key below it.
        row("the folder number reservation", Op::Write, QString(), QStringLiteral("DirCount"),
            QStringLiteral("\rDirCount"));
        row("reading the stored folder counter", Op::Read, QString(), QStringLiteral("DirCount"),
            QStringLiteral("\rDirCount"));
        // A read of the Folders\1 key itself fails here, so checking whether record number 1 is
        // taken cannot be answered.
        row("reading whether a record number is taken", Op::Read, QStringLiteral("\\Folders\\1"), QString(),
            QStringLiteral("\\Folders\\1"));
    }

    void lockStopsBeforeTheFolderMoves()
    {
        QFETCH(int, op);
        QFETCH(QString, keyTail);
        QFETCH(QString, name);
        QFETCH(QString, named);
        LockFixture f;
        const auto before = makeFolder(f, 3);
        // The store is installed after makeFolder, so adding the item and snapshotting the tree
        // are not subject to the rule.
        auto faulty = FaultyRegistryStore::install(f.machine.state());
        faulty->setRule(failing(Op(op), keyTail, name));

        const QString message = lockFailure(f);
        // The message must name the full key HKLM\Software\BREVLON\Murkvane followed by the row's
        // named text, and it must carry the error the faulty store injected.
        QVERIFY2(message.contains(QStringLiteral("HKLM\\Software\\BREVLON\\Murkvane") + named),
                 qPrintable(message));
        QVERIFY2(message.contains(FaultyRegistryStore::InjectedError), qPrintable(message));
        // The opening phrase depends on the failed operation: writes and reads are reported with
        // different prefixes.
        QVERIFY(message.startsWith(Op(op) == Op::Write ? QStringLiteral("The records could not be written:")
                                                       : QStringLiteral("The records could not be read:")));
        // Nothing may have moved: the tree matches its snapshot, the row is still unlocked, no
        // item value was stored, and drive D's vault is empty.
        QCOMPARE(LockFixture::snapshot(f.machine.driveHost('D') + QStringLiteral("/T")), before);
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\T")), QString());
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void lockStopsBeforeTheFileMoves_data()
    {
        QTest::addColumn<QString>("keyTail");
        QTest::addColumn<QString>("name");
        // Every row here fails a write. Both the file record and the drive identity are keyed by
        // the value D:\x.txt, while the reservation is LockCount on the program's key.
        QTest::newRow("its record") << QStringLiteral("\\Files") << QStringLiteral("D:\\x.txt");
        QTest::newRow("the drive identity") << QStringLiteral("\\DiskCheck") << QStringLiteral("D:\\x.txt");
        QTest::newRow("the number reservation") << QString() << QStringLiteral("LockCount");
    }

    void lockStopsBeforeTheFileMoves()
    {
        QFETCH(QString, keyTail);
        QFETCH(QString, name);
        LockFixture f;
        const QString file = f.machine.driveHost('D') + QStringLiteral("/x.txt");
        TestMachine::writeFile(file, "x");
        f.addItem(QStringLiteral("D:\\x.txt"), false);
        FaultyRegistryStore::install(f.machine.state())->setRule(failing(Op::Write, keyTail, name));

        // Only the injected error is checked here, not the message prefix or key. The file must
        // still hold "x" at its place.
        QVERIFY(lockFailure(f).contains(FaultyRegistryStore::InjectedError));
        QCOMPARE(TestMachine::readFile(file), QByteArrayLiteral("x"));
        QCOMPARE(f.storeValue(QStringLiteral("Files"), QStringLiteral("D:\\x.txt")), QString());
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void laterBatchThatCannotBeRecordedStaysInPlace()
    {
        LockFixture f;
        const auto before = makeFolder(f, 70);
        auto faulty = FaultyRegistryStore::install(f.machine.state());
        // The first batch of 64 file records is written, the second is not.
        int fileRecords = 0;
        // The counter increments only when the earlier conditions hold, because && short-circuits.
        // Reads and writes without a value name are therefore not counted, and the 65th named
        // write under Folders\1\Files is the first to fail. This endsWith is case-sensitive,
        // unlike failing().
        faulty->setRule([&](Op op, const QString& keyPath, const QString& name) {
            return op == Op::Write && keyPath.endsWith(QStringLiteral("\\Folders\\1\\Files")) &&
                   !name.isEmpty() && ++fileRecords > 64;
        });
        QVERIFY(lockFailure(f).contains(QStringLiteral("\\Folders\\1\\Files\r")));

        // The first batch is in the vault and recorded; nothing of the failed batch moved.
        const QString root = f.machine.driveHost('D') + QStringLiteral("/T");
        // Of the 71 snapshot entries, the 64 in the recorded first batch left the tree, so 7
        // remain. Each recorded name must no longer exist at its host path.
        QCOMPARE(LockFixture::snapshot(root).size(), before.size() - 64);
        QCOMPARE(f.vaultFiles('D').size(), 64);
        QCOMPARE(f.storeNames(QStringLiteral("Folders\\1\\Files")).size(), 64);
        for (const QString& recorded : f.storeNames(QStringLiteral("Folders\\1\\Files")))
            QVERIFY2(!QFileInfo::exists(f.machine.host(recorded)), qPrintable(recorded));
        QCOMPARE(f.host.rows[0].status, store::lockedText()); // as its records say
        QVERIFY(QFileInfo::exists(root));

        // Once the store takes writes again, the unlock brings the first batch back beside the rest.
        faulty->setRule({});
        f.unlock();
        QVERIFY2(f.machine.dialogs().shown().isEmpty(),
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        // The unlock must show no dialog and must restore the tree byte for byte, including the 64
        // files that came back from the vault.
        QCOMPARE(LockFixture::snapshot(root), before);
    }

    void recordsAreDurableBeforeTheirFilesMove()
    {
        // A large tree: every record is written while its file is still in place, and the batches
        // grow, so that the tree takes few durable steps (64, 128, 256, 512, then the rest).
        LockFixture f;
        makeFolder(f, 1000);
        auto faulty = FaultyRegistryStore::install(f.machine.state());
        int steps = 0;
        QStringList movedFirst;
        // The step rule sees a whole write call with its list of names. For each name, it checks
        // whether the file still exists on the host at the moment its record is written; a missing
        // file means it moved before being recorded. The rule always returns false, so it never
        // fails a call.
        faulty->setStepRule([&](const FaultyRegistryStore::Call& call) {
            if (call.op != Op::Write || !call.keyPath.endsWith(QStringLiteral("\\Folders\\1\\Files")) ||
                call.names.isEmpty())
                return false;
            ++steps;
            for (const QString& name : call.names) {
                if (!QFileInfo::exists(f.machine.host(name)))
                    movedFirst.append(name);
            }
            return false;
        });
        f.lock();
        QVERIFY2(movedFirst.isEmpty(), qPrintable(movedFirst.join(u' ')));
        QCOMPARE(f.vaultFiles('D').size(), 1001);
        // There are 1000 files plus Sub/s.txt, 1001 in all. Batches of 64 + 128 + 256 + 512 cover
        // 960 files, and the remaining 41 make the fifth step.
        QCOMPARE(steps, 5);
    }

    void countersThatCannotBeStoredAtTheEnd()
    {
        LockFixture f;
        TestMachine::writeFile(f.machine.driveHost('D') + QStringLiteral("/x.txt"), "x");
        f.addItem(QStringLiteral("D:\\x.txt"), false);
        auto faulty = FaultyRegistryStore::install(f.machine.state());
        // The reservation goes through; the counters of the end steps do not.
        int lockCountWrites = 0;
        // Here the first LockCount write, the reservation, is allowed through, and every LockCount
        // write after it fails.
        faulty->setRule([&](Op op, const QString&, const QString& name) {
            return op == Op::Write && name == QStringLiteral("LockCount") && ++lockCountWrites > 1;
        });
        QVERIFY(lockFailure(f).contains(QStringLiteral("LockCount")));
        // The file is locked; the stored counter is past its number, so it is never handed out again.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        // The record keeps the vault path the lock wrote, numbered 1. The stored counter above 1
        // shows that number is already used up.
        QCOMPARE(f.storeValue(QStringLiteral("Files"), QStringLiteral("D:\\x.txt")),
                 QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
        QVERIFY(f.storeValue(QString(), QStringLiteral("LockCount")).toLongLong() > 1);
    }

    void countersOutOfRangeStopBeforeANumberIsUsed_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("stored"); // in the store (read when numbers are reserved) or in memory
        QTest::addColumn<QString>("text");
        // max is qint64's largest value. nearLimit sits 10 below ItemStore::CounterLimit, so
        // reserving a block of numbers from it goes past the limit even though the value itself is
        // in range.
        const QString max = QString::number(std::numeric_limits<qint64>::max());
        const QString nearLimit = QString::number(store::ItemStore::CounterLimit - 10);
        QTest::newRow("file number at the 64-bit limit") << false << "LockCount" << false << max;
        QTest::newRow("folder number at the 64-bit limit") << true << "DirCount" << false << max;
        QTest::newRow("negative file number") << false << "LockCount" << false << "-1";
        QTest::newRow("stored file number at the 64-bit limit") << false << "LockCount" << true << max;
        // Twenty digits exceed the largest qint64, so this text cannot be held by the in-memory
        // counter at all.
        QTest::newRow("stored folder number beyond 64 bits")
            << true << "DirCount" << true << "99999999999999999999";
        QTest::newRow("stored negative folder number") << true << "DirCount" << true << "-3";
        QTest::newRow("stored file number whose block passes the limit")
            << false << "LockCount" << true << nearLimit;
    }

    void countersOutOfRangeStopBeforeANumberIsUsed()
    {
        QFETCH(bool, folder);
        QFETCH(QString, counter);
        QFETCH(bool, stored);
        QFETCH(QString, text);
        LockFixture f;
        const auto before = makeFolder(f, 2);
        TestMachine::writeFile(f.machine.driveHost('D') + QStringLiteral("/x.txt"), "x");
        // For the file cases the rows are cleared and only D:\x.txt is added, so only the file
        // counter is used. The folder D:\T is still created and must stay untouched.
        if (!folder) {
            f.host.rows.clear();
            f.addItem(QStringLiteral("D:\\x.txt"), false);
        }
        core::AppState& s = f.machine.state();
        if (stored) {
            // Written after the program read its counters (by hand, or by a damaged store).
            s.AppRegistry->openKey(s.AppKeyPath(), true);
            s.AppRegistry->writeString(counter, text);
        } else {
            (counter == QStringLiteral("LockCount") ? s.LockCounter : s.DirCounter) = text.toLongLong();
        }

        // The run ends before a number is used, and says which counter and what it holds.
        const QString message = lockFailure(f);
        QVERIFY2(message.startsWith(QStringLiteral("A counter of the records is out of range:\r") + counter +
                                    QStringLiteral(" = ")),
                 qPrintable(message));
        // A stored value must appear in the message as its raw text, because a value like
        // "99999999999999999999" does not survive toLongLong. An in-memory value is compared
        // through its parsed number.
        QVERIFY2(message.contains(stored ? text : QString::number(text.toLongLong())), qPrintable(message));
        QCOMPARE(f.vaultFiles('D'), QStringList());
        QCOMPARE(LockFixture::snapshot(f.machine.driveHost('D') + QStringLiteral("/T")), before);
        QCOMPARE(TestMachine::readFile(f.machine.driveHost('D') + QStringLiteral("/x.txt")),
                 QByteArrayLiteral("x"));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        // A stored out-of-range counter must be left exactly as written.
        if (stored)
            QCOMPARE(f.storeValue(QString(), counter), text);
    }

    void unlockKeepsTheRowLockedWhenRecordsCannotBeRead_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("keyTail");
        QTest::addColumn<QString>("name");
        const auto row = [](const char* label, bool folder, Op op, const QString& tail, const QString& name) {
            QTest::newRow(label) << folder << int(op) << tail << name;
        };
        // The first six rows fail reads of the records the unlock needs. The last three fail the
        // writes that clear an item's value or delete its record key.
        row("the drive identity", true, Op::Read, QStringLiteral("\\DiskCheck"), QString());
        row("the folder item's value", true, Op::Read, QStringLiteral("\\Folders"), QStringLiteral("D:\\T"));
        row("the folder list", true, Op::Read, QStringLiteral("\\Folders\\1\\Folders"), QString());
        row("the folders' owners", true, Op::Read, QStringLiteral("\\Folders\\1\\FolderMeta"), QString());
        row("the file records", true, Op::Read, QStringLiteral("\\Folders\\1\\Files"), QString());
        row("the file item's value", false, Op::Read, QStringLiteral("\\Files"), QStringLiteral("D:\\x.txt"));
        row("the folder item's value cannot be cleared", true, Op::Write, QStringLiteral("\\Folders"),
            QStringLiteral("D:\\T"));
        row("the record key cannot be deleted", true, Op::Write, QStringLiteral("\\Folders\\1"), QString());
        row("the file item's value cannot be cleared", false, Op::Write, QStringLiteral("\\Files"),
            QStringLiteral("D:\\x.txt"));
    }

    void unlockKeepsTheRowLockedWhenRecordsCannotBeRead()
    {
        QFETCH(bool, folder);
        QFETCH(int, op);
        QFETCH(QString, keyTail);
        QFETCH(QString, name);
        LockFixture f;
        const QString item = folder ? QStringLiteral("D:\\T") : QStringLiteral("D:\\x.txt");
        const QString subKey = folder ? QStringLiteral("Folders") : QStringLiteral("Files");
        // makeFolder adds the folder item itself, while the file case writes x.txt and then adds
        // it separately.
        if (folder)
            makeFolder(f, 2);
        else
            TestMachine::writeFile(f.machine.driveHost('D') + QStringLiteral("/x.txt"), "x");
        if (!folder)
            f.addItem(item, false);
        // The lock runs before any fault is installed. It must leave the row locked, and its
        // stored value is kept to show the failed unlock changed nothing.
        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        const QString recorded = f.storeValue(subKey, item);
        auto faulty = FaultyRegistryStore::install(f.machine.state());
        faulty->setRule(failing(Op(op), keyTail, name));

        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        // Exactly one dialog, captioned UNLOCK ERROR, must appear, with its prefix chosen by the
        // failed operation as in the lock tests.
        QCOMPARE(f.machine.dialogs().shown().size(), 1);
        QCOMPARE(f.machine.dialogs().shown().first().caption, QStringLiteral("UNLOCK ERROR"));
        const QString message = f.machine.dialogs().messages().first();
        QVERIFY2(message.startsWith(Op(op) == Op::Write ? QStringLiteral("The records could not be written:")
                                                        : QStringLiteral("The records could not be read:")),
                 qPrintable(message));
        QVERIFY2(message.contains(FaultyRegistryStore::InjectedError), qPrintable(message));
        // The records are as they were: a failed step changes none of them. Once the store answers
        // again, the item comes back (what came back already fails, as the message then advises).
        faulty->setRule({});
        QCOMPARE(f.storeValue(subKey, item), recorded);
        if (folder)
            QVERIFY(f.storeKeyExists(QStringLiteral("Folders\\1\\Files")));
        // The flag is set on the shared state before the second unlock runs.
        f.machine.state().IgnoreFailedFiles = true;
        f.unlock();
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(f.storeValue(subKey, item), QString());
        // The successful unlock clears the item value, deletes the whole Folders\1 key and empties
        // the vault.
        QVERIFY(!f.storeKeyExists(QStringLiteral("Folders\\1")));
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void unlockWithTheRecordKeyGone_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("the whole record") << QStringLiteral("Folders\\1");
        QTest::newRow("its file list") << QStringLiteral("Folders\\1\\Files");
        QTest::newRow("its folder list") << QStringLiteral("Folders\\1\\Folders");
    }

    void unlockWithTheRecordKeyGone()
    {
        QFETCH(QString, gone);
        LockFixture f;
        makeFolder(f, 2);
        f.lock();
        core::AppState& s = f.machine.state();
        // The QVERIFY makes sure the key was really deleted, so the unlock meets a record whose
        // key or list is gone, not one that is merely empty.
        QVERIFY(s.AppRegistry->deleteKey(s.AppKeyPath() + u'\\' + gone));
        f.unlock();
        // Nothing could be brought back: the row stays locked and says why.
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QVERIFY2(f.machine.dialogs().messages().value(0).contains(QStringLiteral("The record is missing.")),
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        // The item's value still holds the record number 1, the same number as the key Folders\1,
        // so the item stays recorded as locked.
        QCOMPARE(f.storeValue(QStringLiteral("Folders"), QStringLiteral("D:\\T")), QStringLiteral("1"));
    }
};

// The tests run without a GUI application object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecordFailures)
#include "tst_recordfailures.moc"
