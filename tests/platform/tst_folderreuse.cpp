// Folders kept for a moment within a FolderReuse scope: a folder swapped for a link after it was
// reached is never gone through, and a folder removed by the file services is walked to anew.

#include "platform/FileSystem.h"
#include "platform/FolderReuse.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestFolderReuse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_machine = std::make_unique<TestMachine>(); }
    void cleanup() { m_machine.reset(); }

    // The folder was reached through no link; when its name is given to a link meanwhile, the kept
    // handle is still that folder (moved aside), and what the link points to is never touched.
    void swappedFolderIsNeverGoneThrough()
    {
        const QString dir = host(u"D:\\user\\Photos"_s);
        const QString decoy = host(u"E:\\decoy"_s);
        TestMachine::writeFile(dir + u"/a.txt"_s, "a");
        TestMachine::writeFile(dir + u"/b.txt"_s, "b");
        TestMachine::writeFile(decoy + u"/b.txt"_s, "decoy");
        QVERIFY(fs().forceDirs(u"D:\\vault"_s));

        const platform::FolderReuse keep;
        QVERIFY(fs().moveFileOnly(u"D:\\user\\Photos\\a.txt"_s, u"D:\\vault\\1.db"_s));
        QVERIFY(QDir().rename(dir, dir + u".aside"_s));
        QVERIFY(QFile::link(decoy, dir));
        // Either the move still works in the folder that was reached, or it fails; never the decoy.
        (void)fs().moveFileOnly(u"D:\\user\\Photos\\b.txt"_s, u"D:\\vault\\2.db"_s);
        QCOMPARE(TestMachine::readFile(decoy + u"/b.txt"_s), QByteArray("decoy"));
        QVERIFY(!fs().fileExists(u"D:\\vault\\2.db"_s) ||
                TestMachine::readFile(host(u"D:\\vault\\2.db"_s)) == QByteArray("b"));
    }

    // A folder removed through the file services and made again is the new one at once.
    void removedFolderIsWalkedToAnew()
    {
        const platform::FolderReuse keep;
        QVERIFY(fs().forceDirs(u"D:\\x\\sub"_s));
        TestMachine::writeFile(host(u"D:\\x\\sub\\f.txt"_s), "1");
        QVERIFY(fs().fileExists(u"D:\\x\\sub\\f.txt"_s));
        QVERIFY(fs().deleteFile(u"D:\\x\\sub\\f.txt"_s));
        QVERIFY(fs().removeDir(u"D:\\x\\sub"_s));
        QVERIFY(fs().createDir(u"D:\\x\\sub"_s));
        TestMachine::writeFile(host(u"D:\\x\\sub\\g.txt"_s), "2");
        QVERIFY(fs().fileExists(u"D:\\x\\sub\\g.txt"_s));
        QVERIFY(fs().deleteFile(u"D:\\x\\sub\\g.txt"_s));
    }

    // Outside a scope nothing is kept: a folder removed and made again behind the file services'
    // back is seen as it is now.
    void nothingKeptOutsideAScope()
    {
        {
            const platform::FolderReuse keep;
            TestMachine::writeFile(host(u"D:\\y\\f.txt"_s), "1");
            QVERIFY(fs().fileExists(u"D:\\y\\f.txt"_s));
        }
        QVERIFY(QDir(host(u"D:\\y"_s)).removeRecursively());
        TestMachine::writeFile(host(u"D:\\y\\g.txt"_s), "2");
        QVERIFY(fs().fileExists(u"D:\\y\\g.txt"_s));
    }

private:
    std::unique_ptr<TestMachine> m_machine;
    platform::FileSystem& fs() { return m_machine->state().files(); }
    QString host(const QString& windows) { return m_machine->host(windows); }
};

QTEST_GUILESS_MAIN(TestFolderReuse)
#include "tst_folderreuse.moc"
