// The form of a file's vault content (encrypted or plain) travels with its record: an unlock after
// the content-encryption switch changed (settings.ini lost, or set by hand) brings every file back
// with its own bytes. Encrypted pieces are always decrypted; a record without the form (older
// records, backups) leaves it to the switch.

#include "LockFixture.h"

#include "store/ItemStore.h"

#include <QtTest>

namespace {

constexpr qint64 kPieceSize = 4096;

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + 7);
    return bytes;
}

} // namespace

class TestContentForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchChangedBetweenLockAndUnlock_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("encryptAtLock");
        QTest::addColumn<bool>("pieces");
        QTest::addColumn<bool>("encryptAtUnlock");
        QTest::addColumn<bool>("oldRecord"); // recorded without the form of its content
        const auto row = [](const char* label, bool folder, bool encryptAtLock, bool pieces,
                            bool encryptAtUnlock, bool oldRecord) {
            QTest::newRow(label) << folder << encryptAtLock << pieces << encryptAtUnlock << oldRecord;
        };
        row("encrypted file, switch lost", false, true, false, false, false);
        row("encrypted folder, switch lost", true, true, false, false, false);
        row("encrypted pieces, switch lost", true, true, true, false, false);
        row("encrypted pieces of an older record, switch lost", true, true, true, false, true);
        row("encrypted file in pieces, switch lost", false, true, true, false, false);
        row("plain file, switch turned on", false, false, false, true, false);
        row("plain folder, switch turned on", true, false, false, true, false);
        row("older encrypted record, switch as it was", true, true, false, true, true);
        row("older plain record, switch as it was", false, false, false, false, true);
    }

    void switchChangedBetweenLockAndUnlock()
    {
        QFETCH(bool, folder);
        QFETCH(bool, encryptAtLock);
        QFETCH(bool, pieces);
        QFETCH(bool, encryptAtUnlock);
        QFETCH(bool, oldRecord);
        LockFixture f;
        core::AppState& s = f.machine.state();
        s.ContentPieceSize = kPieceSize;
        const QString root = f.machine.driveHost('D');
        const QByteArray content = pattern(pieces ? 3 * kPieceSize + 5 : 1000);
        const QString item = folder ? QStringLiteral("D:\\Work") : QStringLiteral("D:\\x.bin");
        TestMachine::writeFile(f.machine.host(folder ? QStringLiteral("D:\\Work\\x.bin") : item), content);
        // An empty file beside it is whole in the vault: for an older record the switch decides its
        // form, so it comes back right only as long as the switch is as it was.
        if (folder && !(oldRecord && encryptAtLock != encryptAtUnlock))
            TestMachine::writeFile(root + QStringLiteral("/Work/Sub/empty.txt"), QByteArray());
        const auto before = LockFixture::snapshot(root + (folder ? QStringLiteral("/Work") : QString()));
        f.addItem(item, folder);
        s.ContentEncryption = encryptAtLock;
        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());

        // The form is recorded beside the record: of a file item by its name, of a folder's files
        // once for all of them (the key's default value).
        const QString markerKey =
            folder ? QStringLiteral("Folders\\1\\Encryption") : QStringLiteral("Encryption");
        const QString marker = encryptAtLock ? QStringLiteral("ON") : QStringLiteral("OFF");
        const QString markerName = folder ? QString() : item;
        QCOMPARE(f.storeNames(markerKey), QStringList(markerName));
        QCOMPARE(f.storeValue(markerKey, markerName), marker);
        if (oldRecord) {
            if (folder)
                QVERIFY(s.AppRegistry->deleteKey(s.AppKeyPath() + u'\\' + markerKey));
            else
                QVERIFY(s.AppRegistry->openKey(s.AppKeyPath() + u'\\' + markerKey, false) &&
                        s.AppRegistry->deleteValue(item));
        }

        s.ContentEncryption = encryptAtUnlock;
        f.unlock();
        QVERIFY2(f.machine.dialogs().shown().isEmpty(),
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(LockFixture::snapshot(root + (folder ? QStringLiteral("/Work") : QString())), before);
        QCOMPARE(f.vaultFiles('D'), QStringList());
        // The marker goes with the record.
        QVERIFY(f.storeNames(markerKey).isEmpty());
    }

    void fileAlreadyBackIsComparedInItsOwnForm()
    {
        // A run that died after a file was back, before its vault copy went; the switch has changed
        // since the lock. The copy is recognised as the same content and goes without a question.
        LockFixture f;
        core::AppState& s = f.machine.state();
        const QString file = f.machine.driveHost('D') + QStringLiteral("/y.txt");
        TestMachine::writeFile(file, "same bytes");
        f.addItem(QStringLiteral("D:\\y.txt"), false);
        s.ContentEncryption = true;
        f.lock();
        TestMachine::writeFile(file, "same bytes");
        s.ContentEncryption = false;
        f.unlock();
        QVERIFY2(f.machine.dialogs().shown().isEmpty(),
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        QCOMPARE(f.host.rows[0].status, store::unlockedText());
        QCOMPARE(f.vaultFiles('D'), QStringList());
        QCOMPARE(TestMachine::readFile(file), QByteArrayLiteral("same bytes"));
    }
};

QTEST_GUILESS_MAIN(TestContentForm)
#include "tst_contentform.moc"
