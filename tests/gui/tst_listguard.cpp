// What keeps the list and the records in step when something goes wrong: a read-only window over
// records that could not be read, one add or run at a time, and names that differ only in case.

#include "ListFormFixture.h"

#include "engine/RunThread.h"
#include "platform/RegistryStore.h"
#include "store/ItemStore.h"
#include "support/FaultyRegistryStore.h"

#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {
const char* const kRecordCommands[] = {
    "AddFile1",        "AddFolder1",      "AddFiles1",   "AddFilesinFolders1", "AddFolders1",
    "AddSubfolders1",  "ToolButton3",     "ToolButton4", "ToolButton8",        "Lock1",
    "Unlock1",         "ToolButton1",     "ToolButton2", "LockSelected1",      "UnlockSelected1",
    "DeleteSelected1", "DeleteSelected2", "DeleteAll1"};

QStringList disabledRecordCommands(ListFormFixture& f)
{
    QStringList disabled;
    for (const char* name : kRecordCommands) {
        if (!f.action(name)->isEnabled())
            disabled.append(QString::fromLatin1(name));
    }
    return disabled;
}

QStringList allRecordCommands()
{
    QStringList all;
    for (const char* name : kRecordCommands)
        all.append(QString::fromLatin1(name));
    return all;
}
} // namespace

class TestListGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readOnlyWindow_data();
    void readOnlyWindow();
    void oneAddOrRunAtATime();
    void deleteKeepsOtherItemsRecords_data();
    void deleteKeepsOtherItemsRecords();
};

void TestListGuard::readOnlyWindow_data()
{
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QString>("lockCount");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Files unreadable")
        << QStringList{QStringLiteral("Files")} << QStringLiteral("4") << FaultyRegistryStore::InjectedError
        << QStringList{QStringLiteral("D:\\b")};
    QTest::newRow("private key unreadable") << QStringList{QStringLiteral("Private128")}
                                            << QStringLiteral("4") << FaultyRegistryStore::InjectedError
                                            << QStringList{QStringLiteral("D:\\a"), QStringLiteral("D:\\b")};
    QTest::newRow("counter out of range") << QStringList() << QStringLiteral("9223372036854775807")
                                          << QStringLiteral("LockCount = 9223372036854775807")
                                          << QStringList{QStringLiteral("D:\\a"), QStringLiteral("D:\\b")};
}

// Records that could not be read leave a window that shows what it could read and changes nothing:
// no add, lock, unlock or delete, no settings whose rule depends on what is locked, no backup at
// exit; the user is told once why, and how to repair the records.
void TestListGuard::readOnlyWindow()
{
    QFETCH(QStringList, unreadable);
    QFETCH(QString, lockCount);
    QFETCH(QString, detail);
    QFETCH(QStringList, rows);
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\a")), "a");
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QString());
    f.writeValue(store::keys::Folders, QStringLiteral("D:\\b"), QStringLiteral("3"));
    f.writeValue(QString(), store::keys::LockCount, lockCount);
    f.state().AppRegistry->openKey(f.state().AppKeyPath(), false);
    f.state().AppRegistry->writeString(QStringLiteral("Private128"), QStringLiteral("x"));
    FaultyRegistryStore::install(f.state())->failReadsOf(unreadable);

    TListForm& w = f.window();
    QCOMPARE(f.paths(), rows);
    QVERIFY(f.state().recordsReadOnly());
    const QStringList messages = f.dialogs().messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("The program's records could not be read.\r") + detail),
             qPrintable(messages[0]));
    QVERIFY(messages[0].contains(QStringLiteral(
        "\r\rNothing can be locked, unlocked, added or deleted until they are repaired.\r\r")));
    QVERIFY(messages[0].contains(QStringLiteral("murkvane-reg")));
    QVERIFY(messages[0].contains(QStringLiteral("(.bak)")));
    QCOMPARE(f.dialogs().shown().at(0).caption, QStringLiteral("ERROR"));

    QCOMPARE(disabledRecordCommands(f), allRecordCommands());
    for (const char* name : {"ContentEncryption1", "ChangePrivateKey1", "ChangeLoginPassword1"})
        QVERIFY2(!f.action(name)->isEnabled(), name);
    // A run stays disabled after a run's end restores the window, and the commands refuse anyway.
    w.runStarted();
    w.runEnded(QStringLiteral("done"));
    QCOMPARE(disabledRecordCommands(f), allRecordCommands());
    // The commands refuse by themselves too (a shortcut, a key, an action enabled by mistake).
    for (const char* name : {"ToolButton1", "ToolButton2", "DeleteAll1"}) {
        f.action(name)->setEnabled(true);
        f.trigger(name);
    }
    QVERIFY(!engine::RunThread::running());
    f.selectRows({0});
    QTest::keyClick(w.findChild<QTableView*>(QStringLiteral("ListView1")), Qt::Key_Delete);
    QCOMPARE(f.paths(), rows);
    QVERIFY(!w.dropPaths({f.machine.host(QStringLiteral("D:\\a"))}));
    QCOMPARE(f.paths(), rows);
    QCOMPARE(f.dialogs().messages().size(), 1);
}

// While an add walks a folder (the window repaints and takes input meanwhile), no other add, lock,
// unlock or delete starts; they are all there again when it has ended.
void TestListGuard::oneAddOrRunAtATime()
{
    ListFormFixture f;
    ListFormFixture::makeFiles(f.machine.host(QStringLiteral("D:\\many")), 5);
    f.writeValue(store::keys::Files, QStringLiteral("D:\\kept"), QString());
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\kept")), "k");
    TListForm& w = f.window();
    QStringList disabledDuringWalk;
    bool ran = false;
    QTimer::singleShot(0, &w, [&] {
        disabledDuringWalk = disabledRecordCommands(f);
        for (const char* name : {"ToolButton1", "DeleteAll1"}) {
            f.action(name)->setEnabled(true);
            f.trigger(name);
        }
        ran = engine::RunThread::running();
    });
    w.KlasordekiDosyalarEkle1(QStringLiteral("D:\\many"));
    QCOMPARE(disabledDuringWalk, allRecordCommands());
    QVERIFY(!ran);
    QCOMPARE(f.model().rowCount(), 6);
    QCOMPARE(f.model().row(0).status, QStringLiteral("Unlocked"));
    QCOMPARE(disabledRecordCommands(f), QStringList());
}

void TestListGuard::deleteKeepsOtherItemsRecords_data()
{
    QTest::addColumn<QString>("held");     // the name the store holds
    QTest::addColumn<QString>("heldData"); // its data
    QTest::addColumn<bool>("rowGoes");
    QTest::addColumn<bool>("recordGoes");
    QTest::newRow("own record") << QStringLiteral("D:\\a") << QString() << true << true;
    QTest::newRow("locked by another copy")
        << QStringLiteral("D:\\a") << QStringLiteral("D:\\BRVLNFLDRHD\\9.db") << false << false;
    QTest::newRow("record of another letter case, no row of its own")
        << QStringLiteral("D:\\A") << QString() << true << true;
}

// The store matches names without regard to case: deleting a row never deletes a record that
// another item owns or that the store holds as locked.
void TestListGuard::deleteKeepsOtherItemsRecords()
{
    QFETCH(QString, held);
    QFETCH(QString, heldData);
    QFETCH(bool, rowGoes);
    QFETCH(bool, recordGoes);
    ListFormFixture f;
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QString());
    // A locked folder of the same name keeps its drive identity.
    f.writeValue(store::keys::Folders, QStringLiteral("D:\\A"), QStringLiteral("2"));
    f.writeValue(store::keys::DiskCheck, QStringLiteral("D:\\A"), QStringLiteral("0A1B-2C3D"));
    f.window();
    // Another copy of the program changed the record meanwhile.
    platform::RegistryStore& store = *f.state().platform->registry;
    const QString files = f.state().AppKeyPath().mid(1) + QStringLiteral("\\Files");
    QVERIFY(store.deleteValue(files, QStringLiteral("D:\\a")));
    QVERIFY(store.setValue(files, {held, platform::RegType::String, heldData.toUtf8()}));

    f.trigger("DeleteAll1");
    QCOMPARE(f.paths(), rowGoes ? QStringList{QStringLiteral("D:\\A")}
                                : (QStringList{QStringLiteral("D:\\a"), QStringLiteral("D:\\A")}));
    QCOMPARE(store.value(files, held).has_value(), !recordGoes);
    // The locked folder stays, told once (a record held as locked counts as locked).
    QCOMPARE(f.dialogs().messages(), QStringList{QStringLiteral("Locked files cannot be deleted!")});
    QVERIFY(
        store.value(f.state().AppKeyPath().mid(1) + QStringLiteral("\\DiskCheck"), QStringLiteral("D:\\A")));
    QVERIFY(
        store.value(f.state().AppKeyPath().mid(1) + QStringLiteral("\\Folders"), QStringLiteral("D:\\A")));
}

QTEST_MAIN(TestListGuard)
#include "tst_listguard.moc"
