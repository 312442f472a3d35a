// Temporary files of moves and copies live in the vault and nowhere else: a file that crosses to
// another volume (a mount inside a drive) is written there unnamed until it is complete, and the
// part files a run that died left in a vault go at the next run.

#include "LockFixture.h"

#include "engine/FileMover.h"
#include "engine/RunBase.h"
#include "engine/VaultRules.h"
#include "store/ItemStore.h"

#include <QDir>
#include <QtTest>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tmpfs mounted on a folder for the life of the object (root only): another volume inside a drive.
class TmpfsMount
{
public:
    explicit TmpfsMount(const QString& hostFolder) : m_path(QFile::encodeName(hostFolder))
    {
        QDir().mkpath(hostFolder);
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64m") == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// Notes every name that appears in a folder (created, or moved or linked in) while it lives.
class NameWatch
{
public:
    explicit NameWatch(const QString& hostFolder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(hostFolder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~NameWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    QStringList names()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n = 0; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    m_names.append(QFile::decodeName(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_names;
    }

private:
    int m_fd;
    QStringList m_names;
};

} // namespace

class TestTempFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moveToAnotherVolumeShowsNoTemporaryName_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("plain") << false;
        QTest::newRow("encrypted") << true;
    }

    void moveToAnotherVolumeShowsNoTemporaryName()
    {
        QFETCH(bool, encrypt);
        LockFixture f;
        const QString mounted = f.machine.driveHost('D') + QStringLiteral("/Home");
        TmpfsMount mount(mounted);
        if (!mount.mounted())
            QSKIP("needs root to mount a file system of its own inside a drive");
        const QString file = QStringLiteral("D:\\Home\\note.txt");
        const QString vaultFile = QStringLiteral("D:\\BRVLNFLDRHD\\1.db");
        TestMachine::writeFile(f.machine.host(file), "across volumes");
        QCOMPARE(::chmod(QFile::encodeName(f.machine.host(file)).constData(), 0640), 0);
        QVERIFY(engine::PrepareVaultFolder(QStringLiteral("D:\\BRVLNFLDRHD")));
        core::AppState& s = f.machine.state();
        s.ContentEncryption = encrypt;
        engine::FileMover mover(s.files(), engine::RunBase::moverSettings(s));

        {
            NameWatch vault(f.machine.host(QStringLiteral("D:\\BRVLNFLDRHD")));
            QVERIFY(mover.MyMoveFile(file, vaultFile, engine::LockDirection));
            QVERIFY(!QFileInfo::exists(f.machine.host(file)));
            QCOMPARE(f.vaultFiles('D'), QStringList(QStringLiteral("1.db")));
            // In the vault, a temporary name may show (a part file); only one that ends so.
            for (const QString& name : vault.names())
                QVERIFY2(name == QStringLiteral("1.db") || name.endsWith(QStringLiteral(".part")),
                         qPrintable(name));
        }
        {
            // Into the user's folder on the other volume: the file shows only under its own name.
            NameWatch home(mounted);
            QVERIFY(mover.MyMoveFile(vaultFile, file, engine::UnlockDirection));
            QCOMPARE(home.names(), QStringList(QStringLiteral("note.txt")));
        }
        QCOMPARE(TestMachine::readFile(f.machine.host(file)), QByteArrayLiteral("across volumes"));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(f.machine.host(file)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void folderOnAnotherVolumeLocksAndComesBack()
    {
        LockFixture f;
        const QString root = f.machine.driveHost('D') + QStringLiteral("/Item");
        TestMachine::writeFile(root + QStringLiteral("/here.txt"), "here");
        TmpfsMount mount(root + QStringLiteral("/Mounted"));
        if (!mount.mounted())
            QSKIP("needs root to mount a file system of its own inside a drive");
        TestMachine::writeFile(root + QStringLiteral("/Mounted/Deep/there.txt"), "there");
        const auto before = LockFixture::snapshot(root);
        f.addItem(QStringLiteral("D:\\Item"), true);
        f.lock();
        QCOMPARE(f.host.rows[0].status, store::lockedText());
        QCOMPARE(f.vaultFiles('D').size(), 2);
        QVERIFY(LockFixture::snapshot(root).isEmpty());
        f.unlock();
        QVERIFY2(f.machine.dialogs().shown().isEmpty(),
                 qPrintable(f.machine.dialogs().messages().join(u'|')));
        QCOMPARE(LockFixture::snapshot(root), before);
        QCOMPARE(f.vaultFiles('D'), QStringList());
    }

    void partFilesLeftInTheVaultGoAtTheNextRun_data()
    {
        QTest::addColumn<bool>("unlocking");
        QTest::newRow("lock run") << false;
        QTest::newRow("unlock run") << true;
    }

    void partFilesLeftInTheVaultGoAtTheNextRun()
    {
        QFETCH(bool, unlocking);
        LockFixture f;
        const QString root = f.machine.driveHost('D');
        TestMachine::writeFile(root + QStringLiteral("/a.txt"), "a");
        f.addItem(QStringLiteral("D:\\a.txt"), false);
        if (unlocking)
            f.lock();
        else
            QVERIFY(engine::PrepareVaultFolder(QStringLiteral("D:\\BRVLNFLDRHD")));
        // What runs that died in the middle of a move left behind.
        const QString vault = root + QStringLiteral("/BRVLNFLDRHD");
        for (const char* name : {"7.db.part", "3.db.restore.part", "9.dbx.002.part"})
            TestMachine::writeFile(vault + u'/' + QLatin1String(name), "partial");
        unlocking ? f.unlock() : f.lock();
        QCOMPARE(f.vaultFiles('D'), unlocking ? QStringList() : QStringList(QStringLiteral("1.db")));
        QVERIFY2(unlocking || !QFileInfo::exists(root + QStringLiteral("/a.txt")), "the run did its work");
    }
};

QTEST_GUILESS_MAIN(TestTempFiles)
#include "tst_tempfiles.moc"
