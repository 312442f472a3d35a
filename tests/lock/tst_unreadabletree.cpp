// A lock run over a tree it cannot read in full: a folder that cannot be listed, or whose owner and
// mode cannot be read, stays where it is with all it holds and is reported, and the unlock brings the
// rest back as it was; a folder item that cannot be listed is not locked at all.

#include "LockFixture.h"
#include "TreeState.h"

#include "store/ItemStore.h"
#include "support/FaultyFileSystem.h"

#include <QFileInfo>
#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

const QString kItem = u"D:\\Item"_s;

// The machine of a test: the lock harnesses' tree as the folder item D:\Item, listed and checked.
struct Tree
{
    LockFixture f;
    FaultyFileSystem& files = FaultyFileSystem::install(f.machine.state());
    QString host = f.machine.host(kItem);
    TreeState before;

    Tree()
    {
        TreeState::make(host, 4096, false);
        before = TreeState::of(host);
        f.addItem(kItem, true);
    }
};

} // namespace

class TestUnreadableTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadableFolderStays_data();
    void unreadableFolderStays();
    void unlistableItemIsNotLocked();
};

void TestUnreadableTree::unreadableFolderStays_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder"); // as the report names it
    QTest::newRow("a folder that cannot be listed")
        << u"listDir"_s << u"\\\\?\\D:\\Item\\Sub"_s << u"D:\\Item\\Sub"_s;
    QTest::newRow("an empty folder that cannot be listed")
        << u"listDir"_s << u"\\\\?\\D:\\Item\\Empty\\Nested"_s << u"D:\\Item\\Empty\\Nested"_s;
    QTest::newRow("a folder whose owner and mode cannot be read")
        << u"fileMeta"_s << u"\\\\?\\D:\\Item\\Sub\\Deeper\\"_s << u"D:\\Item\\Sub\\Deeper\\"_s;
}

void TestUnreadableTree::unreadableFolderStays()
{
    QFETCH(QString, function);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    Tree t;
    t.files.failOnce(qPrintable(function), path, EIO);
    t.f.lock();
    QCOMPARE(t.f.machine.dialogs().messages(), QStringList{u"File inaccessible!\r\r"_s + folder});
    QVERIFY(t.f.machine.state().texts.errorLog().contains(u"File or disk error! Process failed."_s));
    QVERIFY(store::isLocked(t.f.host.rows.at(0)));
    QVERIFY(QFileInfo(t.f.machine.host(folder)).isDir());

    QCOMPARE(t.f.unlockAsUser(), QString());
    QCOMPARE(TreeState::of(t.host).differencesFrom(t.before, true), QStringList());
    QCOMPARE(t.f.vaultFilesLeft('D'), QStringList());
}

void TestUnreadableTree::unlistableItemIsNotLocked()
{
    Tree t;
    t.files.failOnce("listDir", u"\\\\?\\D:\\Item"_s, EIO);
    t.f.lock();
    QCOMPARE(t.f.machine.dialogs().messages(), QStringList{u"File inaccessible!\r\rD:\\Item"_s});
    QVERIFY(store::isUnlocked(t.f.host.rows.at(0)));
    QCOMPARE(t.f.storeValue(store::keys::Folders, kItem), QString());
    QCOMPARE(t.f.recordedFiles(), (QMap<QString, QString>()));
    QCOMPARE(TreeState::of(t.host).differencesFrom(t.before, true), QStringList());
    QCOMPARE(t.f.vaultFilesLeft('D'), QStringList());
}

QTEST_GUILESS_MAIN(TestUnreadableTree)
#include "tst_unreadabletree.moc"
