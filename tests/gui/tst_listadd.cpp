// Adding items to the main window: every way a path arrives, the refusals, duplicates and the
// large-folder message.

#include "ListFormFixture.h"

#include "core/SystemBeep.h"
#include "engine/RunThread.h"
#include "list/AddItems.h"
#include "store/ItemStore.h"

#include <QActionGroup>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

const QString CR = QStringLiteral("\r");

QString folderRefusal(const QString& path)
{
    return QStringLiteral("Folder: ") + path + CR + CR + QStringLiteral("Not applicable!");
}

QString nameRefusal(const QString& path)
{
    return QStringLiteral("Filename: ") + path + CR + CR + QStringLiteral("Not applicable!");
}

QString statusPanel(TListForm& w)
{
    return w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
}

} // namespace

class TestListAdd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ekle_data();
    void ekle();
    void duplicatesAndCaseTwins();
    void largeFolder_data();
    void largeFolder();
    void filesInFolder();
    void subfoldersAtDriveRoot();
    void dialogs();
    void drop_data();
    void drop();
    void outsideTheDrives();
    void dropWhileBusy();
};
void TestListAdd::ekle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("row");     // the row added, empty when refused
    QTest::addColumn<QString>("message"); // the refusal, empty when none
    const QString d254 = QStringLiteral("D:\\") + QString(251, u'a');
    const QString d255 = d254 + u'b';
    const QString file = QStringLiteral("File");
    const QString folder = QStringLiteral("Folder");
    QTest::newRow("drive root") << "D:\\" << folder << "D:" << QString();
    QTest::newRow("trailing backslash") << "D:\\photos\\" << folder << "D:\\photos" << QString();
    QTest::newRow("254 characters") << d254 << file << d254 << QString();
    QTest::newRow("255 characters") << d255 << file << QString() << nameRefusal(d255);
    QTest::newRow("254 with backslash") << d254 + u'\\' << folder << d254 << QString();
    QTest::newRow("system drive") << "C:" << folder << QString() << "Drive: C: Not applicable!";
    QTest::newRow("system drive lower") << "c:\\" << folder << QString() << "Drive: c: Not applicable!";
    QTest::newRow("on the system drive") << "C:\\data" << folder << "C:\\data" << QString();
    QTest::newRow("c:\\users") << "C:\\Users" << folder << QString()
                               << folderRefusal(QStringLiteral("C:\\Users"));
    QTest::newRow("program files") << "c:\\PROGRAM FILES" << file << QString()
                                   << folderRefusal(QStringLiteral("c:\\PROGRAM FILES"));
    QTest::newRow("profile") << "C:\\Users\\tester" << folder << QString()
                             << folderRefusal(QStringLiteral("C:\\Users\\tester"));
    QTest::newRow("documents") << "C:\\Users\\tester\\Documents" << folder << QString()
                               << folderRefusal(QStringLiteral("C:\\Users\\tester\\Documents"));
    QTest::newRow("desktop") << "C:\\Users\\tester\\Desktop\\" << folder << QString()
                             << folderRefusal(QStringLiteral("C:\\Users\\tester\\Desktop"));
    QTest::newRow("inside the profile")
        << "C:\\Users\\tester\\Pictures" << folder << "C:\\Users\\tester\\Pictures" << QString();
    QTest::newRow("inside documents")
        << "C:\\Users\\tester\\Documents\\a" << folder << "C:\\Users\\tester\\Documents\\a" << QString();
    QTest::newRow("windows folder") << "c:\\windows" << folder << QString()
                                    << folderRefusal(QStringLiteral("c:\\windows"));
    QTest::newRow("vault") << "D:\\BRVLNFLDRHD" << folder << QString()
                           << folderRefusal(QStringLiteral("D:\\BRVLNFLDRHD"));
    QTest::newRow("vault name elsewhere")
        << "D:\\x\\BRVLNFLDRHD" << folder << "D:\\x\\BRVLNFLDRHD" << QString();
    QTest::newRow("recycle bin") << "E:\\$Recycle.Bin" << folder << QString()
                                 << folderRefusal(QStringLiteral("E:\\$Recycle.Bin"));
    QTest::newRow("volume information") << "D:\\System Volume Information" << file << QString()
                                        << folderRefusal(QStringLiteral("D:\\System Volume Information"));
    QTest::newRow("host system tree")
        << "D:\\proc" << folder << QString() << folderRefusal(QStringLiteral("D:\\proc"));
    QTest::newRow("inside a system tree") << "D:\\proc\\1" << folder << "D:\\proc\\1" << QString();
    QTest::newRow("page file") << "D:\\pagefile.sys" << file << QString()
                               << nameRefusal(QStringLiteral("D:\\pagefile.sys"));
}

void TestListAdd::ekle()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, row);
    QFETCH(QString, message);
    ListFormFixture f;
    // Host trees that must never be locked (/proc, /sys, the machine folder...) come as system trees.
    f.state().platform->folders.systemTrees = {QStringLiteral("D:\\proc")};
    f.window().Ekle(path, kind);
    if (message.isEmpty()) {
        QCOMPARE(f.dialogs().messages(), QStringList());
    } else {
        QCOMPARE(f.dialogs().messages(), QStringList{message});
        QCOMPARE(f.dialogs().shown().at(0).caption, QStringLiteral("Warning"));
        QCOMPARE(f.dialogs().shown().at(0).icon, core::MsgIcon::Warning);
    }
    QCOMPARE(f.paths(), row.isEmpty() ? QStringList() : QStringList{row});
    if (!row.isEmpty()) {
        const store::ItemRow& added = f.model().row(0);
        QCOMPARE(added.status, QStringLiteral("Unlocked"));
        QCOMPARE(added.kind, kind);
        QVERIFY(added.checked);
        QVERIFY(f.valueExists(kind == u"File" ? store::keys::Files : store::keys::Folders, row));
    }
}

void TestListAdd::duplicatesAndCaseTwins()
{
    ListFormFixture f;
    // D:\Photos is locked; D:\photos is another folder on Linux but the same name in the store.
    f.writeValue(QStringLiteral("Folders"), QStringLiteral("D:\\Photos"), QStringLiteral("3"));
    // Another copy of the program listed D:\Notes.txt after this window loaded the store.
    TListForm& w = f.window();
    f.writeValue(QStringLiteral("Files"), QStringLiteral("D:\\Notes.txt"), QString());
    w.Ekle(QStringLiteral("D:\\a"), store::KindFile);
    w.Ekle(QStringLiteral("D:\\a"), store::KindFile);
    w.Ekle(QStringLiteral("D:\\A"), store::KindFile);
    w.Ekle(QStringLiteral("D:\\a\\"), store::KindFolder);
    w.Ekle(QStringLiteral("D:\\photos"), store::KindFolder);
    w.Ekle(QStringLiteral("D:\\notes.TXT"), store::KindFile);
    QCOMPARE(f.paths(),
             (QStringList{QStringLiteral("D:\\Photos"), QStringLiteral("D:\\a"), QStringLiteral("D:\\a")}));
    QCOMPARE(f.kinds(),
             (QStringList{QStringLiteral("Folder"), QStringLiteral("File"), QStringLiteral("Folder")}));
    // The exact duplicate goes silently; each twin is refused with the name it would have hidden.
    const QString twin =
        QStringLiteral("\r\rAn item of the same name in other letter case is already listed: ");
    QCOMPARE(f.dialogs().messages(), (QStringList{QStringLiteral("Filename: D:\\A") + twin +
                                                      QStringLiteral("D:\\a\r\rNot applicable!"),
                                                  QStringLiteral("Folder: D:\\photos") + twin +
                                                      QStringLiteral("D:\\Photos\r\rNot applicable!"),
                                                  QStringLiteral("Filename: D:\\notes.TXT") + twin +
                                                      QStringLiteral("D:\\Notes.txt\r\rNot applicable!")}));
    // The locked item's record is untouched.
    platform::Registry r(f.state().platform->registry);
    const auto held =
        r.readValueAt(f.state().AppKeyPath() + QStringLiteral("\\Folders"), QStringLiteral("D:\\photos"));
    QVERIFY(held.isFound());
    QCOMPARE(held.value().name, QStringLiteral("D:\\Photos"));
    QCOMPARE(held.value().data, QByteArray("3"));
}

void TestListAdd::largeFolder_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("told");
    QTest::newRow("1000") << 1000 << false;
    QTest::newRow("1001") << 1001 << true;
}

void TestListAdd::largeFolder()
{
    QFETCH(int, files);
    QFETCH(bool, told);
    ListFormFixture f;
    // Half of the files in a subfolder: the whole tree counts. One file holds 2048 bytes.
    ListFormFixture::makeFiles(f.machine.host(QStringLiteral("D:\\big")), files / 2);
    ListFormFixture::makeFiles(f.machine.host(QStringLiteral("D:\\big\\sub")), files - files / 2 - 1);
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\big\\sub\\.hidden")), QByteArray(2048, 'x'));
    f.window().Ekle(QStringLiteral("D:\\big"), store::KindFolder);
    QCOMPARE(f.paths(), QStringList{QStringLiteral("D:\\big")});
    if (!told) {
        QCOMPARE(f.dialogs().messages(), QStringList());
        return;
    }
    QCOMPARE(f.dialogs().messages(),
             QStringList{QStringLiteral("Folder: D:\\big\r\rFolder Size: 2 KB\rNumber of Files: 1001\r\r"
                                        "Lock and Unlock processes may take some time.")});
    QCOMPARE(f.dialogs().shown().at(0).caption, QStringLiteral("Information"));
}

void TestListAdd::filesInFolder()
{
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\a.txt")), "a");
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\pagefile.sys")), "p");
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\sub\\deep.txt")), "d");
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\$RECYCLE.BIN\\r.txt")), "r");
    TListForm& w = f.window();
    w.KlasordekiDosyalarEkle1(QStringLiteral("D:\\$RECYCLE.BIN"));
    QCOMPARE(f.paths(), QStringList());
    w.KlasordekiDosyalarEkle1(QStringLiteral("D:"));
    QCOMPARE(f.paths(), QStringList{QStringLiteral("D:\\a.txt")});
    QCOMPARE(f.kinds(), QStringList{QStringLiteral("File")});
    QCOMPARE(f.dialogs().messages(), QStringList());
    QCOMPARE(w.adder().LastFolder, QStringLiteral("D:"));
    // Blank names do nothing.
    w.KlasordekiDosyalarEkle1(QStringLiteral(" \t"));
    QCOMPARE(f.model().rowCount(), 1);
}

void TestListAdd::subfoldersAtDriveRoot()
{
    ListFormFixture f;
    for (const char* folder : {"D:\\photos\\2019", "D:\\music", "D:\\BRVLNFLDRHD", "D:\\$RECYCLE.BIN"})
        QDir().mkpath(f.machine.host(QString::fromLatin1(folder)));
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\loose.txt")), "x");
    TListForm& w = f.window();
    w.AltKlasorlerEkle1(QStringLiteral("D:\\"));
    QStringList added = f.paths();
    added.sort();
    QCOMPARE(added, (QStringList{QStringLiteral("D:\\music"), QStringLiteral("D:\\photos")}));
    QStringList refusals = f.dialogs().messages();
    refusals.sort();
    QCOMPARE(refusals, (QStringList{folderRefusal(QStringLiteral("D:\\$RECYCLE.BIN")),
                                    folderRefusal(QStringLiteral("D:\\BRVLNFLDRHD"))}));
    // The chosen folder itself is not added when it has a "." entry of its own.
    w.AltKlasorlerEkle1(QStringLiteral("D:\\photos"));
    QVERIFY(f.paths().contains(QStringLiteral("D:\\photos\\2019")));
    QCOMPARE(f.paths().count(QStringLiteral("D:\\photos")), 1);
    QCOMPARE(w.adder().LastFolder, QStringLiteral("D:\\photos\\2019"));
}

void TestListAdd::dialogs()
{
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\one.txt")), "1");
    TestMachine::writeFile(f.machine.host(QStringLiteral("E:\\two.txt")), "2");
    QDir().mkpath(f.machine.host(QStringLiteral("D:\\dir")));
    QDir().mkpath(f.machine.host(QStringLiteral("D:\\dir2")));
    f.dialogs().answerFiles(
        {f.machine.host(QStringLiteral("D:\\one.txt")), f.machine.host(QStringLiteral("E:\\two.txt"))});
    f.trigger("AddFiles1");
    // The folder picker takes several folders, its OK button says "Select".
    f.dialogs().answerFolders(
        {f.machine.host(QStringLiteral("D:\\dir")), f.machine.host(QStringLiteral("D:\\dir2"))});
    f.trigger("AddFolders1");
    const ScriptedDialogs::Shown picker = f.dialogs().shown().last();
    QCOMPARE(picker.caption, QStringLiteral("Select folder:"));
    QCOMPARE(picker.captions, QStringList(QStringLiteral("Select")));
    QCOMPARE(picker.buttons, 2);
    // Cancel changes nothing.
    f.trigger("AddFolders1");
    f.trigger("AddFiles1");
    QCOMPARE(f.paths(), (QStringList{QStringLiteral("D:\\one.txt"), QStringLiteral("E:\\two.txt"),
                                     QStringLiteral("D:\\dir"), QStringLiteral("D:\\dir2")}));
    QCOMPARE(f.kinds(), (QStringList{QStringLiteral("File"), QStringLiteral("File"), QStringLiteral("Folder"),
                                     QStringLiteral("Folder")}));
    QCOMPARE(f.window().adder().LastFolder, QStringLiteral("D:\\dir2")); // the last folder added
}

void TestListAdd::drop_data()
{
    QTest::addColumn<QString>("name"); // Windows form
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("message");
    // 300 characters in all, with a backslash at 255 so that a name cut there would name a folder.
    const QString longName = QStringLiteral("D:\\") + QString(250, u'x') + u'\\' + QString(46, u'y');
    QTest::newRow("file") << "D:\\dropped.txt" << false << "D:\\dropped.txt" << QString();
    QTest::newRow("folder") << "D:\\dropped" << true << "D:\\dropped" << QString();
    QTest::newRow("300 characters") << longName << false << QString() << nameRefusal(longName.left(255));
}

void TestListAdd::drop()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, row);
    QFETCH(QString, message);
    ListFormFixture f;
    const QString host = f.machine.host(name);
    if (folder)
        QDir().mkpath(host);
    else if (name.size() < 255)
        TestMachine::writeFile(host, "x");
    QVERIFY(f.window().dropPaths({host}));
    QCOMPARE(f.paths(), row.isEmpty() ? QStringList() : QStringList{row});
    QCOMPARE(f.kinds(), row.isEmpty()
                            ? QStringList()
                            : QStringList{folder ? QStringLiteral("Folder") : QStringLiteral("File")});
    QCOMPARE(f.dialogs().messages(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestListAdd::outsideTheDrives()
{
    ListFormFixture f;
    // The machine folder lies beside the drives, on none of them.
    const QString outside = f.machine.machineDir() + QStringLiteral("/loose.txt");
    TestMachine::writeFile(outside, "x");
    QVERIFY(f.window().dropPaths({outside, f.machine.machineDir()}));
    f.dialogs().answerFiles({outside});
    f.trigger("AddFiles1");
    f.dialogs().answerFolder(f.machine.machineDir());
    f.trigger("AddFolders1");
    QCOMPARE(f.model().rowCount(), 0);
    QCOMPARE(f.dialogs().messages(),
             (QStringList{nameRefusal(outside), folderRefusal(f.machine.machineDir()), nameRefusal(outside),
                          folderRefusal(f.machine.machineDir())}));
}

void TestListAdd::dropWhileBusy()
{
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\x.txt")), "x");
    TListForm& w = f.window();
    w.runStarted();
    QVERIFY(w.busy());
    QVERIFY(!w.dropPaths({f.machine.host(QStringLiteral("D:\\x.txt"))}));
    QCOMPARE(f.model().rowCount(), 0);
    w.runEnded(QStringLiteral("done"));
    QVERIFY(!w.busy());
    QCOMPARE(statusPanel(w), QStringLiteral("done"));
    QVERIFY(w.dropPaths({f.machine.host(QStringLiteral("D:\\x.txt"))}));
    QCOMPARE(f.model().rowCount(), 1);
}

QTEST_MAIN(TestListAdd)
#include "tst_listadd.moc"
