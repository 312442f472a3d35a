// What a local user who owns the locked folders can try against a program that runs as root: links
// planted in the tree or in place of a folder, folders swapped for links while a run goes on, pipes
// and sockets, a vault folder of their own, records that point elsewhere. After each attack no
// decoy outside the item is created, read or changed, and nothing of the user's is lost.

#include "LockFixture.h"

#include "core/Translation.h"
#include "engine/RecordCheck.h"
#include "store/ItemStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t kAttacker = 4242;
constexpr int kRaceFiles = 200;
constexpr qint64 kRaceSwapGoal = 5000;
constexpr qint64 kRaceTimeLimitMs = 20000;

enum Attack { LinkAtUnlock, LinkInTree, PipeInTree, SocketInTree, VaultIsLink, VaultOwnedByUser };

// One name of a tree as lstat sees it: content of regular files, target of links.
struct Node
{
    QByteArray content;
    uint uid = 0;
    uint gid = 0;
    uint mode = 0;
    bool operator==(const Node&) const = default;
};
using Tree = QMap<QString, Node>;

thread_local Tree* t_tree = nullptr;
thread_local size_t t_base = 0;

int collect(const char* path, const struct stat* st, int, struct FTW*)
{
    Node node{{}, st->st_uid, st->st_gid, uint(st->st_mode)};
    if (S_ISREG(st->st_mode)) {
        QFile f(QFile::decodeName(path));
        if (f.open(QIODevice::ReadOnly))
            node.content = f.readAll();
    } else if (S_ISLNK(st->st_mode)) {
        char target[4096] = {};
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        node.content = QByteArray(target, int(std::max<ssize_t>(n, 0)));
    }
    t_tree->insert(QFile::decodeName(path + std::min(t_base, ::strlen(path))), node);
    return 0;
}

// Every name below a host folder, links not followed.
Tree treeOf(const QString& host)
{
    Tree tree;
    t_tree = &tree;
    const QByteArray base = QFile::encodeName(host);
    t_base = size_t(base.size());
    ::nftw(base.constData(), collect, 16, FTW_PHYS);
    t_tree = nullptr;
    return tree;
}

int chownOne(const char* path, const struct stat*, int, struct FTW*)
{
    return ::lchown(path, kAttacker, kAttacker);
}

void giveToAttacker(const QString& host)
{
    ::nftw(QFile::encodeName(host).constData(), chownOne, 16, FTW_PHYS);
}

// The contents of every regular file of a tree.
QSet<QByteArray> contentsOf(const Tree& tree)
{
    QSet<QByteArray> out;
    for (const Node& n : tree) {
        if (S_ISREG(n.mode))
            out.insert(n.content);
    }
    return out;
}

} // namespace

class TestAttack : public QObject
{
    Q_OBJECT

private:
    // A drive D: whose folder alice (the attacker's uid) owns D:\alice\Photos, and a root-only decoy
    // D:\decoy beside it that holds a read-only secret and names the same as Photos\sub holds.
    struct Scene
    {
        LockFixture f;
        QString drive;
        QString photos;
        QString decoy;
        Tree decoyBefore;
        QSet<QByteArray> originals;

        Scene()
        {
            drive = f.machine.driveHost('D');
            ::chmod(QFile::encodeName(f.machine.root()).constData(), 0755);
            ::chmod(QFile::encodeName(drive).constData(), 0755);
            photos = drive + QStringLiteral("/alice/Photos");
            decoy = drive + QStringLiteral("/decoy");
            TestMachine::writeFile(photos + QStringLiteral("/a.txt"), "alice-a");
            for (int i = 0; i < kRaceFiles; ++i) {
                const QString name = QStringLiteral("/sub/s%1.txt").arg(i);
                TestMachine::writeFile(photos + name, "alice-" + QByteArray::number(i));
                TestMachine::writeFile(decoy + name, "DECOY-" + QByteArray::number(i));
            }
            TestMachine::writeFile(decoy + QStringLiteral("/secret"), "DECOY-secret");
            ::chmod(QFile::encodeName(decoy + QStringLiteral("/secret")).constData(), 0440);
            giveToAttacker(drive + QStringLiteral("/alice"));
            decoyBefore = treeOf(decoy);
            originals = contentsOf(treeOf(photos));
            f.addItem(QStringLiteral("D:\\alice\\Photos"), true);
        }

        // Nothing of the decoy was created, read into the user's reach, or changed.
        void checkDecoy() const
        {
            QCOMPARE(treeOf(decoy), decoyBefore);
            for (const QByteArray& content :
                 contentsOf(treeOf(drive + QStringLiteral("/alice"))) + contentsOf(treeOf(vault())))
                QVERIFY2(!content.startsWith("DECOY"), content.constData());
        }
        QString vault() const { return drive + QStringLiteral("/BRVLNFLDRHD"); }

        // Every file of the user is in its tree or in the vault under a record (plain vault files).
        void checkKept() const
        {
            QSet<QByteArray> found = contentsOf(treeOf(drive + QStringLiteral("/alice")));
            for (const QString& d : f.storeNames(store::keys::Folders)) {
                const QString record = store::keys::Folders + u'\\' + f.storeValue(store::keys::Folders, d) +
                                       QStringLiteral("\\Files");
                for (const QString& name : f.storeNames(record))
                    found.insert(TestMachine::readFile(f.machine.host(f.storeValue(record, name))));
            }
            for (const QByteArray& content : originals)
                QVERIFY2(found.contains(content), content.constData());
        }
        // After a clean unlock every file is back in place.
        void checkAllBack() const { QCOMPARE(contentsOf(treeOf(photos)), originals); }
        bool anyMessage(const QString& start)
        {
            for (const auto& shown : f.machine.dialogs().shown()) {
                if (shown.text.startsWith(start))
                    return true;
            }
            return false;
        }
    };

    // Root, setpriv, and the attacker's program runs as the unprivileged user (without arguments it
    // only prints its usage and exits with 2).
    static bool canAttack()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return false;
        QProcess probe;
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kAttacker), QStringLiteral("--regid=%1").arg(kAttacker),
                     QStringLiteral("--clear-groups"), QStringLiteral(ATTACK_CHILD)});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 2;
    }

    // Starts the attacker as the unprivileged user; it swaps folder\name with a link to target.
    static void startAttacker(QProcess& child, const QString& folder, const QString& name,
                              const QString& target)
    {
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kAttacker), QStringLiteral("--regid=%1").arg(kAttacker),
                     QStringLiteral("--clear-groups"), QStringLiteral(ATTACK_CHILD), folder, name, target});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArrayLiteral("ready"));
    }
    static qint64 stopAttacker(QProcess& child)
    {
        child.terminate();
        if (!child.waitForFinished(10000))
            return -1;
        return child.readAll().trimmed().toLongLong();
    }

private Q_SLOTS:
    void staticAttack_data()
    {
        QTest::addColumn<int>("attack");
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("link in place of a locked folder at unlock") << int(LinkAtUnlock) << false;
        QTest::newRow("link in the tree, encryption off (moves as a link)") << int(LinkInTree) << false;
        QTest::newRow("link in the tree, encryption on (stays)") << int(LinkInTree) << true;
        QTest::newRow("named pipe in the tree, encryption on") << int(PipeInTree) << true;
        QTest::newRow("named pipe in the tree, encryption off") << int(PipeInTree) << false;
        QTest::newRow("socket in the tree") << int(SocketInTree) << true;
        QTest::newRow("vault folder is a link") << int(VaultIsLink) << false;
        QTest::newRow("vault folder owned by the user") << int(VaultOwnedByUser) << false;
    }

    void staticAttack()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: the planted names belong to another user");
        QFETCH(int, attack);
        QFETCH(bool, encrypt);
        Scene s;
        s.f.machine.state().ContentEncryption = encrypt;
        const QByteArray photos = QFile::encodeName(s.photos);
        const QByteArray secret = QFile::encodeName(s.decoy + QStringLiteral("/secret"));
        switch (attack) {
        case LinkAtUnlock:
            s.f.lock();
            QVERIFY(!QFileInfo::exists(s.photos));
            QCOMPARE(::symlink(QFile::encodeName(s.decoy).constData(), photos.constData()), 0);
            QCOMPARE(::lchown(photos.constData(), kAttacker, kAttacker), 0);
            s.f.unlock();
            QCOMPARE(s.f.host.rows[0].status, store::lockedText());
            QVERIFY(s.anyMessage(Translate(QStringLiteral("An error occurred while creating directory:"))));
            s.checkDecoy();
            s.checkKept();
            QCOMPARE(::unlink(photos.constData()), 0); // the user takes the link away: all comes back
            break;
        case LinkInTree: {
            const QByteArray leak = photos + "/leak";
            QCOMPARE(::symlink(secret.constData(), leak.constData()), 0);
            QCOMPARE(::lchown(leak.constData(), kAttacker, kAttacker), 0);
            s.f.lock();
            QCOMPARE(QFileInfo(s.photos + QStringLiteral("/leak")).isSymLink(), encrypt);
            s.checkDecoy();
            break;
        }
        case PipeInTree:
            QCOMPARE(::mkfifo((photos + "/pipe").constData(), 0666), 0);
            s.f.lock(); // returns: the pipe is never opened
            QVERIFY(s.anyMessage(Translate(QStringLiteral("File inaccessible!"))));
            break;
        case SocketInTree: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un address
            {
            };
            address.sun_family = AF_UNIX;
            const QByteArray name = photos + "/sock";
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            s.f.lock();
            ::close(fd);
            QVERIFY(s.anyMessage(Translate(QStringLiteral("File inaccessible!"))));
            break;
        }
        case VaultIsLink:
        case VaultOwnedByUser: {
            const QByteArray vault = QFile::encodeName(s.vault());
            if (attack == VaultIsLink)
                QCOMPARE(::symlink(QFile::encodeName(s.decoy).constData(), vault.constData()), 0);
            else
                QCOMPARE(::mkdir(vault.constData(), 0700), 0);
            QCOMPARE(::lchown(vault.constData(), kAttacker, kAttacker), 0);
            s.f.lock();
            QCOMPARE(s.f.host.rows[0].status, store::unlockedText());
            QVERIFY(s.anyMessage(Translate(QStringLiteral("Unsafe vault folder!"))));
            s.checkAllBack();
            s.checkDecoy();
            return;
        }
        }
        s.checkDecoy();
        if (!encrypt)
            s.checkKept();
        s.f.unlock();
        QCOMPARE(s.f.host.rows[0].status, store::unlockedText());
        s.checkDecoy();
        s.checkAllBack();
    }

    // The folder Photos\sub is swapped with a link to the decoy, thousands of times, while lock
    // and unlock runs go on.
    void racingSwap_data()
    {
        QTest::addColumn<bool>("duringUnlock");
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("during lock") << false << false;
        QTest::newRow("during lock, encryption on") << false << true;
        QTest::newRow("during unlock") << true << false;
    }

    void racingSwap()
    {
        if (!canAttack())
            QSKIP("needs root, setpriv and an attacker process that can run as another user");
        QFETCH(bool, duringUnlock);
        QFETCH(bool, encrypt);
        Scene s;
        core::AppState& state = s.f.machine.state();
        state.ContentEncryption = encrypt;
        qint64 swaps = 0;
        QElapsedTimer timer;
        timer.start();
        for (int cycle = 0; swaps < kRaceSwapGoal && timer.elapsed() < kRaceTimeLimitMs; ++cycle) {
            if (duringUnlock)
                s.f.lock(); // a clean lock: the tree goes
            QProcess attacker;
            startAttacker(attacker, s.photos, QStringLiteral("sub"), s.decoy);
            state.IgnoreFailedFiles = false;
            if (duringUnlock)
                s.f.unlock();
            else
                s.f.lock();
            const qint64 n = stopAttacker(attacker);
            QVERIFY(n >= 0);
            swaps += n;
            s.checkDecoy();
            if (!encrypt)
                s.checkKept();
            // The user takes the attacker's links away (the real folder may have been recorded under
            // the link's name, or emptied by the lock and removed, leaving the link in its place).
            ::unlink(QFile::encodeName(s.photos + QStringLiteral("/sub.lnk")).constData());
            if (QFileInfo(s.photos + QStringLiteral("/sub")).isSymLink())
                ::unlink(QFile::encodeName(s.photos + QStringLiteral("/sub")).constData());
            // A folder that a move took in a file's stead was put back beside its name when the name
            // was taken again; the user gives it its name back.
            const QString returned = s.photos + QStringLiteral("/sub.lnk.returned");
            if (QFileInfo(returned).isDir()) {
                ::unlink(QFile::encodeName(s.photos + QStringLiteral("/sub")).constData());
                QVERIFY(QDir().rename(returned, s.photos + QStringLiteral("/sub")));
            }
            // Without the attacker the rest comes back; files already back fail and are passed over.
            state.IgnoreFailedFiles = true;
            s.f.unlock();
            QCOMPARE(s.f.host.rows[0].status, store::unlockedText());
            s.checkDecoy();
            s.checkAllBack();
        }
        qInfo("%lld swaps", swaps);
        QVERIFY(swaps > 0);
    }

    // Records are outside input: a vault path that is not the item's own vault file, or a file
    // outside the item, is refused and nothing is moved or deleted for it.
    void tamperedRecord_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("vaultFile");
        QTest::newRow("climbing vault path")
            << QString() << QStringLiteral("D:\\BRVLNFLDRHD\\..\\decoy\\7.db");
        QTest::newRow("long-path prefix with ..")
            << QString() << QStringLiteral("\\\\?\\D:\\BRVLNFLDRHD\\..\\decoy\\7.db");
        QTest::newRow("another folder") << QString() << QStringLiteral("D:\\decoy\\7.db");
        QTest::newRow("another drive's vault") << QString() << QStringLiteral("E:\\BRVLNFLDRHD\\7.db");
        QTest::newRow("file outside the item") << QStringLiteral("D:\\decoy\\secret") << QString();
        QTest::newRow("file climbing out of the item")
            << QStringLiteral("D:\\alice\\Photos\\..\\..\\decoy\\secret") << QString();
    }

    void tamperedRecord()
    {
        QFETCH(QString, file);
        QFETCH(QString, vaultFile);
        Scene s;
        s.f.lock();
        const QString d = s.f.storeValue(store::keys::Folders, QStringLiteral("D:\\alice\\Photos"));
        const QString filesKey = store::keys::Folders + u'\\' + d + QStringLiteral("\\Files");
        const QString first = s.f.storeNames(filesKey).constFirst();
        const QString realVault = s.f.storeValue(filesKey, first);
        // The decoy also holds what a naive unlock would take.
        TestMachine::writeFile(s.decoy + QStringLiteral("/7.db"), "DECOY-7");
        s.decoyBefore = treeOf(s.decoy);
        core::AppState& state = s.f.machine.state();
        state.AppRegistry->openKey(state.AppKeyPath() + u'\\' + filesKey, false);
        if (file.isEmpty()) {
            state.AppRegistry->writeString(first, vaultFile);
        } else {
            state.AppRegistry->deleteValue(first);
            state.AppRegistry->writeString(file, realVault);
        }
        s.f.unlock();
        QCOMPARE(s.f.host.rows[0].status, store::lockedText());
        QVERIFY(s.anyMessage(Translate(QStringLiteral("An error occurred while unlocking:"))));
        QVERIFY(QFileInfo::exists(s.f.machine.host(realVault)));
        s.checkDecoy();
    }

    // The checks themselves, on the texts alone.
    void recordPaths_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fileOk");
        QTest::addColumn<bool>("vaultOk");
        QTest::newRow("file in folder") << u"D:\\a"_s << u"D:\\a\\b\\c.txt"_s << true << false;
        QTest::newRow("the folder itself") << u"D:\\a"_s << u"D:\\a"_s << false << false;
        QTest::newRow("sibling with same start") << u"D:\\a"_s << u"D:\\ab\\c.txt"_s << false << false;
        QTest::newRow("dot name") << u"D:\\a"_s << u"D:\\a\\.\\c.txt"_s << false << false;
        QTest::newRow("empty name") << u"D:\\a"_s << u"D:\\a\\\\c.txt"_s << false << false;
        QTest::newRow("drive item") << u"E:"_s << u"E:\\x\\y"_s << true << false;
        QTest::newRow("own vault file") << u"D:\\a"_s << u"D:\\BRVLNFLDRHD\\17.db"_s << false << true;
        QTest::newRow("vault number with leading zero")
            << u"D:\\a"_s << u"D:\\BRVLNFLDRHD\\017.db"_s << false << false;
        QTest::newRow("vault piece") << u"D:\\a"_s << u"D:\\BRVLNFLDRHD\\17.dbx.001"_s << false << false;
        QTest::newRow("share vault") << u"\\\\srv\\sh\\a"_s << u"\\\\srv\\sh\\BRVLNFLDRHD\\3.db"_s << false
                                     << true;
    }

    void recordPaths()
    {
        QFETCH(QString, item);
        QFETCH(QString, path);
        QFETCH(bool, fileOk);
        QFETCH(bool, vaultOk);
        QCOMPARE(engine::RecordCheck::fileInItem(item, true, path), fileOk);
        QCOMPARE(engine::RecordCheck::vaultFileOfItem(item, path), vaultOk);
    }
};

QTEST_GUILESS_MAIN(TestAttack)
#include "tst_attack.moc"
